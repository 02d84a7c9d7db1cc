// The workbench's local history: a snapshot after every save, after a pause in typing and
// at exit, and the texts left unsaved at exit put back when their workspace opens again.
#include <chrono>
#include <filesystem>
#include <utility>

#include "app/app.h"
#include "base/format.h"
#include "base/log.h"
#include "history/store.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

constexpr int64_t kAutoPauseMs = 4000;   // unchanged this long after typing
constexpr int64_t kAutoEveryMs = 60000;  // at most one save or auto snapshot this often
constexpr auto kRestoreDelay = std::chrono::milliseconds(600);

// The bytes a save would write of the text: every break in the dominant form, in the
// document's encoding. The snapshot's text holds line feeds only.
Result<std::string> snapshotBytes(const editor::Snapshot& s, files::fileEncoding enc) {
  const std::string_view brk = s.Ends().dominant();
  std::string text;
  text.reserve(size_t(s.Len() + (s.LineCount() - 1) * int64_t(brk.size() - 1)));
  s.Chunks(0, s.Len(), [&](std::string_view leaf) {
    for (size_t nl; (nl = leaf.find('\n')) != std::string_view::npos; leaf.remove_prefix(nl + 1)) {
      text.append(leaf.substr(0, nl));
      text.append(brk);
    }
    text.append(leaf);
    return true;
  });
  return files::encodeFile(text, enc);
}

// The text with every CR LF and lone CR as a line feed, as a buffer's text holds breaks.
std::string withLineFeeds(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r') {
      out += s[i];
      continue;
    }
    out += '\n';
    if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
  }
  return out;
}

}  // namespace

bool App::shouldWarnHistory(const std::string& path) { return histWarned.insert(path); }

void App::snapshotAsync(Doc& d, std::string_view reason, bool dirty) {
  if (!d.buf || d.truncated || !set.History) return;
  d.lastSnapAt = history::historyNow();
  // The buffer's immutable snapshot: no copy of the text on the UI thread.
  Go([this, path = d.path, snap = d.buf->Snapshot(), enc = d.enc, reason = std::string(reason), dirty,
      shown = win != nullptr] {
    auto bytes = snapshotBytes(snap, enc);
    Result<void> r = bytes ? history::saveSnapshot(path, *bytes, reason, dirty) : Result<void>(Fail(bytes.error()));
    if (r) return;
    if (r.error().Kind() == history::histSkipped) {
      if (shown && shouldWarnHistory(path)) post([this, msg = r.error().Text()] { appendOut(msg); });
      return;
    }
    Logf("本地历史写入失败：%v", r.error().Text());
  });
}

void App::maybeAutoSnapshot(Doc& d) {
  if (!d.buf || d.truncated || !set.History || !set.AutoSnapshot) return;
  const uint64_t ver = d.buf->Version();
  const int64_t now = history::historyNow();
  if (!d.buf->Modified()) {
    d.dirtyAt = 0;
    d.dirtyVer = ver;
    return;
  }
  if (ver != d.dirtyVer) {
    d.dirtyVer = ver;
    d.dirtyAt = now;
    return;
  }
  if (d.dirtyAt != 0 && now - d.dirtyAt >= kAutoPauseMs && now - d.lastSnapAt >= kAutoEveryMs)
    snapshotAsync(d, "auto", true);
}

void App::snapshotDirtyOnExit() {
  if (!set.History) return;
  std::vector<history::pendingSnap> list;
  for (const auto& d : docs) {
    if (!d->buf || d->truncated || !d->buf->Modified()) continue;
    auto bytes = snapshotBytes(d->buf->Snapshot(), d->enc);
    // A failed snapshot is only missing from the history; quitting goes on.
    if (!bytes || bytes->empty() || !history::saveSnapshot(d->path, *bytes, "close", true)) continue;
    list.push_back({d->path, history::snapshotHash(*bytes), history::historyNow()});
  }
  // Added to what other workspaces left pending, which stays until they are opened.
  if (!list.empty()) history::addPending(list);
}

void App::collectPending() {
  pendingRestore.clear();
  for (auto& p : history::loadPending())
    if (root.empty() || history::pathWithin(p.Path, root)) pendingRestore.push_back(std::move(p));
  if (!pendingRestore.empty()) after(kRestoreDelay, [this] { restorePendingNow(); });
}

void App::restorePendingNow() {
  const auto list = std::exchange(pendingRestore, {});
  if (list.empty()) return;
  // Entries leave the pending file only once restored or beyond restoring, so a crash or
  // a failed open meanwhile keeps them for the next opening.
  std::vector<history::pendingSnap> done;
  int64_t restored = 0;
  for (const auto& p : list) {
    std::error_code ec;
    auto bytes = std::filesystem::exists(p.Path, ec) ? history::readSnapshot(p.Path, p.Hash)
                                                     : Result<std::string>(Fail("gone"));
    if (!bytes) {
      done.push_back(p);
      continue;
    }
    auto text = files::decodeFile(std::move(*bytes));
    if (!text.ok) {
      done.push_back(p);
      continue;
    }
    auto d = loadDoc(p.Path);
    if (!d || !(*d)->buf) continue;
    // The buffer holds line feeds only: a CR LF file equal to its snapshot stays unmodified.
    if (withLineFeeds(text.text) != (*d)->buf->String()) {
      (*d)->buf->Set(text.text);
      ++restored;
    }
    done.push_back(p);
  }
  history::removePending(done);
  if (restored == 0) return;
  appendOut(Sprintf("已恢复 %d 个上次未保存的文件（内容在编辑器里，尚未写盘，确认后请保存）。", restored));
  refresh();
}

void App::restoreFromHistory(const std::string& path, const history::histEntry& e) {
  std::shared_ptr<Doc> d = find(path);
  if (!d) {
    auto opened = loadDoc(path);
    if (!opened) return alert("恢复失败", opened.error().Text());
    d = *opened;
  }
  auto bytes = history::readSnapshot(path, e.Hash);
  if (!bytes) return alert("恢复失败", bytes.error().Text());
  auto text = files::decodeFile(std::move(*bytes));
  if (!text.ok || !d->buf) return alert("恢复失败", "这条历史的内容无法解码。");
  d->buf->Set(text.text);
  histView.open = false;
  appendOut(Sprintf("已从本地历史恢复 %s（%s），尚未保存。", sys::BaseName(path), history::historyTime(e.Time)));
  panel = true;
  panelTab = 0;
  panelH = 160;
  refresh();
}

}  // namespace kestrava::app
