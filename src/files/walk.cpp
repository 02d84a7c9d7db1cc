/*
 * Lists the files below a folder by descending through open directory descriptors. Each folder is
 * read and sorted in full, then its entries are visited in turn, going down into subfolders and
 * appending files to one result. All levels share one relative path, extended for an entry and cut
 * back after it. A false return, from a full list or a stop request, passes up through the levels
 * and ends the walk with what it has.
 */
#include "files/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace kestrava::files {

bool skippedFolder(std::string_view name) {
  static constexpr std::array<std::string_view, 10> names = {
      ".git", ".idea", ".kestrava", "node_modules", "vendor", "dist", "build", "out", "target", ".next"};
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool skippedFile(std::string_view name) {
  return name.starts_with("__debug_bin") || name.ends_with(".exe") || name.ends_with(".test");
}

namespace {

enum class entryType { File, Folder, Other };

struct entry {
  std::string name;
  unsigned char type;  // d_type
};

// What an entry is, following a link only to learn whether it leads to a regular file.
entryType typeOf(int dirFd, const entry& e) {
  switch (e.type) {
    case DT_REG: return entryType::File;
    case DT_DIR: return entryType::Folder;
    case DT_LNK: {
      struct stat st;
      // Flags of 0 make fstatat follow the link, so a link to a folder comes out as Other and is
      // not entered.
      if (fstatat(dirFd, e.name.c_str(), &st, 0) != 0) return entryType::Other;
      return S_ISREG(st.st_mode) ? entryType::File : entryType::Other;
    }
    // Some file systems leave d_type unset, so the entry itself is examined first and then, if it
    // is a link, its target.
    case DT_UNKNOWN: {
      struct stat st;
      if (fstatat(dirFd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return entryType::Other;
      if (S_ISREG(st.st_mode)) return entryType::File;
      if (S_ISDIR(st.st_mode)) return entryType::Folder;
      if (S_ISLNK(st.st_mode) && fstatat(dirFd, e.name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode))
        return entryType::File;
      return entryType::Other;
    }
    default: return entryType::Other;
  }
}

class walker {
 public:
  walker(const ignoreSet& rules, size_t limit, std::stop_token stop)
      : rules_(rules), limit_(limit), stop_(std::move(stop)) {}

  walkResult run(const std::string& root) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) folder(fd);
    return std::move(out_);
  }

 private:
  // Walks the open folder (taking its descriptor); rel_ is its path ("" for the root).
  // Returns false once the walk is to end.
  bool folder(int fd) {
    std::vector<entry> entries = list(fd);
    if (!entries.empty() && !visit(fd, entries)) {
      close(fd);
      return false;
    }
    close(fd);
    // A stop request is noticed when a folder is finished, not between the files of one folder.
    return !stop_.stop_requested();
  }

  bool visit(int fd, const std::vector<entry>& entries) {
    size_t base = rel_.size();
    for (const auto& e : entries) {
      entryType t = typeOf(fd, e);
      if (t == entryType::Other) continue;
      if (t == entryType::Folder && skippedFolder(e.name)) continue;
      if (t == entryType::File && skippedFile(e.name)) continue;
      if (base > 0) rel_ += '/';
      rel_ += e.name;
      bool more = t == entryType::Folder ? subfolder(fd, e.name) : file();
      // Back to this folder's path: with "src" the base is 3, and "src/a.go" is cut to "src"
      // before the next entry.
      rel_.resize(base);
      if (!more) return false;
    }
    return true;
  }

  bool subfolder(int fd, const std::string& name) {
    if (ignored(rules_, rel_, true)) return true;
    // O_NOFOLLOW makes the open fail if the entry was replaced by a link after its type was read.
    int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) return true;  // unreadable or vanished
    return folder(sub);
  }

  bool file() {
    if (ignored(rules_, rel_, false)) return true;
    out_.files.push_back(rel_);
    // Tested after the append: with a limit of 2, two files are a complete list, and a third is
    // kept and marks it truncated.
    if (out_.files.size() > limit_) {
      out_.truncated = true;
      return false;
    }
    return true;
  }

  static std::vector<entry> list(int fd) {
    std::vector<entry> out;
    // closedir also closes the descriptor it reads from, so a duplicate is used and fd stays open
    // for fstatat and openat.
    int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return out;
    DIR* d = fdopendir(dup);
    if (!d) {
      close(dup);
      return out;
    }
    while (dirent* de = readdir(d)) {
      std::string_view n = de->d_name;
      if (n == "." || n == "..") continue;
      out.push_back({std::string(n), de->d_type});
    }
    closedir(d);
    std::sort(out.begin(), out.end(), [](const entry& a, const entry& b) { return a.name < b.name; });
    return out;
  }

  const ignoreSet& rules_;
  size_t limit_;
  std::stop_token stop_;
  std::string rel_;
  walkResult out_;
};

}  // namespace

walkResult walkWorkspace(const std::string& root, const ignoreSet& rules, size_t limit,
                         std::stop_token stop) {
  return walker(rules, limit, std::move(stop)).run(root);
}

}  // namespace kestrava::files
