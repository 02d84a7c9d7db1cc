// The workbench's start-up and quitting, each beside its peer in the same run:
// - start-up to the first full frame with no workspace: `kestrava --snapshot` from its spawn
//   to the first painted frame reaching the (offscreen) screen, against a bare Qt program (a
//   QApplication and a frameless QWidget shown); 10 runs of each, taken in turns after one
//   unmeasured run of each, fresh configuration folders every run; medians (target: under
//   150 ms, at most 2x the bare window);
// - quitting with three language servers that never answer: CloseAll over three closers that
//   take 5 s each, against closing the same three one after another (target: at most 5.2 s,
//   at most 0.4x the serial close), and over three that return at once (under 50 ms).
//
// The first paint is seen from outside, the same way for both programs: Qt's own painting
// log (category qt.widgets.painting) is switched on through the environment, and the clock
// stops when the child's standard error carries the line of its first flush to the window
// system, which Qt writes once the frame is painted into the backing store. Neither program
// has a hook for this. The child is then killed; its CPU time up to there is reported too.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/close_all.h"
#include "base/test_paths.h"
#include "bench/load.h"
#include "sys/process.h"
#include "sys/testing.h"
#include "app/app.h"
#include "app/shell/instance.h"
#include "app/shell/session.h"
#include "app/testing/headless_app.h"
#include "app/views/dialog.h"
#include "base/utf8.h"
#include "bench/corpus.h"
#include "kit/qt/offscreen.h"
#include "kit/qt/shell.h"
#include "kit/qt/shell_testing.h"
#include "kit/testing/fake_shaper.h"
#include "kit/window.h"
#include "sys/local_socket.h"
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <memory>
#include <sys/inotify.h>

extern char** environ;

namespace {

using namespace kestrava;
using Steady = std::chrono::steady_clock;

constexpr int kRuns = 10;
// How Qt logs the flush of a widget's painted region (not the "Flushing top level" before it).
constexpr std::string_view kFlushLine = "qt.widgets.painting: Flushing Q";
constexpr auto kNoPaintLimit = std::chrono::seconds(10);  // only guards against a hang

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double childCpuMs() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The bench's environment with its own folders and Qt's offscreen platform and painting log.
std::vector<std::string> childEnv(const std::string& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (v.starts_with("QT_") || v.starts_with("XDG_") || v.starts_with("KESTRAVA_") || v.starts_with("HOME="))
      continue;
    env.emplace_back(v);
  }
  env.insert(env.end(),
             {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "XDG_CACHE_HOME=" + home + "/cache",
              "XDG_DATA_HOME=" + home + "/data", "XDG_RUNTIME_DIR=" + home, "QT_QPA_PLATFORM=offscreen",
              "QT_LOGGING_RULES=qt.widgets.painting.info=true", "QT_FORCE_STDERR_LOGGING=1"});
  return env;
}

// Reads fd until what has come holds `what`; false at the end of the stream or the deadline.
bool readUntil(int fd, std::string_view what, Steady::time_point deadline) {
  std::string seen;
  char buf[8192];
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, int(left)) <= 0) return false;
    const auto got = sys::ReadSome(fd, buf, sizeof buf);
    if (!got || *got == 0) return false;
    const size_t from = seen.size() < what.size() ? 0 : seen.size() - what.size();
    seen.append(buf, *got);
    if (seen.find(what, from) != std::string::npos) return true;
  }
}

struct Start {
  double wallMs = 0, cpuMs = 0;
};

// One start from just before its spawn until its standard error carries `line`.
std::optional<Start> timedStart(const std::string& program, std::vector<std::string> args,
                                std::vector<std::string> env, std::string_view line) {
  sys::SpawnOptions o;
  o.program = program;
  o.args = std::move(args);
  o.env = std::move(env);
  o.err = sys::Stdio::Pipe;
  const double cpu0 = childCpuMs();
  const auto t0 = Steady::now();
  auto p = sys::Process::Spawn(o);
  if (!p) return std::nullopt;
  const sys::Fd err = (*p)->TakeStderr();
  const bool done = readUntil(err.Get(), line, t0 + kNoPaintLimit);
  const auto t1 = Steady::now();
  (*p)->KillGroup();
  (*p)->Reap();
  if (!done) return std::nullopt;
  return Start{ms(t1 - t0), childCpuMs() - cpu0};
}

