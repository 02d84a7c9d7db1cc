#pragma once
// A private configuration folder and a clock for the history tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "base/sha1.h"
#include "history/store.h"
#include "sys/testing.h"

namespace kestrava::history::testing {

namespace fs = std::filesystem;

// XDG_CONFIG_HOME in a fresh folder, and a store clock that ticks one second per reading.
class Store {
 public:
  Store() : env_("XDG_CONFIG_HOME", dir_.path()) {
    setHistoryClock([this] { return now += 1000; });
  }
  ~Store() {
    setHistoryClock({});
    setFileWriter({});
  }

  std::string cfg() const { return dir_ / "kestrava"; }
  const std::string& root() const { return dir_.path(); }

  std::atomic<int64_t> now{1'700'000'000'000};

 private:
  sys::testing::TempDir dir_;
  sys::testing::ScopedEnv env_;
};

// The names in a folder, sorted; none when it does not exist.
inline std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

inline std::vector<std::string> hashes(const std::vector<histEntry>& es) {
  std::vector<std::string> out;
  for (auto& e : es) out.push_back(e.Hash);
  return out;
}

// The store's promises for one document: the index parses and every entry's file is there
// with its recorded size and content hash.
inline ::testing::AssertionResult storeIsSound(const std::string& path) {
  std::string dir = historyDir(path);
  if (!fs::exists(dir + "/index.json")) return ::testing::AssertionSuccess();
  auto idx = readHistIndex(dir);
  if (!idx) return ::testing::AssertionFailure() << "index: " << idx.error().Text();
  for (auto& e : idx->Entries) {
    std::string bytes = sys::testing::ReadAll(dir + "/" + e.Hash + ".snap");
    if (!fs::exists(dir + "/" + e.Hash + ".snap")) return ::testing::AssertionFailure() << "missing " << e.Hash;
    if (int64_t(bytes.size()) != e.Size) return ::testing::AssertionFailure() << "size of " << e.Hash;
    if (base::Sha1Hex(bytes, 12) != e.Hash) return ::testing::AssertionFailure() << "content of " << e.Hash;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kestrava::history::testing
