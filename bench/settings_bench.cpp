// The settings and recent files against the plain work they wrap: loadSettings beside a bare
// nlohmann parse of the same bytes, saveSettings beside a bare write and fsync, loadRecent
// beside reading the file and one stat per entry. The key store is in memory, so the figures
// are the file work alone.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "settings/recent.h"
#include "settings/settings_file.h"
#include "settings/settings_json.h"
#include "sys/files.h"
#include "sys/testing.h"

namespace {

namespace ks = kestrava::settings;
using kestrava::sys::testing::ReadAll;
using kestrava::sys::testing::TempDir;

// One configuration folder for the whole run.
struct Env {
  TempDir dir;
  std::shared_ptr<kestrava::sys::testing::MemorySecretStore> store =
      std::make_shared<kestrava::sys::testing::MemorySecretStore>();
  std::string settingsText;

  Env() {
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    ks::SetKeyStore(store);
    ks::settings s = ks::defaultSettings();
    ks::setLangOverride(s, "go", false, "gopls", "-remote=auto");
    ks::setLangOverride(s, "typescript", true, "", "");
    ks::setLangOverride(s, "php", false, "phpactor", "language-server");
    ks::setLangOverride(s, "python", false, "", "--stdio --verbose");
    ks::setLangOverride(s, "rust", false, "/opt/rust-analyzer/bin/rust-analyzer", "");
    ks::saveSettings(s);
    settingsText = ReadAll(ks::settingsPath());
    for (int i = 0; i < 10; ++i) {
      std::string f = dir / ("workspace-" + std::to_string(i));
      std::filesystem::create_directories(f);
      ks::addRecent(f);
    }
  }
};

Env& env() {
  static Env e;
  return e;
}

void BM_LoadSettings(benchmark::State& state) {
  env();
  for (auto _ : state) benchmark::DoNotOptimize(ks::loadSettings());
}

void BM_PlainParse(benchmark::State& state) {
  const std::string& text = env().settingsText;
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
}

void BM_SaveSettings(benchmark::State& state) {
  env();
  ks::settings s = ks::loadSettings();
  for (auto _ : state) ks::saveSettings(s);
}

void BM_PlainWriteFsync(benchmark::State& state) {
  const std::string& text = env().settingsText;
  std::string path = env().dir / "plain.json";
  for (auto _ : state) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    benchmark::DoNotOptimize(write(fd, text.data(), text.size()));
    fsync(fd);
    close(fd);
  }
}

void BM_LoadRecent(benchmark::State& state) {
  env();
  for (auto _ : state) benchmark::DoNotOptimize(ks::loadRecent());
}

void BM_ReadAndStat10(benchmark::State& state) {
  env();
  std::string path = ks::recentPath();
  std::vector<std::string> folders;
  for (const auto& it : ks::loadRecent()) folders.push_back(it.Path);
  for (auto _ : state) {
    benchmark::DoNotOptimize(kestrava::sys::ReadFile(path));
    for (const auto& f : folders) {
      struct stat st;
      benchmark::DoNotOptimize(stat(f.c_str(), &st));
    }
  }
}

BENCHMARK(BM_LoadSettings);
BENCHMARK(BM_PlainParse);
BENCHMARK(BM_SaveSettings);
BENCHMARK(BM_PlainWriteFsync);
BENCHMARK(BM_LoadRecent);
BENCHMARK(BM_ReadAndStat10);

}  // namespace

BENCHMARK_MAIN();