// One start of program, with fresh folders, from just before its spawn to its first
// painted frame.
std::optional<Start> firstPaint(const std::string& program, bool snapshot) {
  sys::testing::TempDir home;
  std::vector<std::string> args;
  if (snapshot) args = {"--snapshot", home / "first.png"};
  return timedStart(program, std::move(args), childEnv(home.path()), kFlushLine);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Times of two programs started in turns, kRuns + 1 times each, each going first every
// other round, so that a change of load hits both alike; the first of each only warms the
// page cache.
struct Paired {
  std::vector<double> aMs, aCpu, bMs, bCpu;
};

// False when a start failed.
bool runPaired(Paired& out, const std::function<std::optional<Start>()>& a,
               const std::function<std::optional<Start>()>& b) {
  for (int i = 0; i <= kRuns; ++i) {
    std::optional<Start> ra, rb;
    if (i % 2) {
      ra = a();
      rb = b();
    } else {
      rb = b();
      ra = a();
    }
    if (!ra || !rb) return false;
    if (i == 0) continue;
    out.aMs.push_back(ra->wallMs);
    out.aCpu.push_back(ra->cpuMs);
    out.bMs.push_back(rb->wallMs);
    out.bCpu.push_back(rb->cpuMs);
  }
  return true;
}

void BM_StartupToFirstFrame(benchmark::State& state) {
  Paired t;
  for (auto _ : state) {
    if (!runPaired(t, [] { return firstPaint(KESTRAVA_PROGRAM, true); },
                   [] { return firstPaint(KESTRAVA_BARE_WINDOW, false); })) {
      state.SkipWithError("a program did not paint within 10 s");
      break;
    }
    state.SetIterationTime(median(t.aMs) / 1e3);
  }
  if (t.aMs.empty()) return;
  state.counters["kestrava_ms"] = median(t.aMs);
  state.counters["bare_ms"] = median(t.bMs);
  state.counters["ratio"] = median(t.aMs) / median(t.bMs);
  state.counters["kestrava_cpu_ms"] = median(t.aCpu);
  state.counters["bare_cpu_ms"] = median(t.bCpu);
  recordLoad(state);
}

// A language server's close: the unanswered shutdown, the exit and the kill after it take
// `each` together; zero for a server that answers at once.
std::vector<std::function<void()>> servers(Duration each) {
  return std::vector<std::function<void()>>(3, [each] {
    if (each > Duration::zero()) std::this_thread::sleep_for(each);
  });
}

constexpr Duration kHung = std::chrono::seconds(5);
constexpr Duration kBound = std::chrono::seconds(5);

void BM_QuitThreeHungServers(benchmark::State& state) {
  double all = 0, serial = 0;
  for (auto _ : state) {
    auto t0 = Steady::now();
    for (auto& close : servers(kHung)) close();
    serial = ms(Steady::now() - t0);
    t0 = Steady::now();
    benchmark::DoNotOptimize(CloseAll(servers(kHung), kBound));
    all = ms(Steady::now() - t0);
    state.SetIterationTime(all / 1e3);
  }
  state.counters["closeall_ms"] = all;
  state.counters["serial_ms"] = serial;
  state.counters["ratio"] = all / serial;
  recordLoad(state);
}

void BM_QuitThreeAnsweringServers(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CloseAll(servers(Duration::zero()), kBound));
  recordLoad(state);
}

BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_QuitThreeHungServers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
// Real time: the caller waits while the closers run on their own threads.
BENCHMARK(BM_QuitThreeAnsweringServers)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Sessions, each beside its peer in the same run:
// - saveSession of a workspace with 50 tabs, 200 breakpoints in 20 files and 50 carets,
//   against writing the same bytes with write and fsync (target: at most 1.5x and under
//   2 ms), and the encoding alone (under 200 µs); medians of 100 saves;
// - start-up to the first full frame with 20 tabs restored (19 Go files of about 100 KiB and
//   one of 8 MiB, the large one active), the workspace named by last.json: `kestrava` with
//   no argument from its spawn to its first flush (restoring runs in Start, before the first
//   paint), against the bare Qt window to its first flush as above; medians of 10 starts of
//   each, offscreen and on an Xvfb server of its own (target: under 350 ms, at most the
//   bare window's time plus 250 ms).

constexpr int kSaves = 100;

Result<void> writeAndSync(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail("open failed");
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
  ::close(fd);
  return ok ? Ok() : Fail("write failed");
}

void BM_SaveSession(benchmark::State& state) {
  app::testing::HeadlessApp h;
  app::App& a = h.app();
  a.root = h.home() + "/ws";
  std::string text = "package p\n\n";
  for (int i = 0; i < 60; i++) text += "func f" + std::to_string(i) + "() int { return " + std::to_string(i) + " }\n";
  std::filesystem::create_directories(a.root + "/pkg");
  for (int i = 0; i < 50; i++) {
    const std::string path = a.root + "/pkg/f" + std::to_string(i) + ".go";
    sys::testing::WriteAll(path, text);
    auto d = a.loadDoc(path);
    if (!d) return state.SkipWithError("a tab did not open");
    (*d)->st.GoTo({i, 3});
  }
  for (int f = 0; f < 20; f++)
    for (int l = 0; l < 10; l++)
      a.bps[a.root + "/pkg/f" + std::to_string(f) + ".go"][l * 5 + 1] = {l % 3 ? "" : "i > 2", l % 4 != 0};
  const app::sessionState s = a.currentSession();
  const std::string bytes = app::encodeSession(s).value();
  const std::string peer = h.home() + "/peer.json";
  std::vector<double> save, plain, encode;
  for (auto _ : state) {
    for (int i = 0; i < kSaves; ++i) {
      const auto t0 = Steady::now();
      a.saveSession();
      const auto t1 = Steady::now();
      if (!writeAndSync(peer, bytes)) return state.SkipWithError("the plain write failed");
      const auto t2 = Steady::now();
      benchmark::DoNotOptimize(app::encodeSession(s));
      const auto t3 = Steady::now();
      save.push_back(ms(t1 - t0));
      plain.push_back(ms(t2 - t1));
      encode.push_back(ms(t3 - t2));
    }
    state.SetIterationTime(median(save) / 1e3);
  }
  state.counters["save_ms"] = median(save);
  state.counters["write_fsync_ms"] = median(plain);
  state.counters["ratio"] = median(save) / median(plain);
  state.counters["encode_us"] = median(encode) * 1e3;
  state.counters["bytes"] = double(bytes.size());
  recordLoad(state);
}

