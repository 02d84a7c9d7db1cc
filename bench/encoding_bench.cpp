// Decoding and encoding of 32 MiB GB18030 against glibc's iconv(3) on the same bytes,
// the UTF-8 test of decodeFile against a memchr pass, and detectFile on a large and a
// small content.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <malloc.h>

#include <cstring>
#include <random>
#include <string>

#include "base/utf8.h"
#include "files/encoding.h"
#include "files/kinds.h"

namespace {

using namespace kestrava::files;
constexpr size_t size32M = size_t(32) << 20;

// Mostly CJK with punctuation and line breaks, as in Chinese prose.
std::string cjkText() {
  // The fixed seed gives the same text in every run, so figures from different runs are measured
  // on the same bytes.
  std::mt19937 rng(4);
  std::string s;
  // The loop counts UTF-8 bytes, where a CJK character takes three, against two in GB18030. So 48
  // MiB of text encodes to slightly over 32 MiB, enough for gb18030Of to cut to size.
  while (s.size() < size32M / 2 * 3) {
    uint32_t r = rng() % 40;
    if (r == 0)
      s += "\n";
    else if (r < 3)
      s += "，";
    else
      kestrava::utf8::AppendRune(s, 0x4E00 + rng() % (0x9FA5 - 0x4E00));
  }
  return s;
}

// Go source whose comments are Chinese.
std::string goText() {
  static const char* lines[] = {
      "func (s *Server) Handle(ctx context.Context, req *Request) (*Response, error) {\n",
      "\t// 检查请求是否有效，无效时直接返回错误\n",
      "\tif err := req.Validate(); err != nil {\n",
      "\t\treturn nil, fmt.Errorf(\"无效的请求: %w\", err)\n",
      "\t}\n",
      "\t// 从缓存中读取结果；缓存未命中时查询数据库\n",
      "\tresult, ok := s.cache.Get(req.Key)\n",
      "\treturn &Response{Value: result, Cached: ok}, nil\n",
      "}\n\n",
  };
  std::mt19937 rng(5);
  std::string s;
  while (s.size() < size32M) s += lines[rng() % std::size(lines)];
  return s;
}

// Cutting at 32 MiB can split a multi-byte character, and iconv reports a truncated tail as an
// error, so completeLength sets the final size. The Go text encodes to less than 32 MiB, since its
// Chinese shrinks, and substr then takes it whole.
std::string gb18030Of(const std::string& text) {
  std::string b = encodeFile(text, fileEncoding::GB18030).value();
  b.resize(completeLength(b.substr(0, size32M)));
  return b;
}

// The first call builds all four strings, and texts must come before bytes, which is encoded from
// it. Callers take the reference before their timed loop, so this work is not measured.
const std::string& sample(int which, bool encoded) {
  static const std::string texts[2] = {cjkText(), goText()};
  static const std::string bytes[2] = {gb18030Of(texts[0]), gb18030Of(texts[1])};
  return encoded ? bytes[which] : texts[which];
}

const char* names[] = {"CJK", "Go source"};

// One whole-buffer iconv(3) conversion into a new string, as the codecs return one.
std::string iconvAll(iconv_t cd, const std::string& in, size_t room) {
  // The descriptor is reused for every round; this call puts it back into its initial state.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  // Plain resize would zero the whole buffer first and charge that pass to iconv. Here the lambda
  // writes the raw storage, and its return value becomes the string's length.
  out.resize_and_overwrite(room, [&](char* p, size_t) {
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char* dst = p;
    size_t free = room;
    // Any failure, including too little room, yields an empty string, which the callers test for.
    if (iconv(cd, &src, &left, &dst, &free) == size_t(-1)) return size_t(0);
    return room - free;
  });
  return out;
}

void BM_DecodeFile(benchmark::State& state) {
  const std::string& b = sample(int(state.range(0)), true);
  for (auto _ : state) {
    // decodeFile is handed a string to consume, so each round needs its own copy of the shared
    // sample, made with the clock stopped.
    state.PauseTiming();
    std::string copy = b;
    state.ResumeTiming();
    decoded d = decodeFile(std::move(copy));
    if (d.enc != fileEncoding::GB18030) state.SkipWithError("not decoded as GB18030");
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
  state.SetLabel(names[state.range(0)]);
}

void BM_IconvDecode(benchmark::State& state) {
  const std::string& b = sample(int(state.range(0)), true);
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  for (auto _ : state) {
    // Two GB18030 bytes become at most three in UTF-8, hence half as much again: 32 MiB of input
    // gets 48 MiB and 16 bytes.
    std::string out = iconvAll(cd, b, b.size() + b.size() / 2 + 16);
    if (out.empty()) state.SkipWithError("iconv failed");
    benchmark::DoNotOptimize(out);
  }
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
  state.SetLabel(names[state.range(0)]);
}

void BM_EncodeFile(benchmark::State& state) {
  const std::string& t = sample(int(state.range(0)), false);
  for (auto _ : state) {
    auto bytes = encodeFile(t, fileEncoding::GB18030);
    benchmark::DoNotOptimize(bytes);
  }
  // Throughput counts input bytes, which are UTF-8 here but GB18030 when decoding, so the rates of
  // the two directions have different bases.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
  state.SetLabel(names[state.range(0)]);
}

void BM_IconvEncode(benchmark::State& state) {
  const std::string& t = sample(int(state.range(0)), false);
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  for (auto _ : state) {
    // This is ample for the samples, which hold only ASCII and three-byte characters that shrink
    // to two. Text with two-byte UTF-8 characters that need four bytes in GB18030 could outgrow
    // it.
    std::string out = iconvAll(cd, t, t.size() + t.size() / 2 + 16);
    if (out.empty()) state.SkipWithError("iconv failed");
    benchmark::DoNotOptimize(out);
  }
  iconv_close(cd);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.size()));
  state.SetLabel(names[state.range(0)]);
}

const std::string& utf8Sample() {
  static const std::string s = [] {
    std::string t = goText();
    // goText overshoots by up to a line; the cut may land inside a Chinese character, so the next
    // line trims again.
    t.resize(size32M);
    t.resize(completeLength(t));
    return t;
  }();
  return s;
}

void BM_DecodeUTF8(benchmark::State& state) {
  std::string bytes = utf8Sample();
  for (auto _ : state) {
    decoded d = decodeFile(std::move(bytes));
    if (d.enc != fileEncoding::UTF8) state.SkipWithError("not UTF-8");
    bytes = std::move(d.text);  // moved through both ways: no copy
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_Memchr(benchmark::State& state) {
  const std::string& bytes = utf8Sample();
  // The sample holds no zero byte, so memchr has to scan to the end.
  for (auto _ : state) benchmark::DoNotOptimize(std::memchr(bytes.data(), 0, bytes.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_DetectFile(benchmark::State& state) {
  std::string content = utf8Sample().substr(0, size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(detectFile("main.go", content));
  state.SetLabel(state.range(0) > 8192 ? "32 MiB" : "8 KiB");
}

BENCHMARK(BM_DecodeFile)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvDecode)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeFile)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IconvEncode)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeUTF8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memchr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectFile)->Arg(int64_t(size32M))->Arg(8192)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Large buffers come from the heap and stay mapped once freed, so that both sides
  // write warm memory: on this machine first touches of fresh pages cost more than
  // the conversions and vary tenfold from run to run.
  mallopt(M_MMAP_MAX, 0);
  // mallopt affects only later allocations; the samples are built lazily inside the benchmarks,
  // after this point.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
