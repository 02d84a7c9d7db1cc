// Find references and rename symbol through the active document's server, and the
// application of workspace edits as unsaved buffer edits. A rename's edits land only on
// the text they were computed for: a document typed into meanwhile is left alone.
#include "app/lang/rename.h"

#include <algorithm>
#include <cstring>

#include "app/app.h"
#include "app/files/new_entry.h"
#include "app/shell/paths.h"
#include "app/views/dialog.h"
#include "base/format.h"
#include "base/log.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "i18n/catalog.h"
#include "look/ui_scale.h"
#include "lsp/client.h"
#include "lsp/diff_change.h"
#include "lsp/uri.h"
#include "sys/files.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;
using i18n::T;

constexpr Duration kRequestDeadline = 10s;
constexpr size_t kPreviewRunes = 140;

// Whether the document holds the text its server had at version: the buffer is at that
// version, or the server's newest version is that one and the buffer has only come back
// to its text since (edits that cancel out are not sent).
bool holdsVersion(const Doc& d, int64_t version) {
  const uint64_t now = d.buf->Version();
  return int64_t(now) == version || (version == int64_t(d.sent) && now == d.same);
}

std::string joined(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& s : list) out.append(out.empty() ? "" : ", ").append(s);
  return out;
}

lsp::Position caretPosition(Doc& d) { return lsp::PositionAt(d.buf->Snapshot().Text(), d.st.Selection().Head); }

// The edits on the document's buffer as one undo step; false when it could not take them
// (a viewer, a read-only document, overlapping ranges).
bool editDoc(App& a, Doc& d, const std::vector<lsp::TextEdit>& edits) {
  if (!d.buf || d.st.ReadOnly) return false;
  const uint64_t before = d.buf->Version();
  a.applyEdits(d, edits);
  return d.buf->Version() != before;
}

void renameBody(App& a, kit::Frame& f) {
  f.key("renSym").element([&](kit::Element box) {
    // Focused in the first pass that builds it, each time the dialog opens.
    bool& built = box.state<bool>();
    kit::TextFieldOptions opts;
    opts.focus = !built;
    auto field = f.key("renSymField")
                     .textField(a.ren.to, opts)
                     .fillWidth()
                     .fontSize(look::uiText(13))
                     .padding(5, 8)
                     .radius(6)
                     .border(1, a.th.border)
                     .background(a.th.background)
                     .accessibleName(T("dialog.renameSymbol"));
    built = true;
    if (field.submitted()) a.confirmRename();
  }).fillWidth();
}

}  // namespace

const std::vector<std::string_view>* lineCache::lines(const std::string& path) {
  auto [it, fresh] = files_.try_emplace(path);
  file& f = it->second;
  if (fresh) {
    std::optional<std::string> text;
    if (auto o = open_.find(samePathKey(path)); o != open_.end())
      text = o->second.String();
    else if (auto disk = sys::ReadFile(path))
      text = std::move(*disk);
    if (text) {
      f.text = std::move(*text);
      f.ok = true;
      const char* p = f.text.data();
      const char* end = p + f.text.size();
      for (;;) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        f.lines.emplace_back(p, size_t((nl ? nl : end) - p));
        if (!nl) break;
        p = nl + 1;
      }
    }
  }
  return f.ok ? &f.lines : nullptr;
}

std::string previewOf(std::string_view line) {
  line = trimSpace(line);
  std::string out;
  out.reserve(std::min(line.size(), kPreviewRunes * 4) + 3);
  size_t runes = 0, i = 0;
  for (; i < line.size() && runes < kPreviewRunes; runes++) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (b < 0x80) {
      out.push_back(char(b));
      i++;
      continue;
    }
    const utf8::Decoded d = utf8::DecodeRune(line, i);
    if (d.rune == utf8::RuneError && d.size == 1)
      out.append("\xEF\xBF\xBD");
    else
      out.append(line.substr(i, size_t(d.size)));
    i += size_t(d.size);
  }
  if (i < line.size()) out.append("…");
  return out;
}

std::string linePreview(lineCache& cache, const std::string& path, int64_t line) {
  const std::vector<std::string_view>* lines = cache.lines(path);
  if (!lines || line < 1 || line > int64_t(lines->size())) return {};
  return previewOf((*lines)[size_t(line - 1)]);
}

std::string refLabel(std::string_view root, const std::string& path) {
  if (root.empty() || !within(root, path)) return path;
  const std::string r = sys::CleanPath(root), p = sys::CleanPath(path);
  if (p == r) return path;
  return p.substr(r == "/" ? 1 : r.size() + 1);
}

std::vector<paletteItem> referenceRows(const std::vector<lsp::Location>& locs, std::string_view root,
                                       openSnapshots open) {
  // References cluster in few files: each URI's path and label are worked out once.
  struct refFile {
    std::string path, label;
  };
  std::map<std::string, refFile, std::less<>> files;
  lineCache cache(std::move(open));
  std::vector<paletteItem> rows;
  rows.reserve(locs.size());
  for (const lsp::Location& l : locs) {
    auto f = files.find(l.URI);
    if (f == files.end()) {
      std::string path = lsp::URIToPath(l.URI);
      std::string label = path.empty() ? std::string() : refLabel(root, path);
      f = files.emplace(l.URI, refFile{std::move(path), std::move(label)}).first;
    }
    if (f->second.path.empty()) continue;
    paletteItem& it = rows.emplace_back();
    it.Kind = 1;
    it.Line = l.Range.Start.Line + 1;
    it.Path = f->second.path;
    it.Label = f->second.label;
    it.Text = linePreview(cache, it.Path, it.Line);
  }
  return rows;
}