// `size` bytes of the corpus from `from` on, in whole lines; each invalid byte becomes "?",
// so every file opens as UTF-8 text.
std::string goFile(size_t from, size_t size) {
  const std::string& c = bench::corpus32();
  from = c.find('\n', from) + 1;
  std::string out = c.substr(from, c.rfind('\n', from + size) + 1 - from);
  for (size_t i = 0; i < out.size();) {
    const auto d = utf8::DecodeRune(out, i);
    if (d.rune == utf8::RuneError && d.size == 1) out[i] = '?';
    i += size_t(d.size);
  }
  return out;
}

// A configuration folder whose last workspace has 20 tabs in its session.
struct restoredWorkspace {
  sys::testing::TempDir home;
  restoredWorkspace() {
    const std::string ws = home / "ws";
    for (const char* sub : {"config/kestrava", "cache", "data", "ws"}) std::filesystem::create_directories(home / sub);
    app::sessionState s;
    s.root = ws;
    for (int i = 0; i < 20; i++) {
      const std::string path = ws + "/f" + std::to_string(i) + ".go";
      sys::testing::WriteAll(path, goFile(size_t(i) * 100 * 1024, i == 0 ? 8 * bench::mib : 100 * 1024));
      s.tabs.push_back(path);
      s.cursors[path] = {};
    }
    s.active = s.tabs[0];
    s.sidebar = true;
    s.sidebarW = 250;
    s.panelH = 168;
    const sys::testing::ScopedEnv config("XDG_CONFIG_HOME", home / "config");
    sys::testing::WriteAll(app::sessionPath(ws), app::encodeSession(s).value());
    sys::testing::WriteAll(app::lastPath(), app::encodeLast(ws));
  }
};

// An X server for the benchmark alone: Xvfb picks a free display and names it.
class xvfbServer {
 public:
  xvfbServer() {
    sys::SpawnOptions o;
    o.program = "Xvfb";
    o.args = {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"};
    o.out = sys::Stdio::Pipe;
    auto p = sys::Process::Spawn(o);
    if (!p) return;
    proc_ = std::move(*p);
    const sys::Fd out = proc_->TakeStdout();
    std::string got;
    char buf[64];
    while (got.find('\n') == std::string::npos) {
      pollfd pf{out.Get(), POLLIN, 0};
      if (poll(&pf, 1, 10000) <= 0) return;
      const auto n = sys::ReadSome(out.Get(), buf, sizeof buf);
      if (!n || *n == 0) return;
      got.append(buf, *n);
    }
    display_ = ":" + got.substr(0, got.find('\n'));
  }
  ~xvfbServer() {
    if (!proc_) return;
    proc_->KillGroup();
    proc_->Reap();
  }
  const std::string& display() const { return display_; }

 private:
  std::unique_ptr<sys::Process> proc_;
  std::string display_;
};

// The children's environment on the given display (xcb), or offscreen without one.
std::vector<std::string> envOn(const std::string& home, const std::string& display) {
  std::vector<std::string> env = childEnv(home);
  if (display.empty()) return env;
  std::erase_if(env, [](const std::string& e) { return e.starts_with("DISPLAY=") || e.starts_with("QT_QPA_PLATFORM="); });
  env.insert(env.end(), {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"});
  return env;
}

void startWithSession(benchmark::State& state, bool onXvfb) {
  const restoredWorkspace fx;
  std::optional<xvfbServer> x;
  if (onXvfb) x.emplace();
  if (x && x->display().empty()) return state.SkipWithError("Xvfb did not start");
  const std::string display = x ? x->display() : "";
  Paired t;
  for (auto _ : state) {
    const bool ok = runPaired(
        t, [&] { return timedStart(KESTRAVA_PROGRAM, {}, envOn(fx.home.path(), display), kFlushLine); },
        [&] {
          sys::testing::TempDir home;
          return timedStart(KESTRAVA_BARE_WINDOW, {}, envOn(home.path(), display), kFlushLine);
        });
    if (!ok) return state.SkipWithError("a program did not reach its first frame within 10 s");
    state.SetIterationTime(median(t.aMs) / 1e3);
  }
  state.counters["kestrava_ms"] = median(t.aMs);
  state.counters["bare_ms"] = median(t.bMs);
  state.counters["over_bare_ms"] = median(t.aMs) - median(t.bMs);
  state.counters["kestrava_cpu_ms"] = median(t.aCpu);
  state.counters["bare_cpu_ms"] = median(t.bCpu);
  recordLoad(state);
}

void BM_StartupRestoredTabsOffscreen(benchmark::State& state) { startWithSession(state, false); }
void BM_StartupRestoredTabsXvfb(benchmark::State& state) { startWithSession(state, true); }

BENCHMARK(BM_SaveSession)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StartupRestoredTabsOffscreen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StartupRestoredTabsXvfb)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// ---- saving documents ----

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The peer: bytes written to a new file, synced, closed.
void plainWrite(const std::string& path, std::string_view bytes) {
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) break;
    bytes.remove_prefix(size_t(n));
  }
  fsync(fd);
  close(fd);
}

