// The sessions with Debian's gopls, in a scratch home, GOPATH and build cache, without
// network: ready, diagnostics in the editor and the problems, parameter-name hints, a
// restart after the process is killed, and nothing left running after the exit's close.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "app/lang/lsp_fixture.h"

namespace kestrava::app {
namespace {

using namespace std::chrono_literals;
using testing::envGuard;
using testing::statusText;

// Our own children named gopls, from their stat lines.
std::vector<pid_t> goplsChildren() {
  std::vector<pid_t> out;
  DIR* dir = opendir("/proc");
  if (!dir) return out;
  while (dirent* e = readdir(dir)) {
    const pid_t pid = pid_t(std::atol(e->d_name));
    if (pid <= 0) continue;
    auto info = sys::testing::ReadProcInfo(pid);
    if (info && info->comm == "gopls" && info->parent == getpid()) out.push_back(pid);
  }
  closedir(dir);
  return out;
}

std::vector<std::string> inlayTexts(Doc& d) {
  std::vector<std::string> out;
  for (const auto& i : d.st.ed().view.inlays) out.push_back(i.text);
  return out;
}

TEST(Gopls, SessionDiagnosticsHintsRestartAndExit) {
  KESTRAVA_NEED_PROGRAM("gopls");
  testing::HeadlessApp h;
  const std::string scratch = h.home();
  envGuard home("HOME", scratch + "/home"), gopath("GOPATH", scratch + "/gopath"),
      gocache("GOCACHE", scratch + "/gocache"), proxy("GOPROXY", "off"), flags("GOFLAGS", "-mod=mod"),
      toolchain("GOTOOLCHAIN", "local");
  setServerLookup({});  // the real gopls from PATH
  h->clock = &h.window().clock;
  const std::string root = scratch + "/w";
  testing::writeFile(root + "/go.mod", "module example.com/w\n\ngo 1.19\n");
  const std::string code =
      "package main\n\nfunc add(first, second int) int { return first + second }\n\nfunc main() {\n"
      "\tunused := 1\n\tprintln(add(1, 2))\n}\n";
  testing::writeFile(root + "/main.go", code);
  // gopls may take a while on a cold cache: up to a minute for each step.
  auto until = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 6; i++)
      if (h.drainUntil(done)) return true;
    return false;
  };
  h->setRoot(root);
  ASSERT_TRUE(until([&] { return h->lspRun("go")->state == statusText("status.lspReady", "gopls"); }))
      << h->lspRun("go")->state;
  auto loaded = h->loadDoc(root + "/main.go");
  ASSERT_TRUE(loaded);
  std::shared_ptr<Doc> d = *loaded;
  auto unusedShown = [&] {
    return d->problems.size() == 1 && d->problems[0].Line == 6 && d->problems[0].Text.find("unused") != std::string::npos &&
           d->st.Diagnostics().size() == 1;
  };
  ASSERT_TRUE(until(unusedShown));

  // Hints come 350 ms after the change, retried while gopls still answers empty.
  int polls = 0;
  auto hinted = [&] {
    // Slowly, so that gopls answers each try; asked anew when the tries ran out.
    std::this_thread::sleep_for(50ms);
    if (++polls % 40 == 0) h->scheduleInlays(*d);
    h.advance(500ms);
    auto t = inlayTexts(*d);
    return std::find(t.begin(), t.end(), "first: ") != t.end();  // gopls asks for right padding
  };
  EXPECT_TRUE(until(hinted)) << ::testing::PrintToString(inlayTexts(*d));

  // Killed after 10 s: started again, the document opened again, its diagnostics back.
  const auto before = goplsChildren();
  ASSERT_EQ(before.size(), 1u);
  h.window().clock.Advance(11s);
  d->problems.clear();
  kill(before[0], SIGKILL);
  ASSERT_TRUE(until([&] { return h->lsps.count("go") && d->opened; })) << h->lspRun("go")->state;
  ASSERT_TRUE(until(unusedShown));
  EXPECT_NE(goplsChildren(), before);

  // Fixed in the buffer: the diagnostic goes.
  const int64_t at = int64_t(code.find("\tunused"));
  d->buf->Edit({{at, at + int64_t(std::string("\tunused := 1\n").size()), ""}});
  h->lspSync(*d);
  EXPECT_TRUE(until([&] { return d->problems.empty() && d->st.Diagnostics().empty(); }));

  h->closeAllLSP();
  EXPECT_TRUE(h->lsps.empty());
  EXPECT_TRUE(until([&] { return goplsChildren().empty(); }));
  h.settle();
}

}  // namespace
}  // namespace kestrava::app
