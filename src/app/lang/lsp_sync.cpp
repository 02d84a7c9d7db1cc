// Document synchronisation: each open document's text on its server kept equal to the
// editor's (didOpen once, then one ranged didChange per version change), and the server's
// diagnostics placed on the text they were computed for. UI thread only.
#include <algorithm>

#include "app/app.h"
#include "base/log.h"
#include "lsp/client.h"
#include "lsp/diff_change.h"
#include "lsp/uri.h"
#include "app/shell/paths.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

constexpr Duration kRecount = std::chrono::seconds(2);

struct agreedEdges {
  int64_t prefix = 0, suffix = 0;
};

// What the change log says is untouched at both ends between the sent text (len bytes) and
// the current one: the union of the logged changes, in the sent text's offsets.
agreedEdges edgesOf(const editor::Buffer::changeLists& log, int64_t len) {
  agreedEdges e{len, len};
  for (const editor::changeList& list : log.lists) {
    if (list.empty()) continue;
    const editor::change& first = list.front();
    const editor::change& last = list.back();
    e.prefix = std::min(e.prefix, first.oldStart);
    e.suffix = std::min(e.suffix, len - last.oldEnd);
    len = last.newEnd + (len - last.oldEnd);
  }
  return e;
}

}  // namespace

void App::lspOpen(Doc& d) {
  auto lang = lspLang(&d);
  if (!lang) return;
  auto c = lspFor(d);
  if (!c || d.opened) return;
  d.opened = true;
  d.prev = d.buf->Snapshot();
  d.sent = d.same = d.prev.Version();
  const std::string id = lang->LanguageIDFor(d.path);
  (void)c->DidOpen(d.uri, id, int64_t(d.sent), d.prev.Text());
  Logf("diag: didOpen %s lang=%s ver=%d", d.uri, id, d.sent);
  scheduleInlays(d);
}

void App::lspSync(Doc& d) {
  auto c = lspFor(d);
  if (!c) return;
  if (!d.opened) return lspOpen(d);
  editor::Snapshot now = d.buf->Snapshot();
  if (now.Version() == d.sent || now.Version() == d.same) return;
  const auto log = d.buf->changesSince(d.sent);
  // A log that no longer reaches the sent version leaves both texts to be scanned whole.
  const agreedEdges e = log.ok && log.version == now.Version() ? edgesOf(log, d.prev.Len()) : agreedEdges{};
  lsp::textChange ch = lsp::DiffRopes(d.prev.Text(), now.Text(), e.prefix, e.suffix);
  d.same = now.Version();
  // Back to the sent text: the server keeps its version, which its edits will name.
  if (!ch.Changed) return;
  d.sent = now.Version();
  d.prev = std::move(now);
  (void)c->DidChange(d.uri, int64_t(d.sent), {{lsp::Range{ch.Start, ch.End}, std::move(ch.Text)}});
  scheduleInlays(d);
}

void App::lspSyncAll() {
  for (size_t i = 0; i < docs.size(); i++) {
    Doc& d = *docs[i];
    if (!d.buf) continue;
    if (d.opened) {
      // The common case, every frame for every tab: one version comparison.
      const uint64_t v = d.buf->Version();
      if (v == d.sent || v == d.same) continue;
    } else if (lsps.empty()) {
      continue;
    }
    lspSync(d);
  }
}

void App::lspClose(Doc& d) {
  if (!d.opened) return;
  if (auto c = lspFor(d)) (void)c->DidClose(d.uri);
  d.opened = false;
}

void App::didSave(Doc& d) {
  if (auto c = lspFor(d); c && d.opened) (void)c->DidSave(d.uri, "");
}

std::shared_ptr<Doc> App::findDocByURI(std::string_view uri) {
  const std::string path = lsp::URIToPath(uri);
  if (path.empty()) return nullptr;
  const std::string key = samePathKey(path);
  for (const auto& d : docs)
    if (samePathKey(d->path) == key) return d;
  return nullptr;
}

int severityOf(int64_t severity) {
  switch (severity) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return 0;
  }
}

void App::applyDiagnostics(const std::string& uri, int64_t version, const std::vector<lsp::Diagnostic>& list) {
  Logf("diag: 推送 uri=%s ver=%d n=%d", uri, version, int64_t(list.size()));
  auto d = findDocByURI(uri);
  if (!d) {
    Logf("diag: 丢弃——没有打开 uri=%s 的文档", uri);
    return;
  }
  const editor::Snapshot cur = d->buf->Snapshot();
  rope::Text text;
  uint64_t ver = 0;
  if (version == 0 || uint64_t(version) == cur.Version()) {
    text = cur.Text();
    ver = cur.Version();
    Logf("diag: 用当前缓冲 ver=%d", ver);
  } else if (uint64_t(version) == d->prev.Version()) {
    text = d->prev.Text();
    ver = d->prev.Version();
    Logf("diag: 用快照 ver=%d", ver);
  } else {
    Logf("diag: 丢弃过期 ver=%d buf=%d prev=%d", version, cur.Version(), d->prev.Version());
    return;
  }
  d->diags = list;
  const lsp::lineIndex at(text);
  std::vector<editor::Diagnostic> marks;
  std::vector<Problem> rows;
  marks.reserve(list.size());
  rows.reserve(list.size());
  for (const lsp::Diagnostic& g : list) {
    const int sev = severityOf(g.Severity);
    marks.push_back({at.Offset(g.Range.Start), at.Offset(g.Range.End), editor::Severity(sev), g.Message, g.Source});
    rows.push_back({d->path, g.Range.Start.Line + 1, g.Range.Start.Character + 1, g.Message, sev, ""});
  }
  d->problems = std::move(rows);
  // Empty ranges widened by one byte so that they can be seen, on the current text.
  const int64_t len = cur.Len();
  for (editor::Diagnostic& m : marks) {
    if (m.Start < m.End) continue;
    if (m.Start <= len && cur.Pos(m.Start).Col > 0)
      m = {m.Start - 1, m.Start, m.Severity, std::move(m.Message), std::move(m.Source)};
    else if (m.Start < len)
      m.End = m.Start + 1;
  }
  const int64_t n = int64_t(marks.size());
  d->st.SetDiagnostics(ver, std::move(marks));
  const int64_t held = int64_t(d->st.Diagnostics().size());
  Logf("diag: 已设置 %d 条诊断 ver=%d（编辑器现有 %d 条，doc=%s，docs=%d）", n, ver, held, sys::BaseName(d->path),
       int64_t(docs.size()));
  std::weak_ptr<Doc> w = d;
  after(kRecount, [w, held] {
    auto d = w.lock();
    if (!d) return;
    if (const int64_t now = int64_t(d->st.Diagnostics().size()); now != held)
      Logf("diag: 2 秒后诊断从 %d 变为 %d（被清或覆盖！）", held, now);
  });
  scheduleInlays(*d);
}

}  // namespace kestrava::app