std::string iconvGB18030(const std::string& text) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  std::string out(text.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size(), outLeft = out.size();
  char* o = out.data();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

std::string withBreaks(const std::string& text, std::string_view brk) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n')
      out += brk;
    else
      out += c;
  }
  return out;
}

// The corpus with a Chinese comment line after every tenth line, cut to 32 MiB at a line.
const std::string& chineseCorpus() {
  static const std::string text = [] {
    const std::string& c = bench::corpus32();
    std::string out;
    out.reserve(c.size());
    int line = 0;
    for (size_t start = 0, nl; (nl = c.find('\n', start)) != std::string::npos && out.size() < c.size();
         start = nl + 1) {
      out.append(c, start, nl + 1 - start);
      if (++line % 10 == 0) out += "\t// 这里是中文注释：保存时按 GB18030 编码写回\n";
    }
    out.resize(out.rfind('\n', c.size()) + 1);
    return out;
  }();
  return text;
}

enum class saveCase { LF, CRLF, GB18030 };

void BM_SaveDocument(benchmark::State& state) {
  const auto which = saveCase(state.range(0));
  app::testing::HeadlessApp h;
  const std::string dir = h.home() + "/proj";
  std::filesystem::create_directories(dir);
  const std::string& utf8 = which == saveCase::GB18030 ? chineseCorpus() : bench::corpus32();
  const std::string held = which == saveCase::CRLF ? withBreaks(utf8, "\r\n") : utf8;
  auto d = h->newDoc(dir + "/doc.txt", editor::NewBuffer(held));
  if (which == saveCase::GB18030) d->enc = files::fileEncoding::GB18030;
  const std::string peerPath = dir + "/peer.txt";
  std::vector<double> ours, peer, oursCpu, peerCpu;
  int turn = 0;
  for (auto _ : state) {
    auto runOurs = [&] {
      const double c0 = cpuMs();
      const auto t0 = Steady::now();
      if (auto r = h->writeDocFile(*d); !r) state.SkipWithError(r.error().Text().c_str());
      ours.push_back(ms(Steady::now() - t0));
      oursCpu.push_back(cpuMs() - c0);
    };
    auto runPeer = [&] {
      const double c0 = cpuMs();
      const auto t0 = Steady::now();
      if (which == saveCase::GB18030)
        plainWrite(peerPath, iconvGB18030(utf8));
      else
        plainWrite(peerPath, held);
      peer.push_back(ms(Steady::now() - t0));
      peerCpu.push_back(cpuMs() - c0);
    };
    // In turns, so a change of load or of the disk's state hits both alike.
    if (turn++ % 2) {
      runOurs();
      runPeer();
    } else {
      runPeer();
      runOurs();
    }
    state.SetIterationTime(ours.back() / 1e3);
  }
  state.counters["kestrava_ms"] = median(ours);
  state.counters["peer_ms"] = median(peer);
  state.counters["ratio"] = median(ours) / median(peer);
  state.counters["kestrava_cpu_ms"] = median(oursCpu);
  state.counters["peer_cpu_ms"] = median(peerCpu);
  state.counters["MiB"] = double(held.size()) / double(bench::mib);
  recordLoad(state);
}

BENCHMARK(BM_SaveDocument)
    ->ArgName("lf0_crlf1_gb2")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(15);


// ---- the application menu ----
// - menuItems() built afresh (91 items, every label looked up in the catalogue) and
//   answered from its cache, against making a vector of 91 empty items (targets: built
//   under 200 us, cached under 100 ns);
// - Ctrl+S on a 1 MiB document, the key's press event sent to the offscreen main window,
//   until the file is written (the shell takes the chord inside the event), against
//   writeDocFile of the same document, in turns in one loop (target: at most 1.1x plus
//   1 ms); the release and the frames the key asked for are timed apart (frames_after_ms).
// The key runs inside the shell's loop, before any benchmark below makes a Qt application
// of its own (one per process at a time).

void BM_MenuBuilt(benchmark::State& state) {
  app::testing::HeadlessApp h;
  for (auto _ : state) {
    h->menuCache.clear();
    benchmark::DoNotOptimize(h->menuItems().data());
  }
  recordLoad(state);
}

