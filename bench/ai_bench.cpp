// The chat client and documentation translation: one Chat round trip to the loopback
// stand-in service beside curl posting the same body to it; docTranslation of a text in the
// built-in table and of one in the cache (the completion pane's cost per frame) beside a
// plain std::unordered_map look-up of the same key; the key form of a 4 KiB text.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "ai/chat.h"
#include "ai/chat_body.h"
#include "ai/testing.h"
#include "app/testing/headless_app.h"
#include "bench/load.h"
#include "i18n/catalog.h"
#include "i18n/doc_key.h"
#include "i18n/doc_table.h"
#include "sys/files.h"
#include "sys/process.h"

namespace {

using namespace kestrava;

constexpr std::string_view kUser = "Println formats using the default formats for its operands.";

ai::testing::FakeChat& fake() {
  static ai::testing::FakeChat f;
  return f;
}

ai::Config benchConfig() { return ai::Config{fake().url(), "sk-bench", "model-x"}; }

void BM_ChatRoundTrip(benchmark::State& state) {
  const ai::Config cfg = benchConfig();
  for (auto _ : state) {
    auto r = ai::Chat(ai::Context::WithTimeout(std::chrono::seconds(20)), cfg, ai::translatePrompt, kUser);
    if (!r) state.SkipWithError(r.error().Text().c_str());
    benchmark::DoNotOptimize(r);
  }
  recordLoad(state);
}
BENCHMARK(BM_ChatRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same body, headers and service through the curl program.
void BM_CurlRoundTrip(benchmark::State& state) {
  static sys::testing::TempDir dir;
  const std::string bodyFile = dir / "body.json";
  const ai::Config cfg = benchConfig();
  (void)sys::WriteFileAtomic(
      bodyFile, ai::encodeChatRequest({cfg.Model,
                                       {{"system", std::string(ai::translatePrompt)}, {"user", std::string(kUser)}},
                                       0.2,
                                       false}));
  sys::SpawnOptions o;
  o.program = "curl";
  o.args = {"-s", "-X", "POST", "-H", "Content-Type: application/json", "-H", "Authorization: Bearer " + cfg.APIKey,
            "-H", "Expect:", "--data-binary", "@" + bodyFile, cfg.BaseURL + "/chat/completions"};
  o.out = sys::Stdio::Pipe;
  for (auto _ : state) {
    auto r = sys::RunToEnd(o);
    if (!r || !r->exit.Success() || r->out.find("choices") == std::string::npos) state.SkipWithError("curl failed");
  }
  recordLoad(state);
}
BENCHMARK(BM_CurlRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

app::testing::HeadlessApp& headless() {
  static app::testing::HeadlessApp h;
  return h;
}

// A built-in table text as the completion pane hands it over: wrapped and indented.
std::string wrapped(std::string key) {
  for (size_t at = 0; (at = key.find(' ', at + 40)) != std::string::npos;) key.replace(at, 1, "\n\t");
  return key;
}

std::pair<std::string, std::string> tableEntry() {
  auto t = i18n::parseDocTable(i18n::builtinDocsJSON());
  std::pair<std::string, std::string> longest;
  for (const auto& e : *t) {
    if (e.first.size() > longest.first.size() && e.first.size() < 400) longest = e;
  }
  return longest;
}

void BM_DocTranslationTable(benchmark::State& state) {
  i18n::SetLang("zh-CN");
  const std::string text = wrapped(tableEntry().first);
  for (auto _ : state) benchmark::DoNotOptimize(headless()->docTranslation(text));
  state.counters["bytes"] = double(text.size());
  recordLoad(state);
}
BENCHMARK(BM_DocTranslationTable);

void BM_DocTranslationCache(benchmark::State& state) {
  i18n::SetLang("zh-CN");
  app::App& a = headless().app();
  a.set.TranslateDocs = true;
  a.set.AIBaseURL = fake().url();
  a.set.AIAPIKey = "sk-bench";
  a.set.AIModel = "model-x";
  const auto [key, value] = tableEntry();
  const std::string text = wrapped("Cached " + key);
  a.trans[i18n::normDocKey(text)] = value;
  for (auto _ : state) benchmark::DoNotOptimize(a.docTranslation(text));
  state.counters["bytes"] = double(text.size());
  recordLoad(state);
}
BENCHMARK(BM_DocTranslationCache);

// The peer: the same key looked up as it is, with no key form made.
void BM_UnorderedMapLookup(benchmark::State& state) {
  const auto [key, value] = tableEntry();
  const std::unordered_map<std::string, std::string> m = {{key, value}, {"Other.", "其他。"}};
  for (auto _ : state) {
    auto it = m.find(key);
    benchmark::DoNotOptimize(it->second);
  }
  recordLoad(state);
}
BENCHMARK(BM_UnorderedMapLookup);

void BM_NormDocKey4KiB(benchmark::State& state) {
  std::string text;
  while (text.size() < 4096) text += "\t// Println formats using the default formats for its operands\n   and writes.  ";
  text.resize(4096);
  for (auto _ : state) benchmark::DoNotOptimize(i18n::normDocKey(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * 4096);
  recordLoad(state);
}
BENCHMARK(BM_NormDocKey4KiB);

}  // namespace

BENCHMARK_MAIN();
