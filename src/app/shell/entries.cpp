// The project tree's cache of folder listings.
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

#include "app/app.h"
#include "sys/path.h"

namespace kestrava::app {
namespace {

// Only ASCII capitals change, so the bytes of a UTF-8 name pass through untouched and the order
// does not depend on the locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::vector<dirEntry> readFolder(const std::string& folder) {
  std::vector<dirEntry> out;
  DIR* d = opendir(folder.c_str());
  // A folder that cannot be opened yields an empty list, which entries() then caches like a truly
  // empty one.
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    bool dir = e->d_type == DT_DIR;
    // stat follows links, so a link to a folder counts as a folder, while a dangling one is listed
    // as a file.
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st{};
      dir = stat(sys::JoinPath(folder, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    out.push_back({std::string(name), dir});
  }
  closedir(d);
  return out;
}

}  // namespace

const std::vector<dirEntry>& App::entries(const std::string& folder) {
  if (auto it = dirs.find(folder); it != dirs.end()) return it->second;
  std::vector<dirEntry> list = readFolder(folder);
  std::vector<std::pair<std::string, size_t>> keys;  // lower-cased once, not per comparison
  keys.reserve(list.size());
  for (size_t i = 0; i < list.size(); i++) keys.emplace_back(lower(list[i].name), i);
  // Folders come first, then names without regard to ASCII case: Docs, src, a.txt. The comparison
  // reads list through the stored indexes, so its elements are moved out only after sorting.
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (list[a.second].dir != list[b.second].dir) return list[a.second].dir;
    return a.first < b.first;
  });
  std::vector<dirEntry> sorted;
  sorted.reserve(list.size());
  for (const auto& k : keys) sorted.push_back(std::move(list[k.second]));
  return dirs[folder] = std::move(sorted);
}

}  // namespace kestrava::app
