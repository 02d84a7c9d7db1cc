#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/shell/session.h"
#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "kit/testing/fake_clipboard.h"
#include "kit/testing/fake_images.h"
#include "kit/testing/harness.h"
#include "sys/testing.h"

namespace kestrava::app {
namespace {

using sys::testing::Eventually;
using sys::testing::ScopedEnv;

// The terminal page alone on a headless workbench.
struct Page {
  kit::testing::FakeImageDecoder images;  // the header's icons
  testing::HeadlessApp h;
  kit::testing::Harness frames{[this](kit::Frame& f) { h->terminalView(f); }, {900, 300}};

  ~Page() {
    // Nothing of a test's shells may outlive it.
    std::vector<std::shared_ptr<term::Terminal>> ts;
    for (const auto& s : h->terms)
      if (s->t) ts.push_back(s->t);
    h->resetTerminal();
    h.settle();
    for (const auto& t : ts) EXPECT_TRUE(Eventually([&] { return t->Finished(); }));
  }
  // A frame with view passes, as the workbench's posted redraws ask for.
  void frame() {
    frames.window.services().redraw();
    frames.frame();
  }
  termSession& cur() { return *h->terms[size_t(h->termIdx)]; }
  // Frames, with the workbench's posted work run between them, until done holds.
  bool until(const std::function<bool()>& done) {
    return Eventually([&] {
      h.drain();
      frame();
      return done();
    }, std::chrono::seconds(30));
  }
  bool ready() {
    const bool ok = until([&] { return !h->terms.empty() && cur().state == "就绪"; });
    if (!ok && !h->terms.empty()) ADD_FAILURE() << cur().state << ": " << cur().msg;
    return ok;
  }
  // Whether some line of the current terminal's screen passes ok.
  bool anyLine(const std::function<bool(const std::string&)>& ok) {
    if (!cur().t) return false;
    const term::Screen s = cur().t->Snapshot();
    for (int r = 0; r < s.rows; ++r)
      if (ok(s.line(r))) return true;
    return false;
  }
  // Whether a line of the current terminal's screen is exactly want.
  bool screenLine(std::string_view want) {
    return anyLine([&](const std::string& line) { return line == want; });
  }
  // Types a command into the terminal element, which has the focus. It waits
  // for the shell's prompt first: typed earlier, the terminal echoes the text
  // before the prompt and the command's output lands on the prompt's line.
  void typeLine(const std::string& cmd) {
    EXPECT_TRUE(until([&] { return anyLine([](const std::string& line) { return !line.empty(); }); }))
        << "no prompt";
    frames.type(cmd).frame();
    frames.key(kit::Key::Enter).frame();
  }
};

TEST(TerminalPanel, CloseTermKeepsTheCurrentSession) {
  Page p;
  struct Case {
    const char* name;
    int64_t current, close;
    int64_t wantIdx;
    int wantSame;  // the old index of the session current afterwards
  } cases[] = {
      {"tab 1 of 3 while tab 3 is current", 2, 0, 1, 2},
      {"the current last tab", 2, 2, 1, 1},
      {"a tab after the current one", 0, 1, 0, 0},
      {"an index out of range", 1, 3, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.h->resetTerminal();
    p.h->restoreTerms({0, 1, 2}, c.current);
    const auto same = p.h->terms[size_t(c.wantSame)];
    p.h->closeTerm(c.close);
    EXPECT_EQ(p.h->termIdx, c.wantIdx);
    EXPECT_EQ(p.h->terms[size_t(p.h->termIdx)], same);
  }
  p.h->resetTerminal();
  p.h->restoreTerms({1}, 0);
  p.h->closeTerm(0);
  EXPECT_TRUE(p.h->terms.empty());
  EXPECT_EQ(p.h->termIdx, 0);
}

TEST(TerminalPanel, RestoredSessionsWaitUnstarted) {
  Page p;
  sessionState s;
  s.terms = {0, 5};
  s.termIdx = 1;
  s.shellIdx = 2;
  p.h->applySession(s);
  ASSERT_EQ(p.h->terms.size(), 2u);
  EXPECT_EQ(p.h->terms[0]->shell, 0);
  EXPECT_EQ(p.h->terms[1]->shell, 0);
  for (const auto& t : p.h->terms) {
    EXPECT_FALSE(t->started);
    EXPECT_FALSE(t->t);
    EXPECT_EQ(t->state, "启动中…");
  }
  EXPECT_EQ(p.h->termIdx, 1);
  EXPECT_EQ(p.h->termShells(), (std::vector<int64_t>{0, 0}));
}

TEST(TerminalPanel, AShellThatIsNotInstalled) {
  sys::testing::TempDir bin;
  std::filesystem::create_symlink("/bin/sh", bin / "sh");
  std::optional<ScopedEnv> shell(std::in_place, "SHELL", std::nullopt);
  std::optional<ScopedEnv> path(std::in_place, "PATH", bin.path());
  const auto found = detectShells();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].Name, "Shell");
  EXPECT_TRUE(found[1].Cmd.empty());
  EXPECT_EQ(found[2].Cmd, (std::vector<std::string>{bin / "sh", "-i"}));

