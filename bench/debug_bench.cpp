// The debug session's step, from debugStep("next") on the UI thread until the new location,
// stack and variables are applied, beside the same exchange (next, the stop event, stack,
// threads, scopes, variables) done by a plain blocking socket client on a second dlv
// debugging the same program. And the decoration step on a 50,000-line covered document with
// 100 breakpoints, unchanged and after an edit, beside copying the same lists. Reported with
// the process's CPU time per operation and the load average.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "app/run/debug_session.h"
#include "app/testing/headless_app.h"
#include "dap_raw_client.h"

namespace {

using namespace kestrava;
using namespace std::chrono_literals;
using bench::numberAfter;

constexpr int kLoopLine = 7;  // `total += i` in the loop

// A module whose main loops long enough for every step of the run, with the go tool's
// scratch environment set for this process (both adapters build the program with it).
const std::string& program() {
  static std::string root = [] {
    namespace fs = std::filesystem;
    std::string tmp = (fs::temp_directory_path() / "kestrava-debug-bench").string();
    fs::remove_all(tmp);
    fs::create_directories(tmp + "/work");
    fs::create_directories(tmp + "/gopath");
    std::ofstream(tmp + "/work/go.mod") << "module example.org/loop\n\ngo 1.19\n";
    std::ofstream(tmp + "/work/main.go") << "package main\n\nimport \"fmt\"\n\nfunc main() {\n"
                                         << "\tfor i, total := 0, 0; i < 1000000000; i++ {\n"
                                         << "\t\ttotal += i\n"
                                         << "\t\tif i%100000000 == 0 {\n\t\t\tfmt.Println(total)\n\t\t}\n\t}\n}\n";
    setenv("GOPATH", (tmp + "/gopath").c_str(), 1);
    setenv("GOPROXY", "off", 1);
    setenv("GOFLAGS", "", 1);
    setenv("GOCACHE", (tmp + "/gocache").c_str(), 1);
    return tmp + "/work";
  }();
  return root;
}

// Runs the posted closures until done holds; aborts after three minutes.
template <class Done>
void pumpUntil(app::testing::HeadlessApp& h, Done done) {
  const auto end = std::chrono::steady_clock::now() + 180s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) std::abort();
    // A UI thread sleeps while its queue is empty; a short nap keeps a spin from taking the
    // CPU the session's workers need, for at most a few tens of microseconds per hand-over.
    if (h.drain() == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
}

// The workbench stopped in the loop, and the plain client on its own adapter, stopped there too.
struct Stepping {
  app::testing::HeadlessApp h;
  std::unique_ptr<bench::RawClient> raw;
  long rawThread = 0;

