// The terminal under a flood: 50 MB printed through the pty, the emulator and the element's
// coalesced paints (offscreen, the Qt painter) until the last number is on the screen, by
// seq (a write per line) and by cat (the same text in blocks), each beside the same program
// read from a bare pty (the kernel's own ceiling); the same bytes (as a pty hands them over)
// fed into our emulator alone, into libvterm's parser and state with no callbacks, and into
// a bare libvterm screen; the scroll-back's memory for 10,000 lines of 200 columns; and one
// paint of a full 200 x 50 screen of coloured text beside the same lines painted as plain
// kit text.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/run/terminal_view.h"
#include "bench/load.h"
#include "kit/qt/offscreen.h"
#include "kit/theme.h"
#include "kit/window.h"
#include "look/terminal_palette.h"
#include "sys/process.h"
#include "sys/pty.h"
#include "term/emulator.h"
#include "term/terminal.h"

namespace {

namespace kit = kestrava::kit;
namespace term = kestrava::term;
using Clock = std::chrono::steady_clock;

constexpr int kLast = 6'500'000;  // seq 1 kLast prints 50.9 MB
constexpr int kRows = 50, kCols = 200;

struct env {
  kit::qt::OffscreenApp app;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  kit::Theme th = kit::DarkTheme();
  kestrava::app::termLook look;
  kit::Size size;  // kRows x kCols cells

