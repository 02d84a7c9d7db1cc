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

constexpr int64_t kAutoPauseMs = 4000;  // unchanged this long after typing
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
  d.snapVer = d.buf->Version();
  if (dirty) d.pendingListed = true;
  // The buffer's immutable snapshot: no copy of the text on the UI thread.
  histTasks.run([this, path = d.path, snap = d.buf->Snapshot(), enc = d.enc, reason = std::string(reason), dirty,
                 at = d.lastSnapAt, shown = win != nullptr] {
    auto bytes = snapshotBytes(snap, enc);
    Result<void> r = bytes ? history::saveSnapshot(path, *bytes, reason, dirty) : Result<void>(Fail(bytes.error()));
    if (r) {
      // An unsaved text is recoverable after a crash only through the pending list. An
      // empty one is never stored: the entry of an older text would bring that back.
      if (dirty && bytes->empty()) history::dropPending({path});
      if (dirty && !bytes->empty()) history::addPending({{path, history::snapshotHash(*bytes), at}});
      return;
    }
    if (r.error().Kind() == history::histSkipped) {
      if (shown && shouldWarnHistory(path)) post([this, msg = r.error().Text()] { appendOut(msg); });
      return;
    }
    Logf("本地历史写入失败：%v", r.error().Text());
  });
}

void App::dropPendingAsync(std::vector<std::string> paths) {
  if (paths.empty()) return;
  histTasks.run([paths = std::move(paths)] { history::dropPending(paths); });
}

void App::noteEdits() {
  std::vector<std::string> saved;
  for (const auto& d : docs) {
    if (!d->buf) continue;
    const bool modified = d->buf->Modified();
    // Saved, or undone back to the saved text: nothing of it is left to recover.
    if (!modified && d->pendingListed) {
      d->pendingListed = false;
      saved.push_back(d->path);
    }
    const uint64_t ver = d->buf->Version();
    if (ver == d->dirtyVer) continue;
    d->dirtyVer = ver;
    d->dirtyAt = modified ? history::historyNow() : 0;
    if (modified && set.History && set.AutoSnapshot && !d->truncated) armAutoSnapshot(kAutoPauseMs);
  }
  dropPendingAsync(std::move(saved));
}

void App::armAutoSnapshot(int64_t ms) {
  if (autoArmed) return;  // the running delay's expiry arms the next one
  autoArmed = true;
  after(std::chrono::milliseconds(ms), [this] { autoSnapshotDue(); });
}

void App::autoSnapshotDue() {
  autoArmed = false;
  int64_t soonest = 0;
  for (const auto& d : docs) {
    const int64_t wait = maybeAutoSnapshot(*d);
    if (wait > 0 && (soonest == 0 || wait < soonest)) soonest = wait;
  }
  if (soonest > 0) armAutoSnapshot(soonest);
}

int64_t App::maybeAutoSnapshot(Doc& d) {
  if (!d.buf || d.truncated || !set.History || !set.AutoSnapshot) return 0;
  const uint64_t ver = d.buf->Version();
  const int64_t now = history::historyNow();
  if (!d.buf->Modified()) {
    d.dirtyAt = 0;
    d.dirtyVer = ver;
    return 0;
  }
  if (ver != d.dirtyVer) {  // changed since last seen: the pause starts now
    d.dirtyVer = ver;
    d.dirtyAt = now;
    return kAutoPauseMs;
  }
  if (ver == d.snapVer) return 0;  // this text is kept already
  if (const int64_t wait = d.dirtyAt + kAutoPauseMs - now; wait > 0) return wait;
  snapshotAsync(d, "auto", true);
  return 0;
}

void App::snapshotDirtyOnExit() {
  // The queued snapshots first: their pending entries must not follow the exit's.
  histTasks.wait();
  if (!set.History) return;
  std::vector<history::pendingSnap> list;
  std::vector<std::string> saved;
  for (const auto& d : docs) {
    if (!d->buf || d->truncated) continue;
    if (!d->buf->Modified()) {
      if (d->pendingListed) saved.push_back(d->path);
      continue;
    }
    auto bytes = snapshotBytes(d->buf->Snapshot(), d->enc);
    // A failed snapshot is only missing from the history; quitting goes on.
    if (!bytes || bytes->empty() || !history::saveSnapshot(d->path, *bytes, "close", true)) continue;
    list.push_back({d->path, history::snapshotHash(*bytes), history::historyNow()});
  }
  history::dropPending(saved);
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
  // Entries leave the pending file only once beyond restoring (the file gone or already
  // holding the text), so a crash or a failed open meanwhile keeps them for the next opening.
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
    if (withLineFeeds(text.text) == (*d)->buf->String()) {
      done.push_back(p);
      continue;
    }
    // Put back but unsaved: the entry stays until the text is saved or discarded.
    (*d)->buf->Set(text.text);
    (*d)->pendingListed = true;
    (*d)->snapVer = (*d)->buf->Version();  // the store holds this text already
    ++restored;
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
