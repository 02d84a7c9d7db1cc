// UI text lookups: T on every drawn label, beside a plain std::unordered_map of the same keys.
// One lookup per iteration, cycling through all keys, so the time is per lookup.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "i18n/catalog.h"
#include "i18n/ui_strings.h"

namespace {

using kestrava::i18n::SetLang;
using kestrava::i18n::T;
using kestrava::i18n::UiStrings;

const std::vector<std::string>& hitKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    for (const auto& r : UiStrings()) k.emplace_back(r.key);
    return k;
  }();
  return keys;
}

const std::vector<std::string>& missKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    for (const auto& r : UiStrings()) k.push_back(std::string(r.key) + ".gone");
    return k;
  }();
  return keys;
}

const std::unordered_map<std::string, std::string>& peerMap() {
  static const std::unordered_map<std::string, std::string> m = [] {
    std::unordered_map<std::string, std::string> out;
    for (const auto& r : UiStrings()) out.emplace(r.key, r.en);
    return out;
  }();
  return m;
}

// What each benchmark looks up, and in which language.
enum class Case { Hit, Miss };

void runT(benchmark::State& state, Case c, const char* lang, bool flip) {
  const auto& keys = c == Case::Hit ? hitKeys() : missKeys();
  if (state.thread_index() == 0) SetLang(lang);
  std::size_t i = state.thread_index() * 37;
  int64_t n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(T(keys[i]));
    if (++i == keys.size()) i = 0;
    // One thread changes the language now and then, as the settings preview does.
    if (flip && state.thread_index() == 0 && (++n & 1023) == 0) SetLang(n & 1024 ? "en" : lang);
  }
  if (state.thread_index() == 0) SetLang("zh-CN");
}

void runPeer(benchmark::State& state, Case c) {
  const auto& keys = c == Case::Hit ? hitKeys() : missKeys();
  const auto& m = peerMap();
  std::size_t i = state.thread_index() * 37;
  for (auto _ : state) {
    auto it = m.find(keys[i]);
    benchmark::DoNotOptimize(it);
    if (++i == keys.size()) i = 0;
  }
}

void BM_T_Hit(benchmark::State& s) { runT(s, Case::Hit, "zh-CN", false); }
void BM_T_HitEnglish(benchmark::State& s) { runT(s, Case::Hit, "en", false); }
// English misses its own table and then the Chinese one before giving the key back.
void BM_T_MissEnglishThenChinese(benchmark::State& s) { runT(s, Case::Miss, "en", false); }
void BM_T_Miss(benchmark::State& s) { runT(s, Case::Miss, "zh-CN", false); }
void BM_T_HitWhileLangFlips(benchmark::State& s) { runT(s, Case::Hit, "zh-CN", true); }
void BM_T_MissEnglishWhileLangFlips(benchmark::State& s) { runT(s, Case::Miss, "en", true); }
void BM_UnorderedMap_Hit(benchmark::State& s) { runPeer(s, Case::Hit); }
void BM_UnorderedMap_Miss(benchmark::State& s) { runPeer(s, Case::Miss); }

}  // namespace

BENCHMARK(BM_T_Hit);
BENCHMARK(BM_T_HitEnglish);
BENCHMARK(BM_T_MissEnglishThenChinese);
BENCHMARK(BM_T_Miss);
BENCHMARK(BM_UnorderedMap_Hit);
BENCHMARK(BM_UnorderedMap_Miss);
BENCHMARK(BM_T_HitWhileLangFlips)->Threads(8);
BENCHMARK(BM_T_MissEnglishWhileLangFlips)->Threads(8);
BENCHMARK(BM_UnorderedMap_Hit)->Threads(8);

BENCHMARK_MAIN();
