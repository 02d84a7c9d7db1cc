// The git diff view: one file's current text against its text at HEAD, side by side in the
// editor area's place, and the status bar's line counts of a file.
#include <future>
#include <memory>
#include <string>

#include "app/app.h"
#include "base/format.h"
#include "editor/diffview/diff_view.h"
#include "editor/syntax/language.h"
#include "files/encoding.h"
#include "git/git.h"
#include "look/code_themes.h"
#include "look/ui_scale.h"
#include "sys/files.h"
#include "sys/path.h"

namespace kestrava::app {

namespace {

constexpr const char* kTitle = "查看差异";

// The file's committed text as a buffer (empty when git shows none), and whether git showed it.
struct committed {
  bool shown = false;
  std::shared_ptr<editor::Buffer> buf;
};

committed committedText(const std::string& root, const std::string& path) {
  auto shown = git::ShowFile(root, path);
  std::string head;
  if (shown) head = files::decodeFile(std::move(*shown)).text;
  return {bool(shown), editor::NewBuffer(head)};
}

// Gives the buffer the language of the path, keeping a highlighter that already runs it.
void languageOf(editor::Buffer& b, const std::string& path) {
  const syntax::Language* lang = syntax::LanguageFor(sys::BaseName(path));
  if (b.Language() != lang) b.SetLanguage(lang);
}

}  // namespace

void App::OpenDiff(const std::string& given) {
  std::string path = given;
  if (path.empty()) {
    Doc* d = doc();
    if (!d) return alert(kTitle, "先打开一个文件。");
    path = d->path;
  }
  if (root.empty()) return alert(kTitle, "当前没有打开工作区。");
  // git starts and shows the committed text while the working file is read here.
  auto head = std::async(std::launch::async, committedText, root, path);
  std::shared_ptr<editor::Buffer> cur;
  if (auto d = find(path); d && d->buf) {
    cur = d->buf;
  } else {
    auto bytes = sys::ReadFile(path);
    if (!bytes) return alert(kTitle, bytes.error().Text());
    files::decoded text = files::decodeFile(std::move(*bytes));
    if (!text.ok) return alert(kTitle, "无法识别这个文件的编码。");
    cur = editor::NewBuffer(text.text);
  }
  // A failing show inside a work tree means the path is not in HEAD (a new file, or no
  // commit yet): everything is added. Outside a work tree there is nothing to compare with.
  auto [shown, old] = head.get();
  if (!shown && !git::Available(root)) return alert(kTitle, "这个工作区不是 git 仓库。");
  languageOf(*old, path);
  languageOf(*cur, path);
  diffView v;
  v.open = true;
  v.path = path;
  v.st->Old = std::move(old);
  v.st->New = std::move(cur);
  styleDiff(*v.st);
  diff = std::move(v);
  post([] {});
}

void App::CloseDiff() {
  diff.open = false;
  refresh();
}

void App::closeDiffView() { diff.open = false; }

void App::styleDiff(editor::DiffState& s) {
  const editorOptions o = editorSettings();
  s.Layout = editor::DiffSideBySide;
  s.Editable = false;
  s.ContextLines = 3;
  s.Inline = editor::DiffInlineMerged;
  s.Indicators = editor::DiffBar;
  s.Font = o.font;
  s.LineHeight = o.lineHeight;
  s.TabSize = o.tabSize;
  s.Theme = &look::codeTheme(light);
}

void App::vcsHeaderStart(kit::Frame& f, const std::string& badge, const std::string& shown) {
  f.key("badge")
      .row([&] { f.text(badge).fontSize(look::uiText(10)).textColor(th.accent).singleLine(); })
      .padding(1, 6)
      .radius(3)
      .background(th.accent.withAlpha(0.16))
      .noShrink();
  f.key("path").text(shown).fontSize(look::uiText(12)).fontWeight(700).textColor(th.text).singleLine();
}

void App::renderDiff(kit::Frame& f) {
  f.key("gitDiff")
      .column([&] {
        f.key("head")
            .row([&] {
              vcsHeaderStart(f, "差异", shownPath(root, diff.path));
              f.key("sides")
                  .text(Sprintf("%s  ↔  %s", "HEAD", "编辑器"))
                  .fontSize(look::uiText(10))
                  .textColor(th.textMuted)
                  .singleLine();
              f.box().grow();
              if (f.key("diffClose").plainButton("关闭").clicked()) CloseDiff();
            })
            .fillWidth()
            .padding(5, 10)
            .gap(8)
            .alignItems(kit::Align::Center)
            .border(kit::Insets{0, 0, 1, 0}, th.border);
        editor::DiffView(f, *diff.st).grow(1).fillWidth();
      })
      .fillWidth()
      .fillHeight();
}

std::string App::diffStatText(const std::string& path) {
  if (gst.stats.empty() || root.empty()) return {};
  auto rel = git::relativePath(root, path);
  if (!rel) return {};
  auto it = gst.stats.find(*rel);
  if (it == gst.stats.end() || (it->second.first == 0 && it->second.second == 0)) return {};
  return Sprintf("+%d −%d", it->second.first, it->second.second);
}

std::string shownPath(const std::string& root, const std::string& path) {
  if (!root.empty() && sys::CleanPath(root) == sys::CleanPath(path)) return ".";
  if (auto rel = root.empty() ? std::nullopt : git::relativePath(root, path)) return *rel;
  return path;
}

}  // namespace kestrava::app