void BM_MenuCached(benchmark::State& state) {
  app::testing::HeadlessApp h;
  (void)h->menuItems();
  for (auto _ : state) benchmark::DoNotOptimize(&h->menuItems());
  recordLoad(state);
}

void BM_MenuEmptyItems(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<kit::AppMenuItem> items(91);
    benchmark::DoNotOptimize(items.data());
  }
  recordLoad(state);
}

BENCHMARK(BM_MenuBuilt)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuCached)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MenuEmptyItems)->Unit(benchmark::kMicrosecond);

void BM_SaveByAccelerator(benchmark::State& state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  app::testing::HeadlessApp h;
  const std::string file = h.home() + "/proj/big.go";
  std::filesystem::create_directories(h.home() + "/proj");
  sys::testing::WriteAll(file, bench::goCorpus(bench::mib));
  std::vector<double> key, direct, keyCpu, directCpu, frames;
  char name[] = "app_bench";
  char* argv[] = {name, nullptr};
  int argc = 1;
  kit::qt::Shell::Run(argc, argv, [&] {
    h->Start({file});
    const kit::qt::ShellWindow w = h->win->shell();
    const auto end = Steady::now() + std::chrono::seconds(20);
    kit::qt::ProcessEventsUntil([&] { return h->doc() || Steady::now() > end; });
    app::Doc* d = h->doc();
    if (!d) {
      state.SkipWithError("big.go did not open");
      kit::qt::Shell::Quit();
      return;
    }
    kit::qt::RunPendingFrames(w);
    bool inserted = false;
    // One byte in or out at the start, so the document is modified and keeps its size.
    auto modify = [&] {
      d->buf->Edit({{0, inserted ? 1 : 0, inserted ? "" : "x"}});
      inserted = !inserted;
    };
    auto byKey = [&] {
      modify();
      const double c0 = cpuMs();
      const auto t0 = Steady::now();
      kit::qt::SendKeyPress(w, kit::Key::S, kit::ModCtrl);
      key.push_back(ms(Steady::now() - t0));
      keyCpu.push_back(cpuMs() - c0);
      if (d->buf->Modified()) state.SkipWithError("Ctrl+S did not save");
      const auto t1 = Steady::now();
      kit::qt::SendKeyRelease(w, kit::Key::S, kit::ModCtrl);
      frames.push_back(ms(Steady::now() - t1));
    };
    auto byCall = [&] {
      modify();
      const double c0 = cpuMs();
      const auto t0 = Steady::now();
      if (auto r = h->writeDocFile(*d); !r) state.SkipWithError(r.error().Text().c_str());
      direct.push_back(ms(Steady::now() - t0));
      directCpu.push_back(cpuMs() - c0);
    };
    byKey(), byCall();  // the first frames and writes warm up
    key.clear(), direct.clear(), keyCpu.clear(), directCpu.clear(), frames.clear();
    int turn = 0;
    for (auto _ : state) {
      if (turn++ % 2)
        byKey(), byCall();
      else
        byCall(), byKey();
      state.SetIterationTime(key.back() / 1e3);
    }
    h->allowExit = true;
    kit::qt::Shell::Quit();
  });
  if (key.empty()) return;
  state.counters["key_ms"] = median(key);
  state.counters["direct_ms"] = median(direct);
  state.counters["ratio"] = median(key) / median(direct);
  state.counters["limit_ms"] = 1.1 * median(direct) + 1;
  state.counters["key_cpu_ms"] = median(keyCpu);
  state.counters["direct_cpu_ms"] = median(directCpu);
  state.counters["frames_after_ms"] = median(frames);
  recordLoad(state);
}
BENCHMARK(BM_SaveByAccelerator)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);


// The workbench on an empty workspace folder, and the kit windows the passes run in.
struct MainView {
  kit::qt::OffscreenApp qt;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  app::testing::HeadlessApp h;
  FakeClock clock;
  kit::Window main{[this](kit::Frame& f) { h->view(f); }, *shaper};
  kit::Window bare{[](kit::Frame& f) { f.box().fillWidth().fillHeight(); }, *shaper};

  MainView() {
    const std::string ws = h.home() + "/ws";
    std::filesystem::create_directories(ws);
    h->setRoot(ws);
  }
  static MainView& get() {
    static MainView v;
    return v;
  }
  // One frame with a view pass, as a redraw asks for; answers its passes.
  int frame(kit::Window& w) {
    w.services().redraw();
    w.runFrame({{1320, 860}, 1, clock.Now(), {}});
    return w.lastPasses();
  }
};

void runPasses(benchmark::State& state, kit::Window& w) {
  MainView& v = MainView::get();
  for (int i = 0; i < 3; i++) v.frame(w);  // texts shaped, pop-up past its first pass
  int passes = 0;
  for (auto _ : state) passes += v.frame(w);
  state.counters["passes_per_frame"] = double(passes) / double(state.iterations());
  recordLoad(state);
}