workspaceEdits editsOf(const lsp::WorkspaceEdit& w) {
  workspaceEdits out;
  for (const auto& [uri, list] : w.Changes) out[uri].edits = list;
  for (const lsp::TextDocumentEdit& dc : w.DocumentChanges) {
    fileEdits& f = out[dc.URI];
    f.edits.insert(f.edits.end(), dc.Edits.begin(), dc.Edits.end());
    if (dc.Version) f.version = *dc.Version;
  }
  std::erase_if(out, [](const auto& e) { return e.second.edits.empty(); });
  return out;
}

void App::FindReferences() {
  Doc* d = doc();
  auto c = d && d->buf ? lspFor(*d) : nullptr;
  if (!c) return alert(std::string(T("menu.edit.references")), std::string(T("lsp.noLang")));
  // Every document in step first, so that each text taken is the one the answer is for.
  lspSyncAll();
  openSnapshots open;
  for (const auto& o : docs)
    if (o->buf) open.try_emplace(samePathKey(o->path), o->buf->Snapshot());
  Go([this, c, uri = d->uri, pos = caretPosition(*d), root = root, open = std::move(open)]() mutable {
    auto locs = c->References(lsp::Context::WithTimeout(kRequestDeadline), uri, pos, true);
    if (!locs) return alert("查找引用失败", locs.error().Text());
    post([this, rows = referenceRows(*locs, root, std::move(open))]() mutable {
      pal = paletteState{};
      pal.open = true;
      pal.refs = true;
      pal.refsAll = rows;
      pal.items = std::move(rows);
    });
  });
}

void App::RenameSymbol() {
  Doc* d = doc();
  auto c = d && d->buf ? lspFor(*d) : nullptr;
  if (!c) return alert(std::string(T("menu.edit.rename")), std::string(T("lsp.noLang")));
  const auto [a, b] = wordBounds(*d, d->st.Selection().Head);
  if (a == b) return alert("重命名", "光标处没有可重命名的符号");
  const std::string word = d->buf->Slice(a, b);
  ren = {.open = true, .openDlg = true, .from = word, .to = word, .uri = d->uri, .pos = caretPosition(*d),
         .path = d->path};
  refresh();
}

void App::renameDialog(kit::Frame& f) {
  if (!ren.open) return;
  auto close = [this] { ren.open = false; };
  dialogSpec d;
  d.title = T("dialog.renameSymbol");
  d.subtitle = Sprintf(T("rename.current"), ren.from);
  d.width = 460;
  d.body = [&] { renameBody(*this, f); };
  d.buttons = {{.label = std::string(T("dialog.ok")), .primary = true, .disabled = false,
                .click = [this] { confirmRename(); }},
               {.label = std::string(T("dialog.cancel")), .primary = false, .disabled = false, .click = close}};
  d.onClose = close;
  showDialog(f, ren.open, ren.openDlg, d);
  if (!ren.open) focusEditorSoon();
}

void App::confirmRename() {
  const std::string to(trimSpace(ren.to));
  ren.open = false;
  refresh();
  if (to.empty() || to == ren.from) return;
  auto d = find(ren.path);
  auto c = d && d->buf ? lspFor(*d) : nullptr;
  if (!c) return;
  lspSync(*d);
  Go([this, c, uri = ren.uri, pos = ren.pos, to, key = samePathKey(d->path), version = int64_t(d->buf->Version())] {
    auto w = c->Rename(lsp::Context::WithTimeout(kRequestDeadline), uri, pos, to);
    if (!w) return alert("重命名失败", w.error().Text());
    workspaceEdits edits = editsOf(*w);
    // The renamed document's own edits were computed on the text of the noted version.
    for (auto& [u, f] : edits)
      if (!f.version && samePathKey(lsp::URIToPath(u)) == key) f.version = version;
    post([this, edits = std::move(edits)] {
      const editOutcome out = applyWorkspaceEdits(edits);
      if (!out.stale.empty()) alert("重命名失败", Sprintf("文档在重命名期间被修改：%s", joined(out.stale)));
    });
  });
}

editOutcome App::applyWorkspaceEdits(const workspaceEdits& edits) {
  struct fileJob {
    std::string path;
    const fileEdits* f;
  };
  editOutcome out;
  std::vector<fileJob> jobs;
  for (const auto& [uri, f] : edits) {
    if (f.edits.empty()) continue;
    std::string path = lsp::URIToPath(uri);
    if (path.empty()) {
      out.failed.push_back(uri);
      continue;
    }
    jobs.push_back({std::move(path), &f});
  }
  // In path order, so the tab left active is the last path's.
  std::stable_sort(jobs.begin(), jobs.end(), [](const fileJob& a, const fileJob& b) { return a.path < b.path; });
  // The open documents by path identity, found once for all files (the first one wins, as in find).
  std::map<std::string, std::shared_ptr<Doc>> open;
  for (const auto& d : docs) open.try_emplace(samePathKey(d->path), d);
  for (const fileJob& j : jobs) {
    std::shared_ptr<Doc> d;
    if (auto it = open.find(samePathKey(j.path)); it != open.end()) {
      d = it->second;
      if (d->buf && j.f->version && !holdsVersion(*d, *j.f->version)) {
        out.stale.push_back(j.path);
        continue;
      }
      active = d->path;
    } else if (auto r = loadDoc(j.path)) {
      d = *r;
    }
    if (!d || !editDoc(*this, *d, j.f->edits)) {
      out.failed.push_back(j.path);
      continue;
    }
    out.updated++;
  }
  syncTitle();
  saveSession();
  Logf("rename: %d 个文件已更新", out.updated);
  return out;
}

}  // namespace kestrava::app
