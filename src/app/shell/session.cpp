// Each workspace's session: written whenever its layout or documents change and at the
// will-quit step, applied when the workspace opens; and the workspace to reopen at start.
#include "app/shell/session.h"

#include <sys/stat.h>

#include <algorithm>

#include "app/app.h"
#include "app/views/tool_rail.h"
#include "base/log.h"
#include "base/sha1.h"
#include "base/utf8.h"
#include "sys/config_dir.h"
#include "sys/files.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

bool isFolder(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// A path JSON cannot carry costs its own entry only.
bool carried(const std::string& path) {
  if (utf8::Valid(path)) return true;
  Logf("会话中的路径不是有效的 UTF-8，已跳过: %q", path);
  return false;
}

std::vector<bpJSON> breakpointList(const std::map<int, breakpoint>& lines) {
  std::vector<bpJSON> out;
  out.reserve(lines.size());
  for (const auto& [line, b] : lines) out.push_back({line, b.Cond, b.Enabled});
  return out;
}

// The position clamped into the text: a line that exists, a column within its bytes and at
// the start of the character it falls in (the file may have changed since).
editor::Pos restoredCaret(const editor::Snapshot& t, editor::Pos p) {
  const int64_t line = std::clamp<int64_t>(p.Line, 0, t.LineCount() - 1);
  const int64_t start = t.LineStart(line);
  const int64_t len = t.LineEnd(line) - start;
  int64_t col = std::clamp<int64_t>(p.Col, 0, len);
  if (col == 0 || col == len) return {line, col};
  // A character is at most 4 bytes: its first byte lies at most 3 before col.
  const int64_t from = std::max<int64_t>(0, col - 3);
  const std::string around = t.Slice(start + from, start + col + 3);
  for (int64_t at = col - 1; at >= from; --at) {
    const auto d = utf8::DecodeRune(around, size_t(at - from));
    if (at + d.size > col) return {line, at};
  }
  return {line, col};
}

// Raises the flag for its own lifetime, however the scope is left.
struct restoreScope {
  explicit restoreScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~restoreScope() { flag_ = false; }
  restoreScope(const restoreScope&) = delete;
  restoreScope& operator=(const restoreScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

std::string sessionPath(std::string_view root) {
  const std::string dir = sys::sessionDir();
  if (dir.empty() || root.empty()) return {};
  return sys::JoinPath(dir, "session-" + base::Sha1Hex(sys::AbsPath(root), 6) + ".json");
}

std::string lastPath() {
  const std::string dir = sys::sessionDir();
  return dir.empty() ? "" : sys::JoinPath(dir, "last.json");
}

std::vector<int64_t> restoredShells(std::span<const int64_t> terms) {
  std::vector<int64_t> out;
  out.reserve(terms.size());
  for (int64_t shell : terms) out.push_back(shell >= 0 && shell <= 2 ? shell : 0);
  return out;
}

std::optional<sessionState> loadSession(std::string_view root) {
  const std::string path = sessionPath(root);
  if (path.empty()) return std::nullopt;
  auto text = sys::ReadFile(path);
  if (!text) return std::nullopt;
  auto s = decodeSession(*text);
  if (!s) {
    Logf("读取会话失败: %v", s.error());
    return std::nullopt;
  }
  return std::move(*s);
}

std::string lastWorkspace() {
  const std::string path = lastPath();
  if (path.empty()) return {};
  auto text = sys::ReadFile(path);
  if (!text) return {};
  std::string root = decodeLastRoot(*text);
  return !root.empty() && isFolder(root) ? root : "";
}

sessionState App::currentSession() {
  sessionState s;
  for (const auto& [path, lines] : bps)
    if (!lines.empty() && carried(path)) s.breakpoints[path] = breakpointList(lines);
  s.panelOrder = normalizePanelOrder(panelOrder);
  s.terms = termShells();
  for (const auto& d : docs) {
    if (!carried(d->path)) continue;
    s.tabs.push_back(d->path);
    if (d->truncated) continue;
    const editor::Pos p = d->st.CursorPos();
    s.cursors[d->path] = {p.Line, p.Col, d->st.ScrollY()};
  }
  s.root = root;
  s.active = utf8::Valid(active) ? active : "";
  s.panel = panel;
  s.panelTab = panelTab;
  s.panelH = panelH;
  s.sidebar = sidebarOn;
  s.sidebarW = sidebar;
  s.panelKind = panelKind;
  s.light = light;
  s.shellIdx = shellIdx;
  s.termIdx = termIdx;
  return s;
}

void App::saveSession() {
  if (restoring || root.empty()) return;
  const std::string path = sessionPath(root);
  if (path.empty()) return;
  auto write = [&]() -> Result<void> {
    if (!utf8::Valid(root)) return Fail(Sprintf("工作区路径不是有效的 UTF-8: %q", root));
    auto text = encodeSession(currentSession());
    if (!text) return Fail(text.error());
    if (auto r = sys::MakeDirs(sys::DirName(path), 0755); !r) return r;
    return sys::WriteFileAtomic(path, *text);
  };
  if (auto r = write(); !r) {
    Logf("保存会话失败: %v", r.error());
    return;
  }
  // Named absolute, so that a start from another folder finds the same workspace; most
  // saves are of the workspace it already names, and then it is left as it is.
  const std::string last = encodeLast(sys::AbsPath(root));
  if (auto old = sys::ReadFile(lastPath()); !old || *old != last) (void)sys::WriteFileAtomic(lastPath(), last);
}

void App::restoreSession(const std::string& folder) {
  if (auto s = loadSession(folder)) applySession(*s);
}

void App::applySession(const sessionState& s) {
  const restoreScope scope(restoring);
  if (s.light != light) SetLight(s.light);
  if (s.sidebarW >= 190) sidebar = s.sidebarW;
  sidebarOn = s.sidebar;
  panelKind = s.panelKind;
  panel = false;
  panelTab = s.panelTab;
  panelOrder = normalizePanelOrder(s.panelOrder);
  if (s.panelH >= 80) panelH = s.panelH;
  if (s.shellIdx >= 0 && s.shellIdx <= 2) shellIdx = s.shellIdx;
  if (!s.terms.empty()) {
    const std::vector<int64_t> shells = restoredShells(s.terms);
    termIdx = s.termIdx >= 0 && s.termIdx < int64_t(shells.size()) ? s.termIdx : 0;
    restoreTerms(shells, termIdx);
  }
  for (const auto& [path, list] : s.breakpoints) {
    if (list.empty()) continue;
    std::map<int, breakpoint> lines;
    for (const bpJSON& b : list) lines[int(b.line)] = {b.cond, b.enabled};  // a later one wins
    bps[path] = std::move(lines);
  }
  for (const std::string& path : s.tabs) {
    if (!exists(path)) continue;
    auto d = loadDoc(path);
    if (!d) continue;
    if (auto c = s.cursors.find(path); c != s.cursors.end())
      pendingCursor.push_back({*d, {c->second.line, c->second.column}, c->second.scrollY});
  }
  if (!s.active.empty())
    if (auto d = find(s.active)) active = d->path;
  syncTitle();
}

void App::applyPendingCursor() {
  if (pendingCursor.empty()) return;
  const std::vector<pendingCaret> list = std::exchange(pendingCursor, {});
  for (const pendingCaret& c : list) {
    // Only a document still open: after a workspace switch the old ones are gone, and a
    // new tab of the same file keeps its own caret.
    const auto d = c.doc.lock();
    if (!d || std::find(docs.begin(), docs.end(), d) == docs.end()) continue;
    d->st.GoTo(restoredCaret(d->buf->Snapshot(), c.pos));
    if (c.scrollY > 0) d->st.SetScrollY(c.scrollY);
  }
  refresh();
}

void App::openLastWorkspace() {
  if (const std::string r = lastWorkspace(); !r.empty()) setRoot(r);
}

}  // namespace kestrava::app
