// The palette in the program's own window on the Qt shell, offscreen: keys reach it through
// the real application menu and its accelerator filter, and questions are answered by the
// shell's dialog script.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "app/testing/test_files.h"
#include "kit/qt/shell.h"
#include "kit/qt/shell_testing.h"
#include "settings/recent.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using kit::Key;
using kit::qt::PressKey;

// Runs the loop until done answers true; false after 60 s (a guard against a hang).
bool until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool late = false;
  kit::qt::ProcessEventsUntil([&] { return done() || (late = std::chrono::steady_clock::now() > end); });
  return !late || done();
}

// A while of the loop, for what must not happen.
void idle(std::chrono::milliseconds d) {
  const auto end = std::chrono::steady_clock::now() + d;
  kit::qt::ProcessEventsUntil([&] { return std::chrono::steady_clock::now() > end; });
}

TEST(PaletteWindow, CtrlPMovesUpInTheOpenPaletteAndARecentWorkspaceAsksAboutUnsavedWork) {
  std::string tmpl = (fs::temp_directory_path() / "kestrava-palette-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(tmpl.data()));
  const fs::path home = tmpl, alpha = home / "alpha", beta = home / "beta";
  for (const char* sub : {"config", "cache", "data"}) fs::create_directories(home / sub);
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  for (const char* n : {"one.go", "two.go", "three.go"}) testing::writeFile(alpha / n, "package a\n");
  testing::writeFile(beta / "main.go", "package main\n");
  settings::addRecent(beta.string());

  std::atomic<int> asked{0}, answer{2};
  kit::qt::SetDialogScript({.messageBox = [&](const kit::qt::MessageBoxOptions&) -> Result<int> {
                              asked++;
                              return answer.load();
                            },
                            .openDialog = {}});
  // The workbench lives for the process, as in the program.
  static App* const a = App::New().release();
  static int argc = 1;
  static char name[] = "kestrava-palette-test";
  static char* argv[] = {name, nullptr};
  // ASSERTs leave the body only: the loop always ends.
  const auto body = [&] {
    a->Start({alpha.string()});
    const kit::qt::ShellWindow w = a->win->shell();
    ASSERT_TRUE(until([&] { return a->index.indexSnapshot().ready; }));

    PressKey(w, Key::P, kit::ModCtrl);  // the menu's quick open
    ASSERT_TRUE(a->pal.open);
    ASSERT_TRUE(until([&] { return w.Kit()->modalOpen(); }));
    ASSERT_EQ(a->pal.items.size(), 3u);
    PressKey(w, Key::N, kit::ModCtrl);
    PressKey(w, Key::N, kit::ModCtrl);
    EXPECT_EQ(a->pal.sel, 2);
    PressKey(w, Key::P, kit::ModCtrl);  // up, not quick open again (which would select the first)
    EXPECT_EQ(a->pal.sel, 1);
    EXPECT_TRUE(a->pal.open);
    PressKey(w, Key::Escape);
    EXPECT_FALSE(a->pal.open);

    // A modified document, then a recent workspace chosen from the menu's list.
    auto d = a->loadDoc((alpha / "one.go").string());
    ASSERT_TRUE(d);
    (*d)->buf->Edit({editor::Edit{0, 0, "// edited\n"}});
    a->refresh();
    idle(std::chrono::milliseconds(200));  // the editor takes the keyboard as it becomes active
    for (const int reply : {2, 1}) {  // Cancel, then Don't save
      SCOPED_TRACE(reply);
      answer = reply;
      PressKey(w, Key::R, kit::ModCtrl);
      ASSERT_TRUE(a->pal.open && a->pal.recent);
      ASSERT_EQ(a->pal.items.size(), 2u);
      for (const char* c : {"b", "e", "t", "a"}) PressKey(w, Key(int(Key::A) + (c[0] - 'a')), 0, c);
      ASSERT_EQ(a->pal.items.size(), 1u) << a->pal.query;
      PressKey(w, Key::Enter);
      EXPECT_FALSE(a->pal.open);
      ASSERT_TRUE(until([&] { return asked == (reply == 2 ? 1 : 2) && App::tasksRunning() == 0; }));
      idle(std::chrono::milliseconds(200));
      EXPECT_EQ(a->root, (reply == 2 ? alpha : beta).string());
    }
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(a->root, beta.string());
    EXPECT_TRUE(a->docs.empty());
  };
  const int rc = kit::qt::Shell::Run(argc, argv, [&] {
    body();
    answer = 1;  // a failed body may leave modified documents: the quit's question drops them
    kit::qt::Shell::Quit();
  });
  EXPECT_EQ(rc, 0);
  kit::qt::SetDialogScript({});
  std::error_code ec;
  fs::remove_all(home, ec);
}

}  // namespace
}  // namespace kestrava::app
