#pragma once
// One visible row of the project tree, as a pass flattens the open folders. The row's
// path is its folder's path and its entry's name; it is built only for the rows in view.
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrava::app {

struct dirEntry;

struct treeLine {
  uint32_t folder = 0;              // index into the pass's folder paths
  const dirEntry* entry = nullptr;  // in the listing cache, valid for the pass
  int depth = 0;
  bool* cell = nullptr;  // a folder's open cell; null for a file
};

// Tool folders and build outputs never show in the tree (names compared exactly).
inline bool hiddenTreeFolder(std::string_view n) {
  return n == ".git" || n == ".idea" || n == ".kestrava" || n == "node_modules";
}
inline bool hiddenTreeFile(std::string_view n) {
  return n.starts_with("__debug_bin") || n.ends_with(".exe") || n.ends_with(".test");
}

// folder joined with name, as the path joining would give it for a cleaned folder and a
// plain name.
inline std::string childPath(const std::string& folder, const std::string& name) {
  std::string p;
  p.reserve(folder.size() + 1 + name.size());
  p.append(folder);
  if (folder != "/") p.push_back('/');
  p.append(name);
  return p;
}

}  // namespace kestrava::app
