// The life of an open document: opening a file into a tab, finding it again by path,
// closing it, the window title, and editor commands that run after the current frame.
#include <algorithm>
#include <filesystem>
#include <thread>

#include "app/app.h"
#include "app/shell/doc_file.h"
#include "app/shell/paths.h"
#include "i18n/catalog.h"
#include "base/format.h"
#include "base/log.h"
#include "editor/syntax/language.h"
#include "look/code_themes.h"
#include "lsp/uri.h"
#include "sys/path.h"

namespace kestrava::app {

std::shared_ptr<Doc> App::find(std::string_view path) {
  // Both sides are reduced to a key, so a symbolic link or a path with "/./" finds the tab opened
  // under another spelling.
  const std::string key = samePathKey(path);
  for (const auto& d : docs)
    if (samePathKey(d->path) == key) return d;
  return nullptr;
}

// Builds the document without listing it: loadDoc adds it to docs and makes it active, so a
// failure before that leaves no half-open tab.
std::shared_ptr<Doc> App::newDoc(const std::string& path, std::shared_ptr<editor::Buffer> buf) {
  auto d = std::make_shared<Doc>();
  d->path = path;
  d->uri = lsp::PathToURI(path);
  d->buf = std::move(buf);
  d->buf->SetLanguage(syntax::languageForBase(sys::BaseName(path)));
  editor::State& st = d->st;
  st.Buffer = d->buf;
  st.WrapGuides = {120};
  st.Theme = &look::codeTheme(light);
  setEditorOptions(st, editorSettings());
  bindHooks(d);
  return d;
}

void App::bindHooks(const std::shared_ptr<Doc>& d) {
  // The hooks are stored inside the document's own state. A shared_ptr captured there would keep
  // the document alive for good; the weak one lets it go, and a hook called later does nothing.
  std::weak_ptr<Doc> w = d;
  editor::State& st = d->st;
  st.OnCompletion = [this, w](const editor::CompletionRequest& r) {
    if (auto d = w.lock()) complete(*d, r);
  };
  st.OnHover = [this, w](const editor::HoverRequest& r) {
    if (auto d = w.lock()) hover(*d, r);
  };
  st.OnDefinition = [this, w](int64_t offset) {
    if (auto d = w.lock()) definition(*d, offset);
  };
  attachEditorMenu(d);
  st.RenderCompletions = [this](kit::Frame& f, kit::Element& box, editor::CompletionMenu* m) {
    renderCompletions(f, box, m);
  };
  st.RenderHover = [this](kit::Frame& f, kit::Element& box, editor::HoverCard* h) { renderHover(f, box, h); };
  st.OnInput = [this](const kit::InputEvent& e) { return keyHook(e); };
  st.OnGutterClick = [this, w](int line) {
    if (auto d = w.lock()) ToggleBreakpoint(d->path, line);
  };
}

Result<std::shared_ptr<Doc>> App::loadDoc(const std::string& path) {
  if (auto open = find(path)) {
    // Takes the open tab's own path, not the spelling asked for, because removeDoc compares paths
    // as plain strings.
    active = open->path;
    syncTitle();
    return open;
  }
  auto file = readDocFile(path);
  if (!file) return std::unexpected(file.error());
  auto d = newDoc(path, file->buf);
  d->kind = file->kind.kind;
  d->fmtKey = std::string(file->kind.key);
  d->size = file->size;
  d->truncated = file->truncated;
  d->enc = file->enc;
  d->st.ReadOnly = file->truncated;  // a cut file is shown, never saved shorter
  if (file->viewer) {
    d->raw = std::move(file->raw);
    d->st.ReadOnly = true;
    // A failed decode is no error for the caller: the tab still opens, with any partly decoded
    // picture cleared.
    if (auto r = decodeViewer(*d); !r) {
      Logf("查看器解码失败，改显示文件信息：%s: %v", path, r.error());
      d->img = d->svg = {};
    }
    docs.push_back(d);
    active = path;
    syncTitle();
    saveSession();
    return d;
  }
  if (d->kind == files::fileKind::SVG && decodeViewer(*d)) d->preview = true;  // else its source shows
  docs.push_back(d);
  active = path;
  syncTitle();
  d->coverBG = coverBackgrounds(*d);
  ensureLSP(lspLang(d.get()));
  lspOpen(*d);
  startWatch(*d);
  if (!restoring) saveSession();
  return d;
}

void App::OpenFile(const std::string& path) {
  // Resolved before posting, so a relative path means the folder that was current at the call.
  const std::string abs = sys::AbsPath(path);
  post([this, abs] {
    closeDiffView();
    if (auto r = loadDoc(abs); !r) alert(std::string(i18n::T("viewer.openFailed")), r.error().Text());
  });
}

void App::openAtLine(const std::string& path, int64_t line) {
  auto r = loadDoc(path);
  if (!r) {
    alert(std::string(i18n::T("viewer.openFailed")), r.error().Text());
    return;
  }
  // Lines count from 1 here; zero or less opens the file and leaves the caret alone.
  if (line <= 0) return;
  std::weak_ptr<Doc> w = *r;
  post([this, w, line] {
    auto d = w.lock();
    if (!d) return;
    if (line - 1 < d->buf->LineCount()) {
      d->st.GoTo({line - 1, 0});
      d->st.ScrollTo(int(line - 1));
    }
    active = d->path;
    syncTitle();
  });
}

void App::CloseDoc(const std::string& path) {
  post([this, path] {
    // The path is looked up again when the post runs, since the tab may be gone by then. What
    // follows gets d->path, the exact string removeDoc needs.
    auto d = find(path);
    if (!d) return;
    if (!d->buf->Modified())
      removeDoc(d->path);
    else
      askCloseModified(d->path);
  });
}

// path may refer to the string inside the document being removed, as it does from CloseDoc. The
// caller must then hold its own shared_ptr, because path is read again after the erase.
void App::removeDoc(const std::string& path) {
  auto it = std::find_if(docs.begin(), docs.end(), [&](const auto& d) { return d->path == path; });
  if (it != docs.end()) {
    // Done before the erase, which may drop the last reference to the document.
    stopWatch(**it);
    lspClose(**it);
    // Closed unsaved ("discard") or saved: the pending list no longer owes it a restore.
    if ((*it)->pendingListed) dropPendingAsync({path});
    docs.erase(it);
  }
  // The last tab takes over, not the neighbour of the closed one. Closing an inactive tab leaves
  // active as it is.
  if (active == path) active = docs.empty() ? "" : docs.back()->path;
  syncTitle();
  saveSession();
}

void App::syncTitle() {
  if (!win || root.empty()) return;
  const std::string ws = sys::BaseName(root);
  Doc* d = doc();
  if (!d) return showTitle("Kestrava — " + ws, false);
  const bool modified = d->buf->Modified();
  showTitle((modified ? "● " : "") + sys::BaseName(d->path) + " — " + ws, modified);
}

void App::showTitle(const std::string& title, bool edited) {
  // Title and edited mark are remembered separately, and the window hears only of the one that
  // changed.
  if (title != shownTitle_) win->setTitle(shownTitle_ = title);
  if (int(edited) != shownEdited_) {
    shownEdited_ = edited;
    win->setDocumentEdited(edited);
  }
}

void App::RunEditorCmd(editor::Command c) {
  // There is one slot, so a second command before the next runPendingCmd replaces the first.
  pendingCmd = c;
  refresh();
}

void App::runPendingCmd(Doc* d) {
  // Without a document the command stays pending rather than being lost.
  if (pendingCmd == editor::Command::None || !d) return;
  // Emptied at once, so the next frame does not run the same command again.
  const editor::Command c = std::exchange(pendingCmd, editor::Command::None);
  // The owner is looked up to get a weak reference from the raw pointer. If d is not in docs, w
  // stays empty and the command is dropped.
  std::weak_ptr<Doc> w;
  for (const auto& o : docs)
    if (o.get() == d) w = o;
  // Through a background task, so the command runs after this frame built its editor.
  Go([this, w, c] {
    post([w, c] {
      if (auto d = w.lock()) d->st.Run(c);
    });
  });
}

}  // namespace kestrava::app
