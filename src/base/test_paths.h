#pragma once
// Where tests and benchmarks find their data. ctest gives each test these folders in its
// environment rather than compiling absolute paths in: compile commands then hold no path
// of the checkout, and another clone's build reuses the compiler cache. A program started by
// hand (a benchmark) finds the checkout above its own executable.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

namespace kestrava::testpaths {

// The nearest folder above the running program that holds `marker`.
inline std::string FolderAboveProgram(const char* marker) {
  std::error_code ec;
  auto dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  for (; !ec && !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / marker)) return dir.string();
  }
  return {};
}

inline std::string Folder(const char* name) {
  if (const char* v = std::getenv(name); v && *v) return v;
  const std::string n = name;
  const std::string root = FolderAboveProgram("src/base/test_paths.h");
  const std::string build = FolderAboveProgram("CMakeCache.txt");
  if (n == "KESTRAVA_SOURCE_DIR" && !root.empty()) return root;
  if (n == "KESTRAVA_DATA" && !root.empty()) return root + "/../shared/data";
  if (n == "KESTRAVA_GOCACHE" && !build.empty()) return build + "/gocache";
  if (n == "KESTRAVA_BUILD_DIR" && !build.empty()) return build;
  std::fprintf(stderr, "%s is not set: run this test through ctest\n", name);
  std::abort();
}

// `path` as a C string that lives as long as the program.
inline const char* Kept(std::string path) {
  static std::mutex mutex;
  static std::set<std::string> kept;
  std::lock_guard lock(mutex);
  return kept.insert(std::move(path)).first->c_str();
}

// A path below the checkout or the build folder: only the relative part is compiled in
// (cmake/kestrava.cmake's kestrava_path and kestrava_program_path).
inline const char* InSource(const char* relative) {
  return Kept(Folder("KESTRAVA_SOURCE_DIR") + "/" + relative);
}
inline const char* InBuild(const char* relative) {
  return Kept(Folder("KESTRAVA_BUILD_DIR") + "/" + relative);
}

}  // namespace kestrava::testpaths

#define KESTRAVA_TESTDATA ::kestrava::testpaths::Folder("KESTRAVA_TESTDATA")
#define KESTRAVA_SOURCE_DIR ::kestrava::testpaths::Folder("KESTRAVA_SOURCE_DIR")
#define KESTRAVA_GOCACHE ::kestrava::testpaths::Folder("KESTRAVA_GOCACHE")
#define KESTRAVA_DATA ::kestrava::testpaths::Folder("KESTRAVA_DATA")
