// Saving documents: the Save commands, the write of a document's file in its own encoding
// and line-ending style, and what follows a successful write.
#include "app/app.h"
#include "app/shell/doc_file.h"
#include "i18n/catalog.h"
#include "sys/files.h"

namespace kestrava::app {
namespace {

// The text as one string with every break in the form of code, for the encoders.
std::string flatText(const editor::Snapshot& s, char code) {
  const std::string_view brk = editor::ending(code);
  std::string out;
  out.reserve(size_t(s.Len() + (s.LineCount() - 1) * int64_t(brk.size() - 1)));
  s.Chunks(0, s.Len(), [&](std::string_view leaf) {
    for (size_t nl; (nl = leaf.find('\n')) != std::string_view::npos; leaf.remove_prefix(nl + 1)) {
      out.append(leaf.substr(0, nl));
      out.append(brk);
    }
    out.append(leaf);
    return true;
  });
  return out;
}

}  // namespace

void App::Save() {
  if (Doc* d = doc()) saveDoc(*d);
}

void App::SaveAll() {
  for (const auto& d : docs)
    if (d->buf && d->buf->Modified()) saveDoc(*d);
}

void App::saveDoc(Doc& d) {
  auto client = lspFor(d);
  if (client && d.opened && (set.OrganizeImports || set.FormatOnSave))
    return formatBeforeSave({.client = saveClientOf(std::move(client)),
                             .uri = d.uri,
                             .path = d.path,
                             .version = d.buf->Version(),
                             .options = docFormatOptions(&d),
                             .organizeImports = set.OrganizeImports,
                             .format = set.FormatOnSave});
  writeDoc(d);
}

void App::writeDoc(Doc& d) {
  if (auto r = writeDocFile(d); !r) return alert("保存失败", r.error().Text());
  snapshotAsync(d, "save", false);
  if (d.opened && lspFor(d)) didSave(d);
  post([this] { syncTitle(); });
  refreshGit();
}

Result<void> App::writeDocFile(Doc& d) {
  if (!d.buf || !editedAsText(d.kind)) return Fail(std::string(i18n::T("save.binary")));
  if (d.st.ReadOnly || d.truncated) return Fail(std::string(i18n::T("save.readonly")));
  // One snapshot: the UI thread holds no lock while the file is written.
  const editor::Snapshot snap = d.buf->Snapshot();
  const char code = editor::endCode(snap.Ends().dominant());
  Result<void> written = Ok();
  if (d.enc == files::fileEncoding::UTF8) {
    // Leaf by leaf: a large document is never copied flat.
    auto fill = [&](int fd) { return editor::writeFile(snap.Text(), code, fd).err; };
    written = sys::WriteFileAtomic(d.path, [&](int fd) { return saveFill ? saveFill(fd, fill) : fill(fd); });
  } else {
    auto bytes = files::encodeFile(flatText(snap, code), d.enc);
    written = bytes ? sys::WriteFileAtomic(d.path, *bytes) : Result<void>(Fail(bytes.error()));
  }
  if (!written) return written;
  d.buf->MarkSaved(snap);
  notifySaved(d);
  return Ok();
}

}  // namespace kestrava::app