  env() {
    look.font.family = "DejaVu Sans Mono";
    look.font.size = 13;
    look.fg = look.cursor = th.text;
    look.bg = th.background;
    look.palette = kestrava::look::TerminalPalette(th.dark);
    look.selection = th.selection;
    look.scrollbar = th.scrollbar;
    const float w = shaper->shape("M", look.font)->width();
    const float h = std::ceil(shaper->metrics(look.font).height());
    size = {w * kCols + 0.5f, h * kRows + 0.5f};
  }
};

env& world() {
  static env e;
  return e;
}

// The element alone in a window of the terminal's size.
struct termWindow {
  std::shared_ptr<term::Terminal> t;
  kit::Window win;
  kit::qt::OffscreenCanvas canvas;
  explicit termWindow(std::shared_ptr<term::Terminal> term)
      : t(std::move(term)),
        win([this](kit::Frame& f) { kestrava::app::terminalElement(f, t, world().look).size(world().size.w, world().size.h); },
            *world().shaper),
        canvas(world().size, 1, *world().shaper) {
    win.runFrame({world().size, 1, Clock::now(), {}});
  }
  void paint() {
    canvas.paint([&](kit::Painter& p, kit::Rect) { win.paint(p); });
  }
};

// What the pty hands the emulator for seq's output: every line ends in "\r\n".
const std::string& seqBytes() {
  static const std::string bytes = [] {
    kestrava::sys::SpawnOptions o;
    o.program = "seq";
    o.args = {"1", std::to_string(kLast)};
    o.out = kestrava::sys::Stdio::Pipe;
    auto r = kestrava::sys::RunToEnd(o);
    std::string out;
    if (!r) return out;
    out.reserve(r->out.size() + r->out.size() / 6);
    for (char c : r->out) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }();
  return bytes;
}

// seq's text in a file, for cat to print in large blocks (a log, a build's saved output).
const std::string& seqFile() {
  static const std::string path = [] {
    const std::string p = "/tmp/kestrava-term-bench-seq.txt";
    std::string text;
    for (char c : seqBytes())
      if (c != '\r') text += c;
    FILE* f = fopen(p.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return p;
  }();
  return path;
}

// The programs printing the 50 MB: seq writes a line at a time (its output is line-buffered
// on a terminal), cat in blocks.
std::vector<std::string> producer(int which) {
  if (which == 0) return {"seq", "1", std::to_string(kLast)};
  return {"cat", seqFile()};
}

void BM_Through_Terminal(benchmark::State& state) {
  std::vector<double> frameMs;
  int64_t bytes = 0;
  const int64_t perRun = int64_t(seqBytes().size());  // made before the clock runs
  const std::vector<std::string> cmd = producer(int(state.range(0)));
  for (auto _ : state) {
    std::mutex mu;
    std::condition_variable cv;
    bool wanted = false;
    term::TerminalOptions o;
    o.cmd = cmd;
    o.rows = kRows;
    o.cols = kCols;
    auto t = term::Terminal::Create(o, [&] {
      std::lock_guard lock(mu);
      wanted = true;
      cv.notify_one();
    });
    if (!t) {
      state.SkipWithError(t.error().Text().c_str());
      return;
    }
    termWindow w(*t);
    // The UI loop: one paint per redraw request, at most one per display refresh.
    const auto refresh = std::chrono::microseconds(16'667);
    auto next = Clock::now();
    for (;;) {
      {
        std::unique_lock lock(mu);
        cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return wanted; });
        if (!wanted && !(*t)->Exited()) continue;
        wanted = false;
      }
      std::this_thread::sleep_until(next);
      const auto start = Clock::now();
      w.paint();
      const auto end = Clock::now();
      next = start + refresh;
      frameMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
      if ((*t)->Exited()) {
        const term::Screen s = (*t)->Snapshot();
        if (s.line(s.cursorRow - 1) != std::to_string(kLast)) state.SkipWithError("the last number is not shown");
        break;
      }
    }
    bytes += perRun;
  }
  std::sort(frameMs.begin(), frameMs.end());
  state.counters["frames"] = double(frameMs.size());
  state.counters["p99_frame_ms"] = frameMs.empty() ? 0 : frameMs[std::min(frameMs.size() - 1, frameMs.size() * 99 / 100)];
  state.SetBytesProcessed(bytes);
  recordLoad(state);
}

// The pty's own rate: the same program's output read from the master side and dropped, as
// fast as the kernel hands it over; the ceiling of the terminal's whole path.
void BM_Through_BarePty(benchmark::State& state) {
  int64_t bytes = 0, reads = 0;
  const std::vector<std::string> cmd = producer(int(state.range(0)));
  for (auto _ : state) {
    auto pty = kestrava::sys::Pty::Start({.cmd = cmd, .rows = kRows, .cols = kCols});
    if (!pty) {
      state.SkipWithError(pty.error().Text().c_str());
      return;
    }
    static char buf[65536];
    for (;;) {
      auto n = (*pty)->Read(buf, sizeof buf);
      if (!n || *n == 0) break;
      bytes += int64_t(*n);
      ++reads;
    }
    (*pty)->Child().Reap();
  }
  state.counters["bytes_per_read"] = reads ? double(bytes) / double(reads) : 0;
  state.SetBytesProcessed(bytes);
  recordLoad(state);
}

// Each program through the terminal, then through the bare pty, side by side.
void registerThrough() {
  for (int which : {0, 1}) {
    const std::string name = which == 0 ? "Seq" : "Cat";
    benchmark::RegisterBenchmark(("BM_" + name + "ThroughTerminal").c_str(), BM_Through_Terminal)
        ->Arg(which)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark(("BM_" + name + "ThroughBarePty").c_str(), BM_Through_BarePty)
        ->Arg(which)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  }
}
const bool registered = (registerThrough(), true);

void BM_SeqBytesIntoBareVterm(benchmark::State& state) {
  const std::string& bytes = seqBytes();
  for (auto _ : state) {
    VTerm* vt = vterm_new(kRows, kCols);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    for (size_t at = 0; at < bytes.size(); at += 65536)
      vterm_input_write(vt, bytes.data() + at, std::min<size_t>(65536, bytes.size() - at));
    vterm_free(vt);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  recordLoad(state);
}
BENCHMARK(BM_SeqBytesIntoBareVterm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_SeqBytesIntoEmulator(benchmark::State& state) {
  const std::string& bytes = seqBytes();
  for (auto _ : state) {
    term::Emulator e(kRows, kCols);
    for (size_t at = 0; at < bytes.size(); at += 65536) e.Feed(std::string_view(bytes).substr(at, 65536));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  recordLoad(state);
}
BENCHMARK(BM_SeqBytesIntoEmulator)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_SeqBytesIntoVtermParse(benchmark::State& state) {
  const std::string& bytes = seqBytes();
  for (auto _ : state) {
    VTerm* vt = vterm_new(kRows, kCols);
    vterm_set_utf8(vt, 1);
    vterm_state_reset(vterm_obtain_state(vt), 1);
    for (size_t at = 0; at < bytes.size(); at += 65536)
      vterm_input_write(vt, bytes.data() + at, std::min<size_t>(65536, bytes.size() - at));
    vterm_free(vt);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  recordLoad(state);
}
BENCHMARK(BM_SeqBytesIntoVtermParse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Full lines of 200 columns in a few colours, until the scroll-back is full.
void BM_ScrollbackOfFullLines(benchmark::State& state) {
  std::string line;
  for (int c = 0; c < kCols; c += 20) line += "\x1b[3" + std::to_string(1 + c / 20 % 6) + "m" + std::string(20, char('a' + c / 20));
  line += "\x1b[0m\r\n";
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += line;
  size_t bytes = 0;
  for (auto _ : state) {
    term::Emulator e(kRows, kCols);
    for (int i = 0; i < (term::kScrollbackLines + kRows) / 100 + 1; ++i) e.Feed(lines);
    bytes = e.ScrollbackBytes();
  }
  state.counters["scrollback_MB"] = double(bytes) / 1e6;
  recordLoad(state);
}
BENCHMARK(BM_ScrollbackOfFullLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// A shell's screen full of coloured text (50 lines of 200 characters, the colour changing every
// 10), and the same lines as one kit text each.
std::vector<std::string> screenLines() {
  std::vector<std::string> lines;
  for (int r = 0; r < kRows; ++r) {
    std::string l;
    for (int c = 0; c < kCols; ++c) l += char('a' + (r + c) % 26);
    lines.push_back(l);
  }
  return lines;
}

void BM_PaintFullColouredScreen(benchmark::State& state) {
  const auto lines = screenLines();
  std::string text = "\x1b[?25l";  // no cursor
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; c += 10)
      text += "\x1b[" + std::to_string(31 + (r + c / 10) % 7) + "m" + lines[size_t(r)].substr(size_t(c), 10);
    if (r + 1 < kRows) text += "\n";
  }
  const std::string file = "/tmp/kestrava-term-bench-screen.txt";
  FILE* f = fopen(file.c_str(), "wb");
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  term::TerminalOptions o;
  o.cmd = {"sh", "-c", "cat " + file + "; exec sleep 1000"};
  o.rows = kRows;
  o.cols = kCols;
  auto t = term::Terminal::Create(o, [] {});
  if (!t) {
    state.SkipWithError(t.error().Text().c_str());
    return;
  }
  termWindow w(*t);
  while ((*t)->Snapshot().line(kRows - 1) != lines.back()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (auto _ : state) w.paint();
  (*t)->Close();
  while (!(*t)->Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  recordLoad(state);
}
BENCHMARK(BM_PaintFullColouredScreen)->Unit(benchmark::kMillisecond);

void BM_PaintSameLinesAsPlainText(benchmark::State& state) {
  const auto lines = screenLines();
  kit::Window win(
      [&](kit::Frame& f) {
        f.column([&] {
           for (const std::string& l : lines) f.text(l).font(world().look.font).singleLine();
         }).size(world().size.w, world().size.h).background(world().look.bg).textColor(world().look.fg);
      },
      *world().shaper);
  win.runFrame({world().size, 1, Clock::now(), {}});
  kit::qt::OffscreenCanvas canvas(world().size, 1, *world().shaper);
  for (auto _ : state) canvas.paint([&](kit::Painter& p, kit::Rect) { win.paint(p); });
  recordLoad(state);
}
BENCHMARK(BM_PaintSameLinesAsPlainText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