void BM_MainViewPass(benchmark::State& state) {
  MainView& v = MainView::get();
  v.h->closePop();
  if (state.range(0) > 0) {
    std::vector<app::menuEntry> rows(size_t(state.range(0)));
    for (size_t i = 0; i < rows.size(); i++) rows[i].label = "打开的文件 " + std::to_string(i) + ".go";
    rows[3].mark = "✓";
    v.h->openPopAt(std::move(rows), 100, 30, 40, 20);
  }
  runPasses(state, v.main);
  v.h->closePop();
}
BENCHMARK(BM_MainViewPass)->Arg(0)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_BareWindowPass(benchmark::State& state) { runPasses(state, MainView::get().bare); }
BENCHMARK(BM_BareWindowPass)->Unit(benchmark::kMicrosecond);

// The dialog frame: full frames (view passes, layout, the Qt painter offscreen, the Qt
// shaper) of the workbench's window on a workspace with one Go file open, in turns: without
// a dialog, with a closed one, with one open whose body scrolls 40 labelled rows with a text
// field each, and, as the peer, with the kit's modal over an empty card of the dialog's size.
// Per frame, the thread's CPU time that each adds to the bare window (targets: the open
// dialog under 1 ms, the closed one under 1 us), and that of the open dialog's view passes
// and layout alone. The closed dialog's call is also timed alone, in BM_ClosedDialogCall.
class DialogWindow {
 public:
  enum Kind { Bare, Closed, Open, Card };

  // Each window has a workbench of its own, so none shares an editor's kept state.
  DialogWindow(kit::Shaper& shaper, Kind kind)
      : kind_(kind), win_([this](kit::Frame& f) { view(f); }, shaper), canvas_(kSize, 1, shaper) {
    open_ = kind == Open || kind == Card;
    values_.resize(40);
    for (size_t i = 0; i < values_.size(); i++) values_[i] = "value " + std::to_string(i);
    const std::string root = a_.home() + "/ws";
    std::filesystem::create_directories(root);
    std::ofstream go(root + "/main.go");
    go << "package main\n\nimport \"fmt\"\n\n";
    for (int i = 0; i < 60; i++)
      go << "func f" << i << "(x int) int {\n\treturn x * " << i << " // 注释\n}\n\n";
    go << "func main() { fmt.Println(f1(2)) }\n";
    go.close();
    a_->setRoot(root);
    opened_ = a_->loadDoc(root + "/main.go").has_value();
  }
  bool opened() const { return opened_; }

  // One full frame; adds the thread's CPU time of its view passes and layout, and of its
  // painting, in microseconds.
  void frame(double& build, double& paint) {
    const double t0 = threadCpuUs();
    win_.services().redraw();
    win_.runFrame({kSize, 1, Steady::now(), {}});
    const double t1 = threadCpuUs();
    canvas_.paint([&](kit::Painter& p, kit::Rect) { win_.paint(p); });
    build += t1 - t0;
    paint += threadCpuUs() - t1;
  }

 private:
  static constexpr kit::Size kSize{1320, 860};

  static double threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
  }

  void view(kit::Frame& f) {
    a_->view(f);
    if (kind_ == Bare) return;
    if (kind_ == Card) {
      f.modal(open_, [&] { f.box().size(560, 520); });
      return;
    }
    app::dialogSpec d;
    d.title = "运行配置";
    d.subtitle = "40 个字段";
    d.width = 560;
    d.height = 520;
    d.body = [&] {
      f.key("rows")
          .scroll(kit::Axis::Vertical,
                  [&] {
                    for (size_t i = 0; i < values_.size(); i++) {
                      f.key(int64_t(i));
                      app::dialogRow(f, "字段 " + std::to_string(i), [&] { f.textField(values_[i]).grow(); });
                    }
                  })
          .grow()
          .gap(8);
    };
    d.buttons = {{.label = "取消", .primary = false, .disabled = false, .click = [this] { open_ = false; }},
                 {.label = "确定", .primary = true, .disabled = false, .click = [this] { open_ = false; }}};
    d.onClose = [this] { open_ = false; };
    a_->showDialog(f, open_, overlay_, d);
  }

  app::testing::HeadlessApp a_;
  Kind kind_;
  bool open_ = false, overlay_ = false, opened_ = false;
  std::vector<std::string> values_;
  kit::Window win_;
  kit::qt::OffscreenCanvas canvas_;
};

