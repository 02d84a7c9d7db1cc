// The language-server client beside a minimal python3 client (bench/testdata) talking to the
// same Debian gopls in the same run: start to ready (handshake included) and one hover round
// trip; and four servers stuck in shutdown closed at once against one after another.
// Google Benchmark prints the load average in its header; times are wall times of the whole
// exchange (the servers' own work included), CPU time is this process's only.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "base/format.h"
#include "lsp/client.h"
#include "lsp/uri.h"
#include "sys/process.h"
#include "sys/testing.h"
#include "base/test_paths.h"

namespace {

using namespace kestrava;
using namespace kestrava::lsp;
using namespace std::chrono_literals;

const bool sigpipeIgnored = [] {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

const char* aGo = "package m\n\n// Greet says hello.\nfunc Greet(name string) string { return \"hello \" + name }\n";
const char* bGo = "package m\n\nfunc Other() string { return Greet(\"b\") }\n";

// The two-file module, with caches of its own.
struct module {
  sys::testing::TempDir dir;
  std::string root, b, params;
  module() {
    root = dir / "m";
    std::filesystem::create_directories(root);
    sys::testing::WriteAll(root + "/go.mod", "module example.com/m\n\ngo 1.19\n");
    sys::testing::WriteAll(root + "/a.go", aGo);
    b = root + "/b.go";
    sys::testing::WriteAll(b, bGo);
    // Both clients' servers inherit these: no network, no toolchain switch.
    setenv("GOPROXY", "off", 1);
    setenv("GOFLAGS", "-mod=mod", 1);
    setenv("GOTOOLCHAIN", "local", 1);
    // The python client sends the very parameters the client sends.
    InitializeParams ip;
    ip.ProcessID = getpid();
    ip.ClientInfo = ClientInfo{"Kestrava", "0.1.0"};
    ip.RootURI = PathToURI(root);
    ip.RootPath = root;
    ip.WorkspaceFolders = {{PathToURI(root), "m"}};
    ip.Capabilities = defaultCapabilities();
    params = dir / "initialize.json";
    sys::testing::WriteAll(params, Encode(ip));
  }
};

module& mod() {
  static module m;
  return m;
}

Options goplsOptions() {
  Options o;
  o.Root = mod().root;
  return o;
}

double python(const std::vector<std::string>& args) {
  sys::SpawnOptions so;
  so.program = "python3";
  so.args = {std::string(KESTRAVA_SOURCE_DIR) + "/bench/testdata/min_lsp_client.py"};
  so.args.insert(so.args.end(), args.begin(), args.end());
  so.out = sys::Stdio::Pipe;
  auto r = sys::RunToEnd(so);
  return r && r->exit.Success() ? std::stod(r->out) : -1;
}

void BM_StartClient(benchmark::State& state) {
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto c = Client::Start(Context::WithTimeout(90s), goplsOptions());
    auto t1 = std::chrono::steady_clock::now();
    if (!c) {
      state.SkipWithError(c.error().Text().c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    (*c)->Close();
  }
}
BENCHMARK(BM_StartClient)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_StartPython(benchmark::State& state) {
  for (auto _ : state) {
    double s = python({"start", mod().root, mod().params});
    if (s < 0) {
      state.SkipWithError("the python client failed");
      return;
    }
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_StartPython)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Greet in b.go.
constexpr Position greet{2, 31};

void BM_HoverClient(benchmark::State& state) {
  auto c = Client::Start(Context::WithTimeout(90s), goplsOptions());
  if (!c) {
    state.SkipWithError(c.error().Text().c_str());
    return;
  }
  std::string uri = PathToURI(mod().b);
  (void)(*c)->DidOpen({uri, "go", 1, bGo});
  for (int i = 0; i < 200; ++i) {
    auto h = (*c)->Hover(Context::WithTimeout(30s), uri, greet);
    if (h && *h) break;
  }
  for (auto _ : state) {
    auto h = (*c)->Hover(Context::WithTimeout(30s), uri, greet);
    if (!h || !*h) state.SkipWithError("no hover");
  }
  (*c)->Close();
}
BENCHMARK(BM_HoverClient)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_HoverPython(benchmark::State& state) {
  for (auto _ : state) {
    double s = python({"hover", mod().root, mod().params, mod().b, std::to_string(greet.Line), std::to_string(greet.Character), "50"});
    if (s < 0) {
      state.SkipWithError("the python client failed");
      return;
    }
    state.SetIterationTime(s);
  }
}
BENCHMARK(BM_HoverPython)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Four scripted servers that never answer shutdown: each close runs into the kill at 5 s.
std::vector<std::shared_ptr<Client>> fourStuckServers(benchmark::State& state) {
  std::vector<std::shared_ptr<Client>> out;
  for (int i = 0; i < 4; ++i) {
    Options o;
    o.Command = std::string(KESTRAVA_SOURCE_DIR) + "/src/lsp/testdata/ignore_shutdown.py";
    o.Root = mod().root;
    auto c = Client::Start(Context::WithTimeout(30s), o);
    if (!c) {
      state.SkipWithError(c.error().Text().c_str());
      return {};
    }
    out.push_back(std::move(*c));
  }
  return out;
}

void BM_CloseAllFour(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto clients = fourStuckServers(state);
    state.ResumeTiming();
    if (clients.empty()) return;
    CloseAll(std::move(clients));
  }
}
BENCHMARK(BM_CloseAllFour)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CloseFourInTurn(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto clients = fourStuckServers(state);
    state.ResumeTiming();
    if (clients.empty()) return;
    for (auto& c : clients) c->Close();
  }
}
BENCHMARK(BM_CloseFourInTurn)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