  Stepping() {
    const std::string& root = program();
    h->setRoot(root);
    h->bps[root + "/main.go"] = {{kLoopLine, {"", true}}};
    h->StartDebug();
    pumpUntil(h, [&] { return !h->dbg || (h->dbg->state == app::kDbgPaused && h->dbg->frameID != 0); });
    if (!h->dbg) std::abort();
    // Only the first stop needs the breakpoint; the steps go round the loop.
    h->deleteBreakpoint(root + "/main.go", kLoopLine);

    raw = std::make_unique<bench::RawClient>(root);
    raw->request("initialize", R"({"clientID":"bench","adapterID":"go","linesStartAt1":true,"columnsStartAt1":true,"pathFormat":"path"})");
    raw->request("launch", R"({"mode":"debug","program":")" + root + R"("})");
    raw->request("setBreakpoints", R"({"source":{"path":")" + root + R"(/main.go"},"breakpoints":[{"line":)" +
                                       std::to_string(kLoopLine) + "}]}");
    raw->request("configurationDone");
    rawThread = numberAfter(raw->event("stopped"), "threadId");
    raw->request("setBreakpoints", R"({"source":{"path":")" + root + R"(/main.go"},"breakpoints":[]})");
  }
  ~Stepping() {
    h->StopDebug();
    h.settle();
  }
};

Stepping& stepping() {
  static Stepping s;
  return s;
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::map<std::string, double> best;  // the best run's seconds per operation, by benchmark

// Times op alone; prep runs before each timing, outside it.
template <class Prep, class Op>
void measure(benchmark::State& state, const std::string& name, Prep prep, Op op) {
  double cpu = 0, least = 1e9;
  for (auto _ : state) {
    prep();
    const double cpu0 = cpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    op();
    double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += cpuSeconds() - cpu0;
    least = std::min(least, w);
    state.SetIterationTime(w);
  }
  double load[1] = {0};
  getloadavg(load, 1);
  state.counters["cpu_us_per_op"] = cpu * 1e6 / double(state.iterations());
  state.counters["best_us"] = least * 1e6;
  state.counters["load1"] = load[0];
  best[name] = least;
}

void BM_StepSession(benchmark::State& state) {
  Stepping& s = stepping();
  auto d = s.h->dbg;
  measure(
      state, "step session", [&] { d->frameID = 0; },  // the refresh sets it again
      [&] {
        s.h->debugStep("next");
        pumpUntil(s.h, [&] { return d->state == app::kDbgPaused && d->frameID != 0; });
      });
}

void BM_StepRaw(benchmark::State& state) {
  Stepping& s = stepping();
  const std::string thread = std::to_string(s.rawThread);
  measure(
      state, "step raw", [] {},
      [&] {
        s.raw->request("next", "{\"threadId\":" + thread + "}");
        s.raw->event("stopped");
        const std::string frames = s.raw->request("stackTrace", "{\"threadId\":" + thread + ",\"startFrame\":0,\"levels\":20}");
        s.raw->request("threads");
        const std::string scopes = s.raw->request("scopes", "{\"frameId\":" + std::to_string(numberAfter(frames, "id")) + "}");
        s.raw->request("variables", "{\"variablesReference\":" + std::to_string(numberAfter(scopes, "variablesReference")) + "}");
      });
}

// A document of 50,000 lines, each covered, with 100 breakpoints.
struct Covered {
  app::testing::HeadlessApp h;
  std::shared_ptr<app::Doc> d;
  std::vector<editor::LineBackground> cover;
  std::vector<editor::GutterMark> marks;

  Covered() {
    const std::string root = program();
    const std::string path = root + "/big.go";
    {
      std::ofstream out(path);
      out << "package main\n";
      for (int i = 1; i < 50000; i++) out << "var v" << i << " = " << i << "\n";
    }
    h->setRoot(root);
    d = *h->loadDoc(path);
    for (int i = 0; i < 50000; i++) cover.push_back({i, i, {i % 2 ? uint8_t(80) : uint8_t(200), 40, 40, 40}});
    for (int i = 0; i < 100; i++) {
      h->bps[path][i * 500 + 1] = {"", true};
      marks.push_back({i * 500, h->th.danger});
    }
    d->coverBG = cover;
    h->decorate(*d);
  }
};

Covered& covered() {
  static Covered c;
  return c;
}

void BM_DecorateUnchanged(benchmark::State& state) {
  Covered& c = covered();
  measure(state, "decorate unchanged", [] {}, [&] { c.h->decorate(*c.d); });
}

void BM_DecorateAfterEdit(benchmark::State& state) {
  Covered& c = covered();
  measure(
      state, "decorate edited", [&] { c.d->buf->Edit({{c.d->buf->Len(), c.d->buf->Len(), "/"}}); },
      [&] { c.h->decorate(*c.d); });
}

void BM_CopyLists(benchmark::State& state) {
  Covered& c = covered();
  measure(
      state, "copy lists", [] {},
      [&] {
        c.d->st.LineBackgrounds = c.cover;
        c.d->st.GutterMarks = c.marks;
        benchmark::DoNotOptimize(c.d->st.LineBackgrounds.data());
      });
}

BENCHMARK(BM_StepSession)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepRaw)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecorateUnchanged)->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecorateAfterEdit)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyLists)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (best.count("step session") && best.count("step raw"))
    std::printf("step until applied, best: session %.2f ms, raw %.2f ms (target: at most 1.2 x raw + 2 ms = %.2f ms)\n",
                best["step session"] * 1e3, best["step raw"] * 1e3, (best["step raw"] * 1.2 + 2e-3) * 1e3);
  if (best.count("decorate unchanged") && best.count("decorate edited") && best.count("copy lists"))
    std::printf("decorate, best: unchanged %.1f us (target under 20 us), after an edit %.0f us (target under 5 ms), "
                "copying the lists %.0f us\n",
                best["decorate unchanged"] * 1e6, best["decorate edited"] * 1e6, best["copy lists"] * 1e6);
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(program()).parent_path(), ec);
  return 0;
}