void BM_DialogFrame(benchmark::State& state) {
  static kit::qt::OffscreenApp qt;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  DialogWindow bare(*shaper, DialogWindow::Bare), closed(*shaper, DialogWindow::Closed),
      open(*shaper, DialogWindow::Open), card(*shaper, DialogWindow::Card);
  DialogWindow* windows[4] = {&bare, &closed, &open, &card};
  double build[4] = {0, 0, 0, 0}, paint[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; i++) {
    if (!windows[i]->opened()) state.SkipWithError("main.go did not open");
    windows[i]->frame(build[i], paint[i]);  // shapes every text once
  }
  std::fill(build, build + 4, 0.0), std::fill(paint, paint + 4, 0.0);
  bool forward = true;  // each round in the other order, so no window always goes first
  for (auto _ : state) {
    for (int k = 0; k < 4; k++) {
      const int i = forward ? k : 3 - k;
      windows[i]->frame(build[i], paint[i]);
    }
    forward = !forward;
  }
  const double n = double(state.iterations());
  auto total = [&](int i) { return (build[i] + paint[i]) / n; };
  state.counters["bare_ms"] = total(0) / 1e3;
  state.counters["closed_added_us"] = total(1) - total(0);
  state.counters["open_added_ms"] = (total(2) - total(0)) / 1e3;
  state.counters["open_build_added_ms"] = (build[2] - build[0]) / n / 1e3;
  state.counters["card_added_ms"] = (total(3) - total(0)) / 1e3;
  recordLoad(state);
}

