// editor-demo FILE: one code editor for FILE in a window of its own, highlighted by the
// language its name gives. A file it cannot read is reported and ends with status 1.
//   --snapshot PATH  write the window to PATH whenever its painting settles
#include <cstdio>
#include <filesystem>
#include <string>

#include "editor/core/state.h"
#include "editor/document/buffer.h"
#include "editor/element/element.h"
#include "editor/syntax/language.h"
#include "kit/frame.h"
#include "kit/qt/run_window.h"

using namespace kestrava;

namespace {

int usage() {
  std::fprintf(stderr, "usage: editor-demo [--snapshot PATH] FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, snapshot;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--snapshot" && i + 1 < argc)
      snapshot = argv[++i];
    else if (!a.empty() && a[0] == '-')
      return usage();
    else if (file.empty())
      file = a;
    else
      return usage();
  }
  if (file.empty()) return usage();

  auto loaded = editor::LoadBuffer(file);
  if (!loaded) {
    std::fprintf(stderr, "editor-demo: %s: %s\n", file.c_str(), loaded.error().Text().c_str());
    return 1;
  }
  const std::string base = std::filesystem::path(file).filename().string();
  editor::State state;
  state.Buffer = loaded->buffer;
  state.Buffer->SetLanguage(syntax::languageForBase(base));
  state.ReadOnly = loaded->cut;  // a cut file is shown, never saved shorter
  state.ed().refocus = true;

  auto view = [&](kit::Frame& f) {
    f.column([&] { editor::View(f, state).grow(1).fillWidth(); }).fillWidth().fillHeight();
  };
  return kit::qt::RunWindow(argc, argv, view, {.title = base, .size = {1000, 700}, .snapshotPath = snapshot});
}
