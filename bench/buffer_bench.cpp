// The text buffer: loading, editing, writing back and Modified on 32 MiB
// documents, each beside the plain operation it builds on, and opening a file beside
// vim and nvim as whole processes and the memchr line count of a mapped file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor/document/buffer.h"
#include "load.h"

namespace {

namespace fs = std::filesystem;
using kestrava::editor::Buffer;
using kestrava::editor::NewBuffer;

constexpr size_t docSize = 32 << 20;

// Go-like source lines up to docSize bytes, with the given line break.
std::string makeDoc(std::string_view brk) {
  static const char* lines[] = {"func (s *server) handle(w http.ResponseWriter, r *http.Request) {",
                                "\tif err := s.db.Ping(r.Context()); err != nil {",
                                "\t\treturn fmt.Errorf(\"ping: %w\", err)",
                                "\t}",
                                "",
                                "// 注释：处理请求",
                                "\tfor i, v := range values { total += v * i }"};
  std::string out;
  out.reserve(docSize + 128);
  for (size_t i = 0; out.size() < docSize; ++i) {
    out += lines[i % std::size(lines)];
    out += brk;
  }
  out.resize(docSize);
  return out;
}

// The two files, written once per run into a temporary folder.
struct files {
  fs::path dir, lf, crlf;
  files() {
    dir = fs::temp_directory_path() / ("kestrava-buffer-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    lf = dir / "lf.go";
    crlf = dir / "crlf.go";
    std::ofstream(lf, std::ios::binary) << makeDoc("\n");
    std::ofstream(crlf, std::ios::binary) << makeDoc("\r\n");
  }
  ~files() { fs::remove_all(dir); }
};

const files& theFiles() {
  static files f;
  return f;
}

std::string readFile(const fs::path& p) {
  std::string out(fs::file_size(p), '\0');
  FILE* f = std::fopen(p.c_str(), "rb");
  size_t n = std::fread(out.data(), 1, out.size(), f);
  std::fclose(f);
  out.resize(n);
  return out;
}

const fs::path& pathOf(int64_t crlf) { return crlf ? theFiles().crlf : theFiles().lf; }

// Reading the file and building the buffer, as opening a document does.
void BM_LoadBuffer(benchmark::State& state) {
  const fs::path& p = pathOf(state.range(0));
  for (auto _ : state) {
    std::string bytes = readFile(p);
    auto b = NewBuffer(bytes);
    benchmark::DoNotOptimize(b->LineCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(docSize));
  state.SetLabel(state.range(0) ? "CRLF" : "LF");
}
BENCHMARK(BM_LoadBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The peer: reading the file and counting its lines with memchr.
void BM_LoadMemchrLines(benchmark::State& state) {
  const fs::path& p = pathOf(state.range(0));
  for (auto _ : state) {
    std::string bytes = readFile(p);
    size_t lines = 1;
    for (const char *at = bytes.data(), *end = at + bytes.size();
         (at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)))) != nullptr; ++at) {
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(docSize));
  state.SetLabel(state.range(0) ? "CRLF" : "LF");
}
BENCHMARK(BM_LoadMemchrLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 100,000 random one-character edits (two inserts to one delete), each timed
// alone; the counters give the median and the 99th percentile.
void BM_RandomEdits(benchmark::State& state) {
  auto b = NewBuffer(readFile(theFiles().lf));
  std::mt19937_64 rng(42);
  std::vector<double> us;
  constexpr int edits = 100000;
  us.reserve(edits);
  for (auto _ : state) {
    us.clear();
    for (int i = 0; i < edits; ++i) {
      int64_t len = b->Len();
      int64_t at = int64_t(rng() % uint64_t(len));
      std::vector<kestrava::editor::Edit> e;
      if (i % 3 == 2)
        e = {{at, at + 1, ""}};
      else
        e = {{at, at, std::string(1, char('a' + rng() % 26))}};
      auto t0 = std::chrono::steady_clock::now();
      b->Edit(e);
      auto t1 = std::chrono::steady_clock::now();
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["max_us"] = us.back();
}
BENCHMARK(BM_RandomEdits)->Iterations(1)->Unit(benchmark::kMillisecond);

// Writing a CRLF document back, every "\n" restored to "\r\n".
void BM_WriteCRLF(benchmark::State& state) {
  auto b = NewBuffer(readFile(theFiles().crlf));
  fs::path out = theFiles().dir / "out.go";
  for (auto _ : state) {
    FILE* f = std::fopen(out.c_str(), "wb");
    auto r = b->WriteTo([&](std::string_view p) {
      return kestrava::rope::WriteResult{int64_t(std::fwrite(p.data(), 1, p.size(), f))};
    });
    std::fclose(f);
    benchmark::DoNotOptimize(r.n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(docSize));
}
BENCHMARK(BM_WriteCRLF)->Unit(benchmark::kMillisecond);

// The peer: one plain write of the same bytes.
void BM_WritePlain(benchmark::State& state) {
  std::string bytes = readFile(theFiles().crlf);
  fs::path out = theFiles().dir / "out.go";
  for (auto _ : state) {
    FILE* f = std::fopen(out.c_str(), "wb");
    benchmark::DoNotOptimize(std::fwrite(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(docSize));
}
BENCHMARK(BM_WritePlain)->Unit(benchmark::kMillisecond);

// Modified after an edit and its undo: the text is a new rope with the saved
// content, so the first call compares the bytes; the second is answered from
// the cache.
void BM_ModifiedAfterUndo(benchmark::State& state) {
  auto b = NewBuffer(readFile(theFiles().lf));
  double first = 0, second = 0;
  for (auto _ : state) {
    b->Edit({{1000, 1000, "x"}});
    b->Undo();
    auto t0 = std::chrono::steady_clock::now();
    bool m1 = b->Modified();
    auto t1 = std::chrono::steady_clock::now();
    bool m2 = b->Modified();
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(m1 || m2);
    first += std::chrono::duration<double, std::milli>(t1 - t0).count();
    second += std::chrono::duration<double, std::micro>(t2 - t1).count();
  }
  state.counters["compare_ms"] = first / double(state.iterations());
  state.counters["cached_us"] = second / double(state.iterations());
}
BENCHMARK(BM_ModifiedAfterUndo)->Unit(benchmark::kMillisecond);

// A keystroke that overwrites one character (never a line break), with the Modified that
// the document's tab asks after it, on a 32 MiB document after 300,000 such edits: by then
// the saved text is forgotten, and as the length and the lines stay the saved ones Modified
// must decide by content every time. Each keystroke is timed alone (median and 99th
// percentile). The peer (arg 0) is the same keystroke on a document fresh from its file.
void BM_KeystrokeAfterManyEdits(benchmark::State& state) {
  auto b = NewBuffer(readFile(theFiles().lf));
  std::mt19937_64 rng(11);
  auto overwrite = [&] {
    int64_t at = 0;
    do {
      at = int64_t(rng() % uint64_t(b->Len()));
    } while (b->Slice(at, at + 1) == "\n");
    b->Edit({{at, at + 1, std::string(1, char('a' + rng() % 26))}});
  };
  if (state.range(0))
    for (int i = 0; i < 300000; i++) overwrite();
  benchmark::DoNotOptimize(b->Modified());  // the first answer after the edits
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    overwrite();
    benchmark::DoNotOptimize(b->Modified());
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.SetLabel(state.range(0) ? "after 300,000 edits" : "fresh document");
}
BENCHMARK(BM_KeystrokeAfterManyEdits)->Arg(0)->Arg(1)->Iterations(500)->Unit(benchmark::kMicrosecond);

// ---- opening files straight into the buffer ----

// The file path: read into the leaves, breaks converted on the way. The time is the
// open alone, on the wall clock (the build runs on several threads); closing the
// document again is timed apart.
void BM_OpenFile(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const fs::path& p = pathOf(state.range(0));
  double closing = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    auto b = kestrava::editor::LoadBuffer(p.string());
    if (!b) {
      state.SkipWithError(b.error().Text().c_str());
      return;
    }
    benchmark::DoNotOptimize(b->buffer->LineCount());
    auto t1 = clock::now();
    b->buffer.reset();
    auto t2 = clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    closing += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(docSize));
  state.SetLabel(state.range(0) ? "CRLF" : "LF");
  state.counters["close_ms"] = closing / double(state.iterations());
}
BENCHMARK(BM_OpenFile)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor: counting the lines of a read-only mapping of the file with memchr.
void BM_OpenMemchrFloor(benchmark::State& state) {
  const fs::path& p = pathOf(state.range(0));
  for (auto _ : state) {
    int fd = ::open(p.c_str(), O_RDONLY);
    size_t n = fs::file_size(p);
    void* m = mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    const char* at = static_cast<const char*>(m);
    const char* end = at + n;
    size_t lines = 1;
    while ((at = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)))) != nullptr) {
      ++lines;
      ++at;
    }
    munmap(m, n);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(docSize));
  state.SetLabel(state.range(0) ? "CRLF" : "LF");
}
BENCHMARK(BM_OpenMemchrFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

bool installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a program with no terminal; its peak resident memory in bytes, or -1.
int64_t runProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  struct rusage ru {};
  if (wait4(pid, &status, 0, &ru) < 0 || !WIFEXITED(status)) return -1;
  return int64_t(ru.ru_maxrss) * 1024;
}

// The peak resident memory of a program run from a fresh process of this program: a
// child spawned from here would count this process's own memory in its peak (the peak
// of a process carries over from before its exec).
int64_t peakOf(const std::vector<std::string>& args) {
  std::string cmd = "'" + fs::read_symlink("/proc/self/exe").string() + "' --peak-of";
  for (const auto& a : args) cmd += " '" + a + "'";
  FILE* f = popen(cmd.c_str(), "r");
  long long peak = -1;
  if (f) {
    if (std::fscanf(f, "%lld", &peak) != 1) peak = -1;
    pclose(f);
  }
  return peak;
}

std::vector<std::string> editorArgs(const std::string& program, const std::string& file) {
  if (program == "vim") return {"vim", "-u", "NONE", "-es", "-c", "normal G", "-c", "q", file};
  return {"nvim", "--headless", "-u", "NONE", "-c", "normal G", "-c", "q", file};
}

// vim and nvim opening the file and going to its last line, as whole processes; the
// peak memory, measured once apart, is counted above that of opening an empty file.
void openInEditor(benchmark::State& state, const std::string& program) {
  if (!installed(program.c_str())) {
    state.SkipWithError((program + " is not installed (scripts/setup installs it)").c_str());
    return;
  }
  const fs::path& p = pathOf(state.range(0));
  fs::path empty = theFiles().dir / "empty.go";
  std::ofstream(empty).close();
  for (auto _ : state) runProgram(editorArgs(program, p.string()));
  int64_t base = peakOf(editorArgs(program, empty.string())), peak = peakOf(editorArgs(program, p.string()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(docSize));
  state.SetLabel(state.range(0) ? "CRLF" : "LF");
  state.counters["peak_per_byte"] = double(peak - base) / double(docSize);
}
void BM_OpenVim(benchmark::State& state) { openInEditor(state, "vim"); }
void BM_OpenNvim(benchmark::State& state) { openInEditor(state, "nvim"); }
BENCHMARK(BM_OpenVim)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenNvim)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- memory, measured in a fresh process ----

// VmRSS and VmHWM of this process in bytes.
std::pair<int64_t, int64_t> residentMemory() {
  std::ifstream in("/proc/self/status");
  int64_t rss = 0, hwm = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::stoll(line.substr(6)) * 1024;
    if (line.rfind("VmHWM:", 0) == 0) hwm = std::stoll(line.substr(6)) * 1024;
  }
  return {rss, hwm};
}

// The child: loads the file, then makes scattered one-line edits (two one-character
// inserts to one delete at random offsets, as typing does), and prints the resident
// memory above its start per byte of document: after loading, the peak while loading,
// and after 10,000 and 300,000 edits.
int memoryChild(const std::string& how, const std::string& file) {
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";  // the peak starts again from here
  }
  int64_t base = residentMemory().first;
  std::shared_ptr<Buffer> b;
  if (how == "file") {
    auto r = kestrava::editor::LoadBuffer(file);
    if (!r) return 1;
    b = r->buffer;
  } else {
    b = NewBuffer(readFile(file));
  }
  auto [loaded, peak] = residentMemory();
  double size = double(b->Len());
  std::printf("%f %f", double(loaded - base) / size, double(peak - base) / size);
  std::mt19937_64 rng(7);
  for (int i = 1; i <= 300000; ++i) {
    int64_t at = int64_t(rng() % uint64_t(b->Len()));
    if (i % 3 == 0)
      b->Edit({{at, at + 1, ""}});
    else
      b->Edit({{at, at, std::string(1, char('a' + rng() % 26))}});
    if (i == 10000 || i == 300000)
      std::printf(" %f", double(residentMemory().first - base) / double(b->Len()));
  }
  std::printf("\n");
  return 0;
}

// Runs the child on the LF or CRLF file; how is "file" (the file path) or "string"
// (NewBuffer of the file read into a string).
void memoryFigures(benchmark::State& state, const char* how) {
  const fs::path& p = pathOf(state.range(0));
  std::vector<double> v;
  for (auto _ : state) {
    std::string cmd = "'" + fs::read_symlink("/proc/self/exe").string() + "' --memory-child " + how + " '" +
                      p.string() + "'";
    FILE* f = popen(cmd.c_str(), "r");
    double x;
    v.clear();
    while (f && std::fscanf(f, "%lf", &x) == 1) v.push_back(x);
    if (f) pclose(f);
  }
  if (v.size() != 4) {
    state.SkipWithError("the memory child failed");
    return;
  }
  state.counters["loaded"] = v[0];
  state.counters["peak"] = v[1];
  state.counters["edits_10k"] = v[2];
  state.counters["edits_300k"] = v[3];
  state.SetLabel(std::string(state.range(0) ? "CRLF" : "LF") + ", RSS bytes per document byte");
}
void BM_MemoryOpenFile(benchmark::State& state) { memoryFigures(state, "file"); }
void BM_MemoryNewBuffer(benchmark::State& state) { memoryFigures(state, "string"); }
BENCHMARK(BM_MemoryOpenFile)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryNewBuffer)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// The child: 200 keystrokes typed at 10,000 carets of the LF document, which is then closed;
// with "reader", a second thread held a snapshot taken halfway and dropped it before the
// close, and lives on. Prints the resident MiB above the start after typing and after the
// close.
int typedChild(const std::string& file, bool reader) {
  const std::string doc = readFile(file);
  const int64_t base = residentMemory().first;
  std::promise<kestrava::editor::Snapshot> give;
  std::promise<void> drop, dropped, end;
  std::thread other;
  if (reader) {
    other = std::thread([&] {
      std::optional<kestrava::editor::Snapshot> held = give.get_future().get();
      drop.get_future().wait();
      held.reset();
      dropped.set_value();
      end.get_future().wait();
    });
  }
  std::shared_ptr<Buffer> b = NewBuffer(doc);
  std::vector<int64_t> carets;
  {
    const kestrava::editor::Snapshot t = b->Snapshot();
    for (int64_t k = 0; k < 10000; ++k) carets.push_back(t.LineStart(k * (t.LineCount() - 1) / 10000));
  }
  for (int i = 0; i < 200; ++i) {
    std::vector<kestrava::editor::Edit> edits;
    for (size_t k = 0; k < carets.size(); ++k) {
      const int64_t at = carets[k] + int64_t(k + 1) * i;
      edits.push_back({at, at, "x"});
    }
    b->Edit(edits);
    if (reader && i == 100) give.set_value(b->Snapshot());
    if (reader && i == 150) {
      drop.set_value();
      dropped.get_future().wait();
    }
  }
  const int64_t typed = residentMemory().first;
  b.reset();
  std::printf("%f %f\n", double(typed - base) / (1 << 20), double(residentMemory().first - base) / (1 << 20));
  if (reader) {
    end.set_value();
    other.join();
  }
  return 0;
}

void BM_MemoryAfterTypingClosed(benchmark::State& state) {
  const bool reader = state.range(0) != 0;
  std::vector<double> v;
  for (auto _ : state) {
    std::string cmd = "'" + fs::read_symlink("/proc/self/exe").string() + "' --typed-child " +
                      (reader ? "reader" : "alone") + " '" + pathOf(0).string() + "'";
    FILE* f = popen(cmd.c_str(), "r");
    double x;
    v.clear();
    while (f && std::fscanf(f, "%lf", &x) == 1) v.push_back(x);
    if (f) pclose(f);
  }
  if (v.size() != 2) {
    state.SkipWithError("the typing child failed");
    return;
  }
  state.counters["typed_MiB"] = v[0];
  state.counters["closed_MiB"] = v[1];
  state.SetLabel(reader ? "a reader held a snapshot; RSS above the start" : "RSS above the start");
  recordLoad(state);
}
BENCHMARK(BM_MemoryAfterTypingClosed)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- writing ----

// Writing 32 MiB through writev with the file's endings (CRLF: every break converted).
void BM_WriteFile(benchmark::State& state) {
  auto b = kestrava::editor::LoadBuffer(pathOf(state.range(0)).string());
  fs::path out = theFiles().dir / "out.go";
  for (auto _ : state) {
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    auto r = b->buffer->WriteFile(fd);
    ::close(fd);
    benchmark::DoNotOptimize(r.n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(docSize));
  state.SetLabel(state.range(0) ? "CRLF" : "LF");
}
BENCHMARK(BM_WriteFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The peer: one write of a flat buffer of the same bytes.
void BM_WriteFlat(benchmark::State& state) {
  std::string bytes = readFile(pathOf(state.range(0)));
  fs::path out = theFiles().dir / "out.go";
  for (auto _ : state) {
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
    ::close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(docSize));
  state.SetLabel(state.range(0) ? "CRLF" : "LF");
}
BENCHMARK(BM_WriteFlat)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--memory-child") return memoryChild(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--typed-child") return typedChild(argv[3], argv[2] == std::string("reader"));
  if (argc > 2 && std::string(argv[1]) == "--peak-of") {
    std::printf("%lld\n",
                static_cast<long long>(runProgram(std::vector<std::string>(argv + 2, argv + argc))));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
