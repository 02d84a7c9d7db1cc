// The application shell, offscreen, each figure beside its peer in the same run:
// - a key through a window (key event, then its frame) with the application's 91-item
//   menu bar installed, against the same window without a bar (target: under 2 us added
//   per key, at most 1.2x), and the bar's own lookups per key against an empty bar;
// - a worker's scripted message box round trip (post, answer, wake the worker) against a
//   plain Services::post round trip that wakes a waiting worker (target: under 200 us,
//   at most 2x);
// - parsing every accelerator text of the menu against as many std::string compares
//   (target: under 20 us for the whole set).
// Everything runs in the ready callback, on the UI thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <cstdlib>

#include "kit/accelerator.h"
#include "kit/frame.h"
#include "kit/qt/shell.h"
#include "kit/qt/shell_testing.h"

namespace {

using namespace kestrava;
using namespace kestrava::kit;
using namespace kestrava::kit::qt;

// The menu's items per top-level menu: an accelerator, "" for none, "-" for a separator,
// "quit" and "fullscreen" for the two role items.
const std::vector<std::vector<const char*>>& menuTable() {
  static const std::vector<std::vector<const char*>> t{
      {"CmdOrCtrl+O", "-", "CmdOrCtrl+S", "CmdOrCtrl+Alt+S", "-", "CmdOrCtrl+W", "-", "CmdOrCtrl+R",
       "CmdOrCtrl+,", "-", "quit"},
      {"CmdOrCtrl+P",
       "",
       "CmdOrCtrl+F12",
       "CmdOrCtrl+Shift+F",
       "-",
       "",
       "-",
       "",
       "",
       "",
       "",
       "-",
       "",
       "",
       "",
       "-",
       "F2",
       "Shift+F2",
       "",
       "-",
       "CmdOrCtrl+Z",
       "CmdOrCtrl+Shift+Z",
       "-",
       "CmdOrCtrl+X",
       "CmdOrCtrl+C",
       "CmdOrCtrl+V",
       "-",
       "CmdOrCtrl+A",
       "CmdOrCtrl+/",
       "-",
       "CmdOrCtrl+Alt+L"},
      {"Ctrl+F9", "",   "-",        "Shift+F10", "Ctrl+Shift+F10", "",  "", "", "-", "Shift+F9", "F9",
       "F8",      "F7", "Shift+F8", "-",         "Ctrl+F2",        "-", "", "", "",  "-",        ""},
      {"Alt+1", "", "Alt+0", "", "", "Alt+F12", "CmdOrCtrl+Shift+R", "CmdOrCtrl+Shift+M", "CmdOrCtrl+Shift+V",
       "", "-", "", "", "-", "fullscreen"},
      {"F5", "", "", "-", "CmdOrCtrl+Enter", "", ""},
      {"", "", "-", "", ""},
  };
  return t;
}

std::vector<AppMenuItem> menuBar(int& clicks) {
  std::vector<AppMenuItem> bar;
  int n = 0;
  for (const auto& items : menuTable()) {
    AppMenuItem top;
    top.label = "Menu " + std::to_string(bar.size());
    for (const std::string a : items) {
      AppMenuItem it;
      it.label = "Item " + std::to_string(n++);
      if (a == "-") {
        it.kind = AppMenuItem::Kind::Separator;
      } else if (a == "quit") {
        it.role = AppMenuItem::Role::Quit;
      } else if (a == "fullscreen") {
        it.role = AppMenuItem::Role::ToggleFullScreen;
      } else {
        it.accelerator = a;
        it.onClick = [&clicks] { clicks++; };
      }
      top.submenu.push_back(std::move(it));
    }
    bar.push_back(std::move(top));
  }
  if (n != 91) std::abort();
  return bar;
}

std::vector<std::string> acceleratorTexts() {
  std::vector<std::string> v;
  for (const auto& items : menuTable())
    for (const std::string a : items)
      if (!a.empty() && a != "-" && a != "quit" && a != "fullscreen") v.push_back(a);
  return v;
}

// A small window: a column of labels and a focused text field that takes the key (the
// caret moves left and right).
void keyFrame(benchmark::State& state, bool withBar) {
  std::string text = "some text to move the caret through";
  bool focusNow = true;
  ShellWindowOptions o;
  o.title = "bench";
  o.size = {320, 200};
  o.view = [&](Frame& f) {
    f.column([&] {
      for (int i = 0; i < 8; i++) f.key(int64_t(i)).text("label " + std::to_string(i));
      TextFieldOptions to;
      to.focus = focusNow;
      f.key("field").textField(text, to).width(300);
    });
  };
  ShellWindow w = ShellWindow::Create(std::move(o));
  w.Show();
  int clicks = 0;
  if (withBar) (void)w.SetMenuBar(menuBar(clicks));
  RunPendingFrames(w);
  focusNow = false;
  if (!w.Kit()->textFieldFocused()) state.SkipWithError("the field has no focus");
  for (auto _ : state) PressKey(w, (state.iterations() & 1) ? Key::Left : Key::Right);
  if (clicks != 0) state.SkipWithError("a menu item took the key");
  w.Close();
}

void BM_KeyFrameNoMenuBar(benchmark::State& state) { keyFrame(state, false); }
void BM_KeyFrameWithMenuBar(benchmark::State& state) { keyFrame(state, true); }
// Medians of several runs: the two differ by far less than a loaded machine's noise.
BENCHMARK(BM_KeyFrameNoMenuBar)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_KeyFrameWithMenuBar)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// What the bar adds to each key by itself: the two lookups of a chord that is no item's.
void menuLookup(benchmark::State& state, bool withBar) {
  int clicks = 0;
  const MenuAccelerators m(withBar ? menuBar(clicks) : std::vector<AppMenuItem>{});
  Chord c{ModCtrl | ModShift, Key::K};
  for (auto _ : state) {
    benchmark::DoNotOptimize(c);
    benchmark::DoNotOptimize(m.plain(c));
    benchmark::DoNotOptimize(m.role(c));
  }
}
void BM_MenuLookupNoBar(benchmark::State& state) { menuLookup(state, false); }
void BM_MenuLookupWithBar(benchmark::State& state) { menuLookup(state, true); }
BENCHMARK(BM_MenuLookupNoBar)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MenuLookupWithBar)->Unit(benchmark::kNanosecond);

