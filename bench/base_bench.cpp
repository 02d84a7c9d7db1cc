#include <benchmark/benchmark.h>

#include <string>

#include "base/utf8.h"

// UTF-16 length of mixed text: on the path of every position a language server sends.
static void BM_UTF16Length(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 1 << 14; ++i) text += i % 7 == 0 ? "中文" : "ascii ";
  for (auto _ : state) benchmark::DoNotOptimize(kestrava::utf8::UTF16Length(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_UTF16Length);

BENCHMARK_MAIN();
