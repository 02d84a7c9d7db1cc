#pragma once
// Scratch folders and peer programs for the files tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace kestrava::files::testing {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with the object.
class scratchDir {
 public:
  scratchDir() {
    std::string tmpl = (fs::temp_directory_path() / "kestrava-files-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
  }
  ~scratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  scratchDir(const scratchDir&) = delete;
  scratchDir& operator=(const scratchDir&) = delete;

  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

  // Writes a file below the folder, making the folders above it.
  void write(const std::string& rel, const std::string& content = "x") const {
    fs::path p = path_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  void mkdir(const std::string& rel) const { fs::create_directories(path_ / rel); }

 private:
  fs::path path_;
};

// Runs a shell command and returns what it printed on standard output.
inline std::string runOutput(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  int st = pclose(f);
  if (status) *status = st;
  return out;
}

inline bool havePeer(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kestrava::files::testing
