// Requests to the real dlv stopped at the Go fixture's breakpoint: through the client, and
// through a minimal blocking socket client of the benchmark's own on a second dlv started
// the same way (an adapter serves one connection). Reported beside the wall times: the
// process's CPU time and the load average.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "base/blocking_queue.h"
#include "dap_raw_client.h"
#include "dap/client.h"
#include "base/test_paths.h"

namespace {

using namespace kestrava;
using namespace std::chrono_literals;
using bench::numberAfter;
using bench::RawClient;

constexpr int kBreakLine = 13;  // the line after `x := 1` in main.go

// A copy of the fixture module with the go tool's scratch environment set for this process
// (both adapters build the program with it).
const std::string& fixture() {
  // Runs once, on the first call; later calls return the same path.
  static std::string root = [] {
    namespace fs = std::filesystem;
    std::string tmp = (fs::temp_directory_path() / "kestrava-dap-bench").string();
    // Leftovers of an earlier run go first, because the recursive copy below fails on a file that
    // already exists.
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    fs::copy(KESTRAVA_SOURCE_DIR + "/src/task/testdata/gomod", tmp + "/work", fs::copy_options::recursive);
    fs::create_directories(tmp + "/gopath");
    fs::create_directories(tmp + "/home");
    setenv("GOPATH", (tmp + "/gopath").c_str(), 1);
    setenv("HOME", (tmp + "/home").c_str(), 1);
    setenv("GOPROXY", "off", 1);
    setenv("GOFLAGS", "", 1);
    setenv("GOCACHE", (tmp + "/gocache").c_str(), 1);
    return tmp + "/work";
  }();
  return root;
}

// Both adapters, each launched and stopped at the breakpoint.
struct Session {
  // Declared before the client so that it is destroyed after it: the client's event callback
  // pushes here.
  BlockingQueue<std::pair<std::string, std::string>> events{1 << 20};
  std::unique_ptr<dap::Client> client;
  std::unique_ptr<RawClient> raw;
  long clientThread = 0, rawThread = 0;

  // Returns the body of the next event of that name and drops the others it passes, so waits must
  // follow the order in which events arrive. The 180 seconds start again with each event.
  std::string waitEvent(const std::string& name) {
    while (auto e = events.PopFor(180s).value) {
      if (e->first == name) return e->second;
    }
    std::abort();
  }

  Session() {
    const std::string& root = fixture();
    auto c = dap::Client::Start(root, [this](const std::string& n, const std::string& b) { events.Push({n, b}); }, {});
    if (!c) {
      std::fprintf(stderr, "dlv: %s\n", c.error().Text().c_str());
      std::abort();
    }
    client = std::move(*c);
    // The launch comes before the wait for "initialized"; breakpoints are sent only after that
    // event, and ConfigurationDone then lets the program run to them.
    if (!client->Initialize() || !client->LaunchWith(dap::kLaunchTimeout, root, {}, false, {}, "")) std::abort();
    waitEvent("initialized");
    client->SetBreakpoints(root + "/main.go", {{kBreakLine, ""}});
    client->ConfigurationDone();
    clientThread = numberAfter(waitEvent("stopped"), "threadId");

    raw = std::make_unique<RawClient>(root);
    // There is no wait for "initialized" on this side: request reads past events until its own
    // response comes.
    raw->request("initialize", R"({"clientID":"bench","adapterID":"go","linesStartAt1":true,"columnsStartAt1":true,"pathFormat":"path"})");
    raw->request("launch", R"({"mode":"debug","program":")" + root + R"("})");
    raw->request("setBreakpoints", R"({"source":{"path":")" + root + R"(/main.go"},"breakpoints":[{"line":)" +
                                       std::to_string(kBreakLine) + "}]}");
    raw->request("configurationDone");
    rawThread = numberAfter(raw->event("stopped"), "threadId");
  }
};

Session& session() {
  // Built on first use and shared by the benchmarks, so each one finds the program where the
  // previous steps left it.
  static Session s;
  return s;
}

double cpuSeconds() {
  // User plus system time of this process alone; the work of the dlv processes is not in it.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::map<std::string, double> best;  // the best run's seconds per operation, by benchmark

template <class Op>
void measure(benchmark::State& state, const std::string& name, Op op) {
  // Starts both adapters before the first clock reading, so building and launching the program is
  // not measured.
  session();
  // 1e9 seconds is above any real time, so the first iteration replaces it.
  double cpu0 = cpuSeconds(), least = 1e9;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    op();
    double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    least = std::min(least, w);
    state.SetIterationTime(w);
  }
  double load[1] = {0};
  getloadavg(load, 1);
  // An average over the whole loop, while best_us is a minimum: 0.05 s of CPU over 1,000
  // iterations gives 0.05 ms.
  state.counters["cpu_ms_per_op"] = (cpuSeconds() - cpu0) * 1e3 / double(state.iterations());
  state.counters["best_us"] = least * 1e6;
  state.counters["load1"] = load[0];
  best[name] = least;
}

void BM_ThreadsClient(benchmark::State& state) {
  measure(state, "threads client", [] {
    // A failed request aborts the run, so that a quick error is never timed as a round trip.
    if (!session().client->Threads()) std::abort();
  });
}
void BM_ThreadsRaw(benchmark::State& state) {
  measure(state, "threads raw", [] { session().raw->request("threads"); });
}
void BM_NextClient(benchmark::State& state) {
  measure(state, "next client", [] {
    Session& s = session();
    if (!s.client->Next(int(s.clientThread))) std::abort();
    // The step counts as done when the program has stopped again, which also leaves it ready for
    // the next iteration.
    s.waitEvent("stopped");
  });
}
void BM_NextRaw(benchmark::State& state) {
  measure(state, "next raw", [] {
    Session& s = session();
    s.raw->request("next", "{\"threadId\":" + std::to_string(s.rawThread) + "}");
    s.raw->event("stopped");
  });
}

BENCHMARK(BM_ThreadsClient)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThreadsRaw)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
// Each step moves the program on for real, so the count is fixed and must fit what is left to run
// after the breakpoint.
BENCHMARK(BM_NextClient)->UseManualTime()->Iterations(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NextRaw)->UseManualTime()->Iterations(4)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // A write to an adapter that has gone then returns an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The ratios need all four results; a run filtered to fewer benchmarks prints neither line.
  if (best.size() == 4) {
    std::printf("threads round trip, best: client %.0f us, raw %.0f us, ratio %.2f (targets: under 1 ms, at most 1.2)\n",
                best["threads client"] * 1e6, best["threads raw"] * 1e6, best["threads client"] / best["threads raw"]);
    // With a raw step of 2 ms the limit is 2 x 1.1 + 1 = 3.2 ms.
    std::printf("next until stopped, best: client %.2f ms, raw %.2f ms (target: at most 1.1 x raw + 1 ms = %.2f ms)\n",
                best["next client"] * 1e3, best["next raw"] * 1e3, (best["next raw"] * 1.1 + 1e-3) * 1e3);
  }
  // Both adapters are shut down here, since the static session would outlive main and the folder
  // they work in is removed next.
  session().client->Close();
  session().raw.reset();
  std::error_code ec;
  // The fixture path ends in /work, so its parent is the whole scratch folder; with the error code
  // a failed removal does not throw.
  std::filesystem::remove_all(std::filesystem::path(fixture()).parent_path(), ec);
  return 0;
}
