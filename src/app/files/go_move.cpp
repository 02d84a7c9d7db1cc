// Go sources following a rename or move of a project-tree entry: the imports of a moved
// package, or the package clause of a file moved into another package.
#include <sys/stat.h>

#include "app/app.h"
#include "app/shell/doc_file.h"
#include "base/format.h"
#include "files/go_move.h"
#include "sys/files.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

struct backup {
  std::string path;
  std::string data;
};

// Puts the backups back, the last written first; err with every restore that failed.
Error restoreAll(const std::vector<backup>& backups, Error err, const goMoveWriter& write) {
  // A failed restore is folded into err and the loop goes on, so files written earlier still get
  // their old bytes back.
  for (auto b = backups.rbegin(); b != backups.rend(); ++b)
    if (auto r = write(b->path, b->data); !r) err = Errorf("%v；恢复 %s 失败: %v", err, b->path, r.error());
  return err;
}

// The keys are the paths the files have after the move, but the bytes are read from where they are
// now, so this has to run before the rename. Importers outside oldPath keep their own path as key.
goMovePlan packageMovePlan(const std::string& root, const std::string& module, const std::string& oldPath,
                           const std::string& newPath) {
  goMovePlan plan;
  const std::string from = files::importPathFor(root, module, oldPath);
  const std::string to = files::importPathFor(root, module, newPath);
  // A target outside the module has no import path, so such a move plans nothing.
  if (from.empty() || to.empty() || from == to) return plan;
  for (const std::string& f : files::goSourceFiles(root)) {
    auto bytes = sys::ReadFile(f);
    if (!bytes) continue;
    auto r = files::rewriteGoImports(*bytes, from, to);
    if (r && r->edits > 0) plan[files::remapPath(f, oldPath, newPath).path] = std::move(r->bytes);
  }
  return plan;
}

goMovePlan fileMovePlan(const std::string& oldPath, const std::string& newPath) {
  goMovePlan plan;
  // The name is that of the target folder's package: a.go moved next to a b.go of package bee
  // becomes package bee, even if the folder is called b.
  const std::string name = files::targetPackageName(sys::DirName(newPath));
  if (name.empty()) return plan;
  auto bytes = sys::ReadFile(oldPath);
  if (!bytes) return plan;
  auto r = files::rewritePackageDecl(*bytes, name);
  if (r && r->edits > 0) plan[newPath] = std::move(r->bytes);
  return plan;
}

}  // namespace

goMovePlan App::planGoMoveEdits(const std::string& oldPath, const std::string& newPath) {
  if (root.empty()) return {};
  auto gomod = sys::ReadFile(sys::JoinPath(root, "go.mod"));
  if (!gomod) return {};
  const std::string module = files::modulePath(*gomod);
  struct stat st{};
  if (module.empty() || ::stat(oldPath.c_str(), &st) != 0) return {};
  if (S_ISDIR(st.st_mode)) return packageMovePlan(root, module, oldPath, newPath);
  if (oldPath.ends_with(".go") && sys::DirName(oldPath) != sys::DirName(newPath)) return fileMovePlan(oldPath, newPath);
  return {};
}

Result<void> App::applyGoMoveEdits(const goMovePlan& plan, const goMoveWriter& writer) {
  const goMoveWriter write =
      writer ? writer : [](const std::string& p, std::string_view data) { return sys::WriteFileAtomic(p, data); };
  std::vector<backup> backups;
  backups.reserve(plan.size());
  for (const auto& [path, data] : plan) {
    auto old = sys::ReadFile(path);
    if (!old) return Fail(restoreAll(backups, old.error(), write));
    // The backup is stored before the write, so a write that fails has its own file restored too.
    // A file whose read fails gets no backup, as nothing was written to it.
    backups.push_back({path, std::move(*old)});
    if (auto w = write(path, data); !w) return Fail(restoreAll(backups, w.error(), write));
  }
  return Ok();
}

void App::syncGoMoveBuffers(const goMovePlan& plan) {
  // The inner loop walks a copy of docs, so a change to that list during a reload cannot
  // invalidate the iteration.
  for (const auto& [path, data] : plan)
    for (const auto& d : std::vector(docs)) {
      if (d->path != path || !editedAsText(d->kind) || d->buf->Modified()) continue;
      // Cut as the loader cuts a file beyond the document limit.
      const bool cut = int64_t(data.size()) > kDocLimit;
      std::string bytes = cut ? data.substr(0, files::completeLength(std::string_view(data).substr(0, size_t(kDocLimit))))
                              : data;
      files::decoded dec = files::decodeFile(std::move(bytes));
      // size is that of the whole file, even when text holds just the cut part.
      reloadDoc(*d, {.text = std::move(dec.text), .enc = dec.enc, .size = int64_t(data.size()), .truncated = cut});
      // Stamped after the reload, so the watch takes the file just written as unchanged.
      if (d->watch) d->watch->stamp(d->path);
    }
}

}  // namespace kestrava::app
