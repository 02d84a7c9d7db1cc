#pragma once
// The benchmarks' shared Go corpus: Go files of the installed toolchain concatenated in a
// fixed order to 32 MiB (a synthetic file of the same size without a toolchain), and its
// first 1,000,000 lines. Each is built once per process.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrava::bench {

inline constexpr int64_t mib = 1 << 20;

// Go files of the installed toolchain, concatenated in a fixed order until `size` bytes.
inline std::string goCorpus(int64_t size) {
  std::vector<std::filesystem::path> files;
  for (const char* root : {"/usr/lib/go-1.19/src", "/usr/share/go-1.19/src", "/usr/lib/go/src"}) {
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) continue;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec) && it->path().extension() == ".go") files.push_back(it->path());
    }
    if (!files.empty()) break;
  }
  std::sort(files.begin(), files.end());
  std::string out;
  out.reserve(static_cast<size_t>(size));
  while (static_cast<int64_t>(out.size()) < size && !files.empty()) {
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      out += ss.str();
      if (static_cast<int64_t>(out.size()) >= size) break;
    }
  }
  if (out.empty()) {
    // No Go toolchain: a synthetic file of the same size.
    while (static_cast<int64_t>(out.size()) < size) out += "\tx := fmt.Sprintf(\"%d\", n) // count\n";
  }
  out.resize(static_cast<size_t>(size));
  return out;
}

inline const std::string& corpus32() {
  static const std::string text = goCorpus(32 * mib);
  return text;
}

// The first n lines of the corpus (repeated when it is shorter).
inline const std::string& lines1M() {
  static const std::string text = [] {
    const std::string& c = corpus32();
    std::string out;
    int64_t lines = 0;
    while (lines < 1000000) {
      size_t start = 0;
      for (size_t nl; lines < 1000000 && (nl = c.find('\n', start)) != std::string::npos; start = nl + 1) {
        out.append(c, start, nl + 1 - start);
        ++lines;
      }
    }
    return out;
  }();
  return text;
}

}  // namespace kestrava::bench