// A closed dialog's whole cost to a view pass: the call that finds its flag clear.
void BM_ClosedDialogCall(benchmark::State& state) {
  app::testing::HeadlessApp a;
  const app::dialogSpec d;
  bool open = false, overlay = false;
  kit::testing::FakeShaper shaper;
  int64_t calls = 0;
  kit::Window w(
      [&](kit::Frame& f) {
        for (int i = 0; i < 1000; i++) benchmark::DoNotOptimize(a->showDialog(f, open, overlay, d));
        calls += 1000;
      },
      shaper);
  for (auto _ : state) {
    w.services().redraw();
    w.runFrame({{800, 600}, 1, Steady::now(), {}});
  }
  state.counters["ns_per_call"] =
      benchmark::Counter(double(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  recordLoad(state);
}

BENCHMARK(BM_DialogFrame)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ClosedDialogCall)->Unit(benchmark::kMicrosecond);

// The single-instance hand-over, each beside its peer in the same run:
// - a second start: `kestrava FILE` from its spawn until it exits 0 (the running instance
//   took the file), against socket_peer, a minimal program that connects to a Unix socket,
//   writes two bytes and reads two (answered here); 10 runs of each in turns after one
//   unmeasured run; medians, with CPU time (target: under 30 ms, at most 3x);
// - the exchange alone, in this process: forwardTo against serveSingle (connect, peer check,
//   message, "ok"), against a plain Unix-socket exchange of the same bytes; medians of single
//   exchanges (target: under 1 ms, at most 2x);
// - from a second start's spawn until the running instance has read the handed-over file into
//   its new active document, seen as the file's close after reading (inotify), a fresh file
//   each time (target: under 150 ms).

// A running workbench (offscreen) with a workspace folder, listening on its socket.
struct FirstInstance {
  sys::testing::TempDir home;
  std::string work = home / "w";
  std::string sock = home / "kestrava/single.sock";  // the bench's XDG_RUNTIME_DIR is home
  std::unique_ptr<sys::Process> p;
  bool listening = false;

  FirstInstance() {
    std::filesystem::create_directories(work);
    auto r = sys::Process::Spawn(start({work}));
    if (!r) return;
    p = std::move(*r);
    for (const auto end = Steady::now() + kNoPaintLimit; !listening && Steady::now() < end;) {
      listening = bool(sys::LocalConnect(sock, std::chrono::milliseconds(800)));
      if (!listening) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~FirstInstance() {
    if (!p) return;
    p->KillGroup();
    p->Reap();
  }
  sys::SpawnOptions start(std::vector<std::string> args) const {
    sys::SpawnOptions o;
    o.program = KESTRAVA_PROGRAM;
    o.args = std::move(args);
    o.env = childEnv(home.path());
    return o;
  }
};

// Reads what comes until the end of the stream or the deadline.
void readToEnd(sys::LocalConn& c, Steady::time_point deadline) {
  char buf[16 * 1024];
  for (;;) {
    auto n = c.Read(buf, sizeof buf, deadline);
    if (!n || *n == 0) return;
  }
}

// Answers every connection "ok" once it has read it to its end.
struct OkServer {
  sys::testing::TempDir dir;
  std::string sock = dir / "ok.sock";
  std::unique_ptr<sys::LocalListener> l = sys::LocalListener::Listen(sock).value();
  std::thread t{[this] {
    while (auto c = l->Accept()) {
      const auto deadline = Steady::now() + std::chrono::seconds(3);
      readToEnd(**c, deadline);
      (void)(*c)->Write("ok", deadline);
    }
  }};
  ~OkServer() {
    l->Close();
    t.join();
  }
};

// The bytes over a plain connection, its side ended, and the two-byte answer.
bool plainExchange(const std::string& sock, std::string_view bytes) {
  const auto deadline = Steady::now() + std::chrono::seconds(2);
  auto c = sys::LocalConnect(sock, std::chrono::milliseconds(800));
  if (!c || !(*c)->Write(bytes, deadline)) return false;
  (*c)->CloseWrite();
  char buf[2];
  for (size_t got = 0; got < 2;) {
    auto n = (*c)->Read(buf + got, 2 - got, deadline);
    if (!n || *n == 0) return false;
    got += *n;
  }
  return true;
}

// One program from just before its spawn until it ended with 0.
std::optional<Start> runToExit(const sys::SpawnOptions& o) {
  const double cpu0 = childCpuMs();
  const auto t0 = Steady::now();
  auto p = sys::Process::Spawn(o);
  if (!p) return std::nullopt;
  const sys::ExitState e = (*p)->WaitExit();
  const auto t1 = Steady::now();
  (*p)->Reap();
  if (!e.Success()) return std::nullopt;
  return Start{ms(t1 - t0), childCpuMs() - cpu0};
}

void BM_SecondStart(benchmark::State& state) {
  FirstInstance first;
  OkServer ok;
  const std::string file = first.work + "/main.go";
  sys::testing::WriteAll(file, "package main\n");
  sys::SpawnOptions peer;
  peer.program = KESTRAVA_SOCKET_PEER;
  peer.args = {ok.sock};
  Paired t;
  for (auto _ : state) {
    if (!first.listening) {
      state.SkipWithError("the first instance did not listen within 10 s");
      break;
    }
    if (!runPaired(t, [&] { return runToExit(first.start({file})); }, [&] { return runToExit(peer); })) {
      state.SkipWithError("a start did not end with 0");
      break;
    }
    state.SetIterationTime(median(t.aMs) / 1e3);
  }
  if (t.aMs.empty()) return;
  state.counters["second_ms"] = median(t.aMs);
  state.counters["peer_ms"] = median(t.bMs);
  state.counters["ratio"] = median(t.aMs) / median(t.bMs);
  state.counters["second_cpu_ms"] = median(t.aCpu);
  state.counters["peer_cpu_ms"] = median(t.bCpu);
  recordLoad(state);
}

void BM_HandoverExchange(benchmark::State& state) {
  sys::testing::TempDir dir;
  auto listener = std::shared_ptr<sys::LocalListener>(sys::LocalListener::Listen(dir / "single.sock").value());
  // Room for every message: a full queue would log each one it drops.
  auto q = std::make_shared<app::handoverQueue>(size_t(1) << 20);
  std::thread serving([&] { app::serveSingle(listener, q); });
  OkServer plain;
  const std::vector<std::string> args = {dir / "main.go"};
  const std::string bytes =
      app::encodeSecondMsg({std::string(app::kSingleTag), args, std::filesystem::current_path().string()}).value();
  std::vector<double> handUs, plainUs;
  for (auto _ : state) {
    auto t0 = Steady::now();
    const bool handed = app::forwardTo(dir / "single.sock", args) == app::handOver::accepted;
    auto t1 = Steady::now();
    const bool echoed = plainExchange(plain.sock, bytes);
    const auto t2 = Steady::now();
    if (!handed || !echoed) {
      state.SkipWithError("an exchange failed");
      break;
    }
    handUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    plainUs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    state.SetIterationTime(handUs.back() / 1e6);
  }
  listener->Close();
  serving.join();
  if (handUs.empty()) return;
  state.counters["handover_us"] = median(handUs);
  state.counters["plain_us"] = median(plainUs);
  state.counters["ratio"] = median(handUs) / median(plainUs);
  recordLoad(state);
}

// Waits for the file's close after a read by some process; false at the deadline.
bool readSeen(int inotifyFd, Steady::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
  pollfd p{inotifyFd, POLLIN, 0};
  char buf[4096];
  return left > 0 && poll(&p, 1, int(left)) > 0 && read(inotifyFd, buf, sizeof buf) > 0;
}

void BM_SecondStartToActiveDocument(benchmark::State& state) {
  FirstInstance first;
  std::vector<double> openMs;
  for (auto _ : state) {
    if (!first.listening) {
      state.SkipWithError("the first instance did not listen within 10 s");
      break;
    }
    for (int i = 0; i <= kRuns; ++i) {
      const std::string file = first.work + "/f" + std::to_string(i) + ".go";
      sys::testing::WriteAll(file, "package main\n\nfunc f() {}\n");
      const sys::Fd watch(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
      inotify_add_watch(watch.Get(), file.c_str(), IN_CLOSE_NOWRITE);
      const auto t0 = Steady::now();
      auto second = sys::Process::Spawn(first.start({file}));
      const bool seen = second && readSeen(watch.Get(), t0 + kNoPaintLimit);
      const auto t1 = Steady::now();
      if (second) (*second)->Reap();
      if (!seen) {
        state.SkipWithError("the handed-over file was not read within 10 s");
        break;
      }
      if (i > 0) openMs.push_back(ms(t1 - t0));  // the first warms the page cache
    }
    if (openMs.empty()) break;
    state.SetIterationTime(median(openMs) / 1e3);
  }
  if (openMs.empty()) return;
  state.counters["to_active_ms"] = median(openMs);
  recordLoad(state);
}

BENCHMARK(BM_SecondStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_HandoverExchange)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_SecondStartToActiveDocument)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