  Page p;
  p.h->shells = found;
  p.h->shellIdx = 1;
  EXPECT_TRUE(p.until([&] { return !p.h->terms.empty() && p.cur().state == "不可用"; }));
  EXPECT_EQ(p.cur().msg, "没有找到 Bash，请确认已安装后再点重启。");
  EXPECT_FALSE(p.cur().t);
}

TEST(TerminalPanel, ChoosingBashRestartsTheSessionWithBash) {
  KESTRAVA_NEED_PROGRAM("bash");
  KESTRAVA_NEED_PROGRAM("sh");
  sys::testing::TempDir home;
  ScopedEnv h("HOME", home.path());
  Page p;
  p.h->shellIdx = 2;
  p.frames.frame();
  ASSERT_TRUE(p.ready());
  const auto session = p.h->terms[0];
  const pid_t first = session->t->Pid();
  kit::Point bash;  // the chooser's segment, found by its name
  for (const kit::AccessibleNode& n : p.frames.window.accessibilityTree())
    if (n.name == "Bash" && n.role == kit::Role::ListItem)
      bash = {float(n.bounds.x + n.bounds.w / 2), float(n.bounds.y + n.bounds.h / 2)};
  p.frames.click(bash);
  EXPECT_TRUE(p.until([&] { return session->t && session->t->Pid() != first && session->state == "就绪"; }));
  EXPECT_EQ(p.h->terms.size(), 1u);
  EXPECT_EQ(session->shell, 1);
  EXPECT_EQ(p.h->shellIdx, 1);
  EXPECT_EQ(p.h->termShellPick, 1);
  p.typeLine("echo $0");
  EXPECT_TRUE(p.until([&] { return p.screenLine("bash") || p.screenLine(*sys::LookPath("bash")); }))
      << p.cur().t->Snapshot().text();
  p.h->newTerm();
  EXPECT_EQ(p.cur().shell, 1);  // the shell of new sessions
}

TEST(TerminalPanel, SlotsStartAndEchoTypedText) {
  KESTRAVA_NEED_PROGRAM("bash");
  const std::string bash = *sys::LookPath("bash");
  for (int64_t slot : {0, 1}) {
    SCOPED_TRACE(slot);
    sys::testing::TempDir home;
    ScopedEnv h("HOME", home.path());
    ScopedEnv sh("SHELL", bash);
    Page p;
    p.h->shellIdx = slot;
    ASSERT_TRUE(p.ready()) << p.cur().msg;
    EXPECT_EQ((*p.h->shells)[size_t(slot)].Cmd, (std::vector<std::string>{bash, "-i"}));
    p.typeLine("echo hi");
    EXPECT_TRUE(p.until([&] { return p.screenLine("hi"); })) << p.cur().t->Snapshot().text();
  }
}

TEST(TerminalPanel, SelectionCopiesAndPastesThroughTheClipboard) {
  KESTRAVA_NEED_PROGRAM("sh");
  sys::testing::TempDir home;
  ScopedEnv h("HOME", home.path());
  ScopedEnv sh("SHELL", "/bin/sh");
  ScopedEnv ps1("PS1", "$ ");
  ScopedEnv env("ENV", "");
  kit::testing::FakeClipboard clip;
  Page p;
  ASSERT_TRUE(p.ready()) << p.cur().msg;
  p.typeLine("echo one two");
  ASSERT_TRUE(p.until([&] { return p.screenLine("one two"); })) << p.cur().t->Snapshot().text();
  // Near the left edge of a cell of the terminal element, which has the focus.
  const kit::Rect area = p.frames.window.focusRect();
  const term::Screen s = p.cur().t->Snapshot();
  int row = 0;
  while (row < s.rows && s.line(row) != "one two") ++row;
  auto cell = [&](int r, int c) {
    return kit::Point{area.x + (float(c) + 0.25f) * area.w / float(s.cols), area.y + (float(r) + 0.5f) * area.h / float(s.rows)};
  };
  const kit::Mods ctrlShift = kit::Mods(kit::ModCtrl | kit::ModShift);
  struct Case {
    const char* what;
    std::function<void()> select;
    std::string copied;
  } cases[] = {
      {"a double click takes a word", [&] { p.frames.press(cell(row, 5), kit::PrimaryButton, 2).release(cell(row, 5)).frame(); }, "two"},
      {"a triple click takes the line", [&] { p.frames.press(cell(row, 1), kit::PrimaryButton, 3).release(cell(row, 1)).frame(); },
       "one two"},
      {"a drag takes the cells passed",
       [&] {
         p.frames.press(cell(row, 1)).frame();
         p.frames.move(cell(row, 5)).frame();
         p.frames.release(cell(row, 5)).frame();
       },
       "ne t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.select();
    p.frames.key(kit::Key::C, ctrlShift).frame();
    EXPECT_EQ(clip.text, c.copied);
  }
  // Pasted at the prompt, as if typed; Shift+Insert pastes too.
  clip.text = "echo pas";
  p.frames.key(kit::Key::V, ctrlShift).frame();
  clip.text = "ted\n";
  p.frames.key(kit::Key::Insert, kit::ModShift).frame();
  EXPECT_TRUE(p.until([&] { return p.screenLine("pasted"); })) << p.cur().t->Snapshot().text();
}

TEST(TerminalPanel, WithoutAWorkspaceTheShellStartsAtHome) {
  KESTRAVA_NEED_PROGRAM("sh");
  sys::testing::TempDir home;
  ScopedEnv h("HOME", home.path());
  Page p;
  p.h->shellIdx = 2;
  ASSERT_TRUE(p.ready()) << p.cur().msg;
  p.typeLine("pwd");
  EXPECT_TRUE(p.until([&] { return p.screenLine(home.path()); })) << p.cur().t->Snapshot().text();
}

TEST(TerminalPanel, ClosingTheOnlySessionStartsAFreshOne) {
  KESTRAVA_NEED_PROGRAM("sh");
  sys::testing::TempDir home;
  ScopedEnv h("HOME", home.path());
  Page p;
  p.h->shellIdx = 2;
  ASSERT_TRUE(p.ready());
  const auto old = p.h->terms[0];
  const auto oldTerm = old->t;
  p.h->closeTerm(p.h->currentTerm());  // the menu's Close Current Terminal
  p.frame();
  ASSERT_EQ(p.h->terms.size(), 1u);
  EXPECT_NE(p.h->terms[0], old);
  EXPECT_TRUE(p.h->terms[0]->started);
  EXPECT_TRUE(p.ready());
  EXPECT_TRUE(Eventually([&] { return oldTerm->Finished(); }));
}

TEST(TerminalPanel, AStartThatFinishesAfterItsSessionClosedLeavesNoShell) {
  KESTRAVA_NEED_PROGRAM("pgrep");
  sys::testing::TempDir dir;
  // A shell of a name of its own, so that pgrep finds it and nothing else.
  const std::string shell = dir / "klateshell";
  std::filesystem::copy_file("/bin/sh", shell);
  ScopedEnv sh("SHELL", shell);
  ScopedEnv h("HOME", dir.path());
  Page p;
  p.h->shellIdx = 0;
  p.h->newTerm();
  p.h->closeTerm(0);
  // The start's result arrives after the close; it is closed at once.
  p.h.settle();
  EXPECT_TRUE(p.h->terms.empty());
  EXPECT_TRUE(Eventually([&] { return testing::runCommand("pgrep -x klateshell").empty(); }))
      << testing::runCommand("ps -ef");
}

}  // namespace
}  // namespace kestrava::app
