// Watching open documents' files: a change made outside the workbench reloads an unmodified
// document with a note, asks first when the document has edits, and a deletion is reported.
// The workbench's own writes are told apart by the stamp every write records.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/app.h"
#include "app/shell/doc_file.h"
#include "base/log.h"
#include "sys/fd.h"
#include "sys/file_watch.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

int64_t nanos(const struct timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

std::shared_ptr<Doc> sharedOf(const std::vector<std::shared_ptr<Doc>>& docs, const Doc& d) {
  for (const auto& o : docs)
    if (o.get() == &d) return o;
  return nullptr;
}

struct fileBytes {
  std::string bytes;
  bool truncated = false;
};

// At most the document limit of a regular file, cut at a whole character as the loader cuts.
Result<fileBytes> readForReload(const std::string& path, int64_t size) {
  // O_NONBLOCK: a FIFO put in the file's place must not hang the UI thread.
  sys::Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return Fail(sys::SysError(path, errno));
  struct stat st{};
  if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(path + ": not a regular file");
  fileBytes out;
  std::string& b = out.bytes;
  // One byte more than the file had: a file that grew meanwhile is read on, up to the limit.
  b.resize(size_t(std::clamp<int64_t>(size, 0, kDocLimit)) + 1);
  size_t got = 0;
  for (;;) {
    if (got == b.size()) {
      if (int64_t(got) > kDocLimit) break;
      b.resize(size_t(std::min<int64_t>(kDocLimit + 1, int64_t(got) * 2)));
    }
    const ssize_t n = pread(fd.Get(), b.data() + got, b.size() - got, off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(sys::SysError(path, errno));
    if (n == 0) break;
    got += size_t(n);
  }
  b.resize(got);
  if (int64_t(got) > kDocLimit) {
    out.truncated = true;
    b.resize(files::completeLength(std::string_view(b).substr(0, size_t(kDocLimit))));
  }
  return out;
}

std::string textWith(const editor::Snapshot& s, const editor::lineEnds& ends) {
  std::string out;
  out.reserve(size_t(s.Len() + ends.crlf));
  editor::writeText(s.Text(), ends, [&](std::string_view part) {
    out.append(part);
    return rope::WriteResult{.n = int64_t(part.size())};
  });
  return out;
}

// Whether the text written with those breaks in the encoding gives exactly bytes. UTF-8 is
// compared piece by piece as it is written, without a copy of the whole text.
bool writesTo(const editor::Snapshot& s, const editor::lineEnds& ends, files::fileEncoding enc, std::string_view bytes) {
  if (enc != files::fileEncoding::UTF8) {
    auto encoded = files::encodeFile(textWith(s, ends), enc);
    return encoded && *encoded == bytes;
  }
  size_t at = 0;
  const auto r = editor::writeText(s.Text(), ends, [&](std::string_view part) {
    if (!bytes.substr(at).starts_with(part)) return rope::WriteResult{};  // stops the walk
    at += part.size();
    return rope::WriteResult{.n = int64_t(part.size())};
  });
  return r.err && at == bytes.size();
}

// Whether the file holds what the document holds: the bytes a save would write now (every
// break in the dominant form, in the document's encoding), or, for a file of mixed breaks
// not yet saved, the text with each break as it was loaded.
bool sameAsDoc(const Doc& d, std::string_view bytes) {
  const editor::Snapshot snap = d.buf->Snapshot();
  const editor::lineEnds& own = snap.Ends();
  const int64_t lf = own.size() - own.crlf - own.cr;
  const bool mixed = (lf > 0) + (own.crlf > 0) + (own.cr > 0) > 1;
  if (writesTo(snap, mixed ? own.convert(editor::endCode(own.dominant())) : own, d.enc, bytes)) return true;
  return mixed && writesTo(snap, own, d.enc, bytes);
}

}  // namespace

void docWatch::stamp(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) take(st);
}

void docWatch::take(const struct stat& st) {
  at = nanos(st.st_mtim);
  size = int64_t(st.st_size);
  ino = uint64_t(st.st_ino);
  dev = uint64_t(st.st_dev);
}