void BM_ParseMenuAccelerators(benchmark::State& state) {
  const std::vector<std::string> texts = acceleratorTexts();
  for (auto _ : state)
    for (const std::string& t : texts) benchmark::DoNotOptimize(ParseAccelerator(t));
  state.counters["texts"] = double(texts.size());
}
BENCHMARK(BM_ParseMenuAccelerators)->Unit(benchmark::kMicrosecond);

void BM_StringComparesPeer(benchmark::State& state) {
  const std::vector<std::string> texts = acceleratorTexts();
  std::vector<std::string> others = texts;
  for (auto _ : state)
    for (size_t i = 0; i < texts.size(); i++) benchmark::DoNotOptimize(texts[i] == others[i]);
}
BENCHMARK(BM_StringComparesPeer)->Unit(benchmark::kMicrosecond);

// The round trips: a worker asks and waits while the UI thread runs the loop; the time
// is the worker's, from its request to its wakeup.
ShellWindow roundTripWindow;

template <class Ask>
void roundTrips(benchmark::State& state, Ask ask) {
  for (auto _ : state) {
    std::atomic<bool> done = false;
    double seconds = 0;
    std::thread worker([&] {
      const auto t0 = std::chrono::steady_clock::now();
      ask();
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      done = true;
    });
    ProcessEventsUntil([&] { return done.load(); });
    worker.join();
    state.SetIterationTime(seconds);
  }
}

void BM_PostRoundTripPeer(benchmark::State& state) {
  Services s = roundTripWindow.Services();
  roundTrips(state, [&] {
    std::mutex mu;
    std::condition_variable cv;
    bool woken = false;
    s.post([&] {
      std::lock_guard lock(mu);
      woken = true;
      cv.notify_one();
    });
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return woken; });
  });
}
BENCHMARK(BM_PostRoundTripPeer)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_ScriptedMessageBoxRoundTrip(benchmark::State& state) {
  MessageBoxOptions o;
  o.window = roundTripWindow;
  o.title = "Unsaved changes";
  o.buttons = {"Save all", "Don't save", "Cancel"};
  roundTrips(state, [&] {
    if (MessageBox(o).value_or(-1) != 1) std::abort();
  });
}
BENCHMARK(BM_ScriptedMessageBoxRoundTrip)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  const int rc = Shell::Run(argc, argv, [] {
    ShellWindowOptions o;
    o.title = "round trips";
    o.size = {400, 300};
    roundTripWindow = ShellWindow::Create(std::move(o));
    roundTripWindow.Show();
    DialogScript script;
    script.messageBox = [](const MessageBoxOptions&) -> Result<int> { return 1; };
    SetDialogScript(std::move(script));
    benchmark::RunSpecifiedBenchmarks();
    roundTripWindow = {};
    Shell::Quit();
  });
  benchmark::Shutdown();
  return rc;
}
