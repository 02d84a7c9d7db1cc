// The history view's records: opening it on a file or folder in git or local mode, the
// rows arriving, and the comparison of the chosen row with the current text.
#include "app/app.h"
#include "base/format.h"
#include "editor/syntax/language.h"
#include "files/encoding.h"
#include "git/git.h"
#include "history/store.h"
#include "sys/files.h"
#include "sys/path.h"

namespace kestrava::app {

namespace {

constexpr const char* kGitTitle = "Git 历史";
// The number of commits asked for in one opening; older ones are not listed.
constexpr int kLogCount = 50;

}  // namespace

// Turns the stored reason into the words shown; a reason it does not know passes through
// unchanged.
std::string historyReason(const std::string& reason) {
  if (reason == "auto") return "自动";
  if (reason == "save") return "保存";
  if (reason == "close") return "退出时未保存";
  return reason;
}

std::string localRowDetail(const history::histEntry& e) {
  // Rounds up to whole kilobytes: 1 byte gives 1 KB, 1024 give 1, 1025 give 2, and only an empty
  // snapshot shows 0.
  std::string s = Sprintf("%s · %d KB", historyReason(e.Reason), (e.Size + 1023) / 1024);
  if (e.Dirty) s += " · 未保存";
  return s;
}

void App::OpenGitLog(const std::string& path, bool folder) {
  // Checked first, because the repository check below needs a folder to look in.
  if (root.empty()) return alert(kGitTitle, "当前没有打开工作区。");
  if (!git::Available(root)) return alert(kGitTitle, "这个工作区不是 git 仓库。");
  OpenHistoryView(path, folder, false);
}

void App::OpenHistoryView(const std::string& path, bool folder, bool local) {
  historyViewState s;
  s.open = true;
  s.mode = local ? histLocal : histGit;
  s.path = path;
  s.isDir = folder;
  // A new number for each opening, which makes results still on their way for an earlier one
  // stale.
  s.gen = ++histGen;
  if (local && !folder)
    for (auto& e : history::listHistory(path)) {
      history::histItem it;
      // Moves the entry into the base part of the item; the path is not part of it and is added
      // next.
      static_cast<history::histEntry&>(it) = std::move(e);
      it.Path = path;
      s.items.push_back(std::move(it));
    }
  // The new state replaces the old one whole, so no rows, selection or error remain from the last
  // opening.
  histView = std::move(s);
  refresh();
  const uint64_t gen = histView.gen;
  // A result is kept only by the opening that asked for it, while it is still shown.
  auto current = [this, gen] { return histView.open && histView.gen == gen; };
  if (!local) {
    // The log function, folder and path are copied into the worker, so it reads none of the app's
    // changing state; results are applied in the posted part.
    Go([this, current, log = histLog, folder = root, path] {
      auto r = log(folder, path, kLogCount);
      post([this, current, r = std::move(r)] {
        if (!current()) return;
        if (!r) {
          histView.err = r.error().Text();
        } else {
          histView.commits = *r;
          if (!histView.commits.empty()) previewHistorySel();
        }
        refresh();
      });
    });
    return;
  }
  // Every stored document's index is read for a folder: too slow for the UI thread.
  if (folder) {
    Go([this, current, path] {
      auto rows = history::listHistoryUnder(path);
      post([this, current, rows = std::move(rows)]() mutable {
        if (!current()) return;
        histView.items = std::move(rows);
        refresh();
      });
    });
    return;
  }
  if (!histView.items.empty()) previewHistorySel();
}

// Puts the selected row's text against the current text. A folder or a selection out of range
// changes nothing; a version that cannot be read leaves the view blank with the reason as its
// title.
void App::previewHistorySel() {
  historyViewState& s = histView;
  if (s.isDir) return;
  std::string oldText, title;
  if (s.mode == histLocal) {
    if (s.sel < 0 || size_t(s.sel) >= s.items.size()) return;
    const history::histItem& it = s.items[size_t(s.sel)];
    auto bytes = history::readSnapshot(it.Path, it.Hash);
    if (!bytes) {
      s.blank = true;
      s.title = "读取快照失败";
      return;
    }
    files::decoded text = files::decodeFile(std::move(*bytes));
    if (!text.ok) {
      s.blank = true;
      s.title = "快照内容无法解码";
      return;
    }
    oldText = std::move(text.text);
    title = history::historyTime(it.Time) + " " + historyReason(it.Reason) + " ↔ 当前";
  } else {
    if (s.sel < 0 || size_t(s.sel) >= s.commits.size()) return;
    const git::LogEntry& c = s.commits[size_t(s.sel)];
    auto shown = git::ShowAt(root, c.Hash, s.path);
    if (!shown) {
      s.blank = true;
      s.title = c.Hash + " 里没有这个文件";
      return;
    }
    // Committed bytes in the file's own encoding read like the file; others go in as they are.
    oldText = files::decodeFile(std::move(*shown)).text;
    title = c.Hash + " ↔ 当前 · " + trimTo(c.Subject, 34);
  }
  fillHistDiff(s, oldText, currentTextOf(s.path), title);
}

void App::fillHistDiff(historyViewState& s, const std::string& oldText, const std::string& current,
                       const std::string& title) {
  const syntax::Language* lang = syntax::LanguageFor(sys::BaseName(s.path));
  // Built aside and stored once complete, so each chosen row gets a new state and the drawing code
  // never meets half of one.
  auto d = std::make_shared<editor::DiffState>();
  d->Old = editor::NewBuffer(oldText);
  d->New = editor::NewBuffer(current);
  d->Old->SetLanguage(lang);
  d->New->SetLanguage(lang);
  styleDiff(*d);
  s.diff = std::move(d);
  s.title = title;
  s.blank = false;
}

std::string App::currentTextOf(const std::string& path) {
  // An open document wins over the disk, so unsaved edits take part. The text is copied, so later
  // edits do not show until a row is chosen again.
  if (auto d = find(path); d && d->buf) return d->buf->String();
  auto bytes = sys::ReadFile(path);
  // A file that is gone or cannot be decoded counts as empty, which makes the old version appear
  // wholly removed.
  if (!bytes) return {};
  files::decoded text = files::decodeFile(std::move(*bytes));
  return text.ok ? std::move(text.text) : std::string();
}

void App::closeHistoryView() {
  // Only the flag is cleared; the rows and the diff stay until the next opening. Results that
  // arrive later are dropped, because current() asks for an open view.
  histView.open = false;
  refresh();
}

}  // namespace kestrava::app