bool docWatch::unchanged(const struct stat& st) const {
  return at == nanos(st.st_mtim) && size == int64_t(st.st_size) && ino == uint64_t(st.st_ino) &&
         dev == uint64_t(st.st_dev);
}

void App::startWatch(Doc& d) {
  if (d.watch || !win || d.path.empty() || !editedAsText(d.kind)) return;
  auto self = sharedOf(docs, d);
  if (!self) return;
  // The callback runs on the watcher's thread: it only posts, and holds nothing that may go
  // before it (the window and the document are weak).
  auto cb = [this, wnd = std::weak_ptr<MainWindow>(win), doc = std::weak_ptr<Doc>(self)](const sys::WatchBatch&) {
    if (auto w = wnd.lock())
      w->post([this, doc] {
        if (auto d = doc.lock(); d && d->watch) onDiskChange(*d);
      });
  };
  auto watcher = sys::FileWatcher::Shared();
  auto h = watcher ? (*watcher)->Watch(d.path, std::move(cb)) : Result<uint64_t>(std::unexpected(watcher.error()));
  if (!h) {
    Logf("监听 %s 失败: %v", d.path, h.error());
    return;
  }
  d.watch.emplace();
  d.watch->w = *h;
  d.watch->stamp(d.path);
}

void App::stopWatch(Doc& d) {
  if (!d.watch) return;
  if (auto watcher = sys::FileWatcher::Shared()) (*watcher)->Stop(d.watch->w);
  d.watch.reset();
}

void App::notifySaved(Doc& d) {
  if (d.watch) d.watch->stamp(d.path);
}

void App::onDiskChange(Doc& d) {
  diskChecks++;
  if (find(d.path).get() != &d) return stopWatch(d);
  const std::string base = sys::BaseName(d.path);
  struct stat st{};
  if (::stat(d.path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      appendOut("文件已从磁盘删除：" + base);
      // The subscription stays: a file that comes back at the path is compared again.
      if (d.watch) d.watch->forget();
    }
    return;
  }
  if (d.watch && d.watch->unchanged(st)) return;
  auto read = readForReload(d.path, int64_t(st.st_size));
  if (!read) return;
  if (sameAsDoc(d, read->bytes)) {
    if (d.watch) d.watch->take(st);
    return;
  }
  files::decoded dec = files::decodeFile(std::move(read->bytes));
  diskText t{.text = std::move(dec.text), .enc = dec.enc, .size = int64_t(st.st_size), .truncated = read->truncated};
  if (d.buf->Modified()) return askConflict(d, std::move(t));
  reloadDoc(d, t);
  if (d.watch) d.watch->take(st);
  Logf("reload %s after external change", d.path);
  appendOut("文件已在编辑器外更改，已重新加载：" + base);
}

void App::reloadDoc(Doc& d, const diskText& t) {
  d.buf->Reset(t.text);
  d.enc = t.enc;
  d.size = t.size;
  d.truncated = t.truncated;
  d.st.ReadOnly = t.truncated;  // as the loader: a cut file is never saved shorter
  d.st.SetDiagnostics(d.buf->Version(), {});
  d.problems.clear();
}

void App::askConflict(Doc& d, diskText t) {
  if (!win) return;
  std::weak_ptr<Doc> w = sharedOf(docs, d);
  kit::qt::MessageBoxOptions o;
  o.kind = kit::qt::MessageKind::Warning;
  o.title = "文件已在编辑器外更改";
  o.message = sys::BaseName(d.path) + " 在编辑器外被修改，而你有未保存的改动。";
  o.detail = "重新加载会丢弃你在编辑器里的修改。";
  o.buttons = {"重新加载", "保留我的改动"};
  o.defaultIndex = 1;
  o.cancelIndex = 1;
  // The text read now is the one a reload takes, even if the file changes again meanwhile.
  auto text = std::make_shared<const diskText>(std::move(t));
  Go([this, w, o = std::move(o), text] {
    const Result<int> r = win->ask(o);
    if (!r || *r != 0) return;
    post([this, w, text] {
      auto d = w.lock();
      if (!d || find(d->path) != d) return;
      reloadDoc(*d, *text);
      if (d->watch) d->watch->stamp(d->path);
    });
  });
}

}  // namespace kestrava::app
