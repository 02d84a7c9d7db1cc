// app_kill_probe: a headless workbench that is meant to be killed (scripts/kill-loop).
//   type CONFIG ROOT JOURNAL SEED [KILLMS]
//       Opens ROOT with the configuration folder CONFIG and types into its Go files at
//       random, the first one shown and the others not, until killed. Every text is written
//       to JOURNAL before it is put into its document. With KILLMS (the Unix milliseconds of
//       the previous kill), first checks that every document whose journalled text was older
//       than 5 s at that kill came back with it: prints a "LOST path" line for each one that
//       did not, then "checked N" (the documents checked), and ends with status 3 on a loss.
//   children ROOT
//       Opens the Go module ROOT with gopls, a terminal, a debug session paused at a
//       breakpoint and a task that prints nothing (go run of a quiet server, written into
//       ROOT/quietserver), prints "ready" once the server runs and runs until killed.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "app/lang/server_lookup.h"
#include "app/run/debug_session.h"
#include "app/views/workbench_fixture.h"
#include "base/sha1.h"
#include "sys/files.h"
#include "sys/path.h"
#include "sys/process.h"

using namespace kestrava;
namespace fs = std::filesystem;

namespace {

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Runs the workbench's posted and delayed work with its clock following the real one.
struct RealTime {
  app::testing::Workbench& w;
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  void step() {
    auto now = std::chrono::steady_clock::now();
    w.h.advance(now - last);
    last = now;
  }
  void sleep(std::chrono::milliseconds d) {
    auto end = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < end) {
      step();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    step();
  }
};

// The journal: "<ms> <file> <hash>" lines in JOURNAL/log, each text once in JOURNAL/<hash>.
struct Journal {
  std::string dir;
  int fd = -1;
  explicit Journal(std::string d) : dir(std::move(d)) {
    fs::create_directories(dir);
    fd = open((dir + "/log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  }
  void note(const std::string& file, const std::string& text) {
    const std::string hash = base::Sha1Hex(text, 12);
    if (!fs::exists(dir + "/" + hash)) std::ofstream(dir + "/" + hash, std::ios::binary) << text;
    const std::string line = std::to_string(nowMs()) + " " + file + " " + hash + "\n";
    (void)!write(fd, line.data(), line.size());
  }
  // The latest text of each file, with its time.
  std::map<std::string, std::pair<int64_t, std::string>> latest() const {
    std::map<std::string, std::pair<int64_t, std::string>> out;
    std::ifstream in(dir + "/log");
    int64_t ms;
    std::string file, hash;
    while (in >> ms >> file >> hash) out[file] = {ms, hash};
    for (auto& [file, v] : out) {
      auto text = sys::ReadFile(dir + "/" + v.second);
      v.second = text ? *text : "";
    }
    return out;
  }
};

std::string textOf(app::App& a, const std::string& path) {
  if (auto d = a.find(path); d && d->buf) return d->buf->String();
  auto bytes = sys::ReadFile(path);
  return bytes ? *bytes : "";
}

// The files of ROOT that are typed into, in name order.
std::vector<std::string> goFiles(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(root))
    if (e.path().extension() == ".go") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

int typeLoop(const std::string& config, const std::string& root, const std::string& journalDir, unsigned seed,
             int64_t killMs) {
  app::testing::Workbench w;
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);  // the store survives the kills
  RealTime rt{w};
  Journal journal(journalDir);
  w->setRoot(root);
  w.redraw();
  rt.sleep(std::chrono::milliseconds(700));  // the restore runs 600 ms after the opening
  if (!w.h.settle()) return 4;
  const auto files = goFiles(root);

  int status = 0;
  int checked = 0;
  if (killMs > 0) {
    for (const auto& [path, v] : journal.latest()) {
      if (killMs - v.first <= 5000) continue;  // changed too shortly before the kill
      ++checked;
      if (textOf(w.h.app(), path) != v.second) {
        std::printf("LOST %s\n", path.c_str());
        status = 3;
      }
    }
  }
  std::printf("checked %d\n", checked);
  // What the documents hold now is where the journal goes on from.
  for (const auto& f : files) journal.note(f, textOf(w.h.app(), f));
  std::fflush(stdout);
  if (status != 0) return status;

  std::vector<std::shared_ptr<app::Doc>> docs;
  for (const auto& f : files) {
    auto d = w->loadDoc(f);
    if (!d) return 4;
    docs.push_back(*d);
  }
  w->active = files.front();  // the others are typed into while not shown
  std::mt19937 rng(seed);
  const std::vector<std::string> keys = {"a", "b", "x", "z", " ", "(", ")", "{", "}", "\n", "\t", "=", ";", "\"", "中", "文"};
  for (;;) {
    auto& d = *docs[rng() % docs.size()];
    const int burst = 1 + int(rng() % 30);
    for (int k = 0; k < burst; ++k) {
      std::string text = d.buf->String();
      // Whole code points only: the Chinese letters are three bytes.
      int64_t pos = int64_t(rng() % (text.size() + 1));
      while (pos > 0 && pos < int64_t(text.size()) && (uint8_t(text[size_t(pos)]) & 0xC0) == 0x80) --pos;
      std::vector<editor::Edit> edit;
      if (rng() % 4 == 0 && text.size() > 40 && pos < int64_t(text.size())) {
        int64_t end = pos + 1;
        while (end < int64_t(text.size()) && (uint8_t(text[size_t(end)]) & 0xC0) == 0x80) ++end;
        edit = {{pos, end, ""}};
        text.erase(size_t(pos), size_t(end - pos));
      } else {
        const std::string& key = keys[rng() % keys.size()];
        edit = {{pos, pos, key}};
        text.insert(size_t(pos), key);
      }
      journal.note(d.path, text);
      d.buf->Edit(edit);
      w.redraw();
      rt.sleep(std::chrono::milliseconds(10));
    }
    if (rng() % 40 == 0) {
      w->writeDoc(d);
      w.redraw();
    }
    // Mostly short pauses, some longer than the snapshot's.
    const int pause = rng() % 10 < 7 ? 50 + int(rng() % 950) : 4000 + int(rng() % 5000);
    rt.sleep(std::chrono::milliseconds(pause));
    w.redraw();
  }
}

// A server that prints nothing: it never learns from a write that the workbench is gone.
constexpr const char* kQuietServer = R"(package main

import "time"

func main() {
	for {
		time.Sleep(time.Hour)
	}
}
)";

// Whether a process below pid runs an executable of that name.
bool runsBelow(pid_t pid, const std::string& name) {
  for (pid_t c : sys::ChildrenOf(pid))
    if (sys::BaseName(sys::ExecutableOf(c)) == name || runsBelow(c, name)) return true;
  return false;
}

int children(const std::string& root) {
  app::testing::Workbench w;
  app::setServerLookup({});  // gopls from PATH
  RealTime rt{w};
  w->setRoot(root);
  w.redraw();
  auto d = w->loadDoc(root + "/main.go");
  if (!d) return 4;
  (*d)->st.OnGutterClick(12);
  w->ensureTerm();
  w->StartDebug();
  fs::create_directories(root + "/quietserver");
  if (!sys::WriteFileAtomic(root + "/quietserver/main.go", kQuietServer)) return 4;
  w->startTask("go run ./quietserver", "go", {"run", "./quietserver"});
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  bool said = false;
  for (;;) {
    rt.sleep(std::chrono::milliseconds(20));
    w.redraw();
    const bool paused = w->dbg && w->dbg->state == app::kDbgPaused;
    const bool term = !w->terms.empty() && w->terms[0]->state == "就绪";
    if (!said && paused && term && !w->lsps.empty() && runsBelow(getpid(), "quietserver")) {
      std::printf("ready\n");
      std::fflush(stdout);
      said = true;
    }
    if (!said && std::chrono::steady_clock::now() > end) return 5;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() >= 5 && a[0] == "type")
    return typeLoop(a[1], a[2], a[3], unsigned(std::stoul(a[4])), a.size() > 5 ? std::stoll(a[5]) : 0);
  if (a.size() == 2 && a[0] == "children") return children(a[1]);
  std::fprintf(stderr, "usage: app_kill_probe type CONFIG ROOT JOURNAL SEED [KILLMS] | children ROOT\n");
  return 2;
}
