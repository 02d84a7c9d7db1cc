// diff-demo OLD NEW: the comparison of two files in a window of its own, side by side and
// read-only with 3 lines of context unless flags say otherwise. A file it cannot read is
// reported and ends with status 1.
//   --unified        one editor with the deleted lines between the new ones
//   --editable       the new side may be edited
//   --hunk-actions   the active hunk shows its revert and keep buttons
//   --lang en|zh-CN  the UI language (Chinese by default)
//   --out FILE       the new text is written to FILE after every frame in which it changed
//   --snapshot PATH  write the window to PATH whenever its painting settles
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "editor/diffview/diff_view.h"
#include "editor/document/buffer.h"
#include "editor/syntax/language.h"
#include "files/encoding.h"
#include "kit/frame.h"
#include "kit/qt/run_window.h"
#include "sys/files.h"

using namespace kestrava;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: diff-demo [--unified] [--editable] [--hunk-actions] [--lang en|zh-CN] [--out FILE] "
               "[--snapshot PATH] OLD NEW\n");
  return 2;
}

struct args {
  std::string oldFile, newFile, out, snapshot, lang;
  bool unified = false, editable = false, hunkActions = false;
};

bool parse(int argc, char** argv, args& a) {
  for (int i = 1; i < argc; i++) {
    const std::string s = argv[i];
    const bool more = i + 1 < argc;
    if (s == "--unified") {
      a.unified = true;
    } else if (s == "--editable") {
      a.editable = true;
    } else if (s == "--hunk-actions") {
      a.hunkActions = true;
    } else if (s == "--lang" && more) {
      a.lang = argv[++i];
      if (a.lang != "en" && a.lang != "zh-CN") return false;
    } else if (s == "--out" && more) {
      a.out = argv[++i];
    } else if (s == "--snapshot" && more) {
      a.snapshot = argv[++i];
    } else if (!s.empty() && s[0] == '-') {
      return false;
    } else if (a.oldFile.empty()) {
      a.oldFile = s;
    } else if (a.newFile.empty()) {
      a.newFile = s;
    } else {
      return false;
    }
  }
  return !a.newFile.empty();
}

// The file's text as a buffer in the language its name gives; null after reporting why not.
std::shared_ptr<editor::Buffer> load(const std::string& path) {
  Result<std::string> bytes = sys::ReadFile(path);
  if (!bytes) {
    std::fprintf(stderr, "diff-demo: %s: %s\n", path.c_str(), bytes.error().Text().c_str());
    return nullptr;
  }
  files::decoded d = files::decodeFile(std::move(*bytes));
  if (!d.ok) {
    std::fprintf(stderr, "diff-demo: %s: not a text file\n", path.c_str());
    return nullptr;
  }
  auto buf = editor::NewBuffer(d.text);
  buf->SetLanguage(syntax::languageForBase(std::filesystem::path(path).filename().string()));
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  args a;
  if (!parse(argc, argv, a)) return usage();
  editor::DiffState state;
  state.Old = load(a.oldFile);
  state.New = load(a.newFile);
  if (!state.Old || !state.New) return 1;
  state.Layout = a.unified ? editor::DiffUnified : editor::DiffSideBySide;
  state.Editable = a.editable;
  state.HunkActions = a.hunkActions;
  state.ContextLines = 3;

  uint64_t written = state.New->Version();
  auto view = [&](kit::Frame& f) {
    f.column([&] { editor::DiffView(f, state).grow(1).fillWidth(); }).fillWidth().fillHeight();
    if (a.out.empty() || state.New->Version() == written) return;
    written = state.New->Version();
    if (Result<void> r = sys::WriteFileAtomic(a.out, state.New->String()); !r)
      std::fprintf(stderr, "diff-demo: %s: %s\n", a.out.c_str(), r.error().Text().c_str());
  };
  const std::string title = std::filesystem::path(a.newFile).filename().string() + " (diff)";
  return kit::qt::RunWindow(argc, argv, view,
                            {.title = title,
                             .size = {1200, 800},
                             .snapshotPath = a.snapshot,
                             .locale = a.lang == "en" ? "en" : a.lang.empty() ? "" : "zh-Hans"});
}
