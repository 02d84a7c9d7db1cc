// The real message boxes and open dialog on an X server (run under xvfb-run), answered
// by xdotool as a user would: workers ask, the keyboard is given to the dialog by its
// title (no window manager runs, so it would follow the pointer otherwise), keys answer.
#include "kit/qt/shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <QCoreApplication>
#include <QTimer>

#include "base/test_paths.h"
#include "kit/frame.h"

namespace kestrava::kit::qt {
namespace {

using namespace std::chrono_literals;

int run(std::function<void()> ready) {
  static int argc = 1;
  static char name[] = "kestrava-shell-dialogs-test";
  static char* argv[] = {name, nullptr};
  return Shell::Run(argc, argv, [&] {
    QTimer::singleShot(90000, [] {
      ADD_FAILURE() << "the test did not end the loop";
      QCoreApplication::exit(1);
    });
    ready();
  });
}

int sh(const std::string& cmd) { return std::system(cmd.c_str()); }

// Once a window of that title shows, gives it the keyboard, runs `before` (a shell
// command, may be empty), then the xdotool commands, a moment apart.
std::thread answer(std::string title, std::vector<std::string> keys, std::string before = {}) {
  return std::thread([=] {
    const std::string focus =
        "timeout 30 xdotool search --sync --onlyvisible --name '^" + title + "$' windowfocus --sync";
    EXPECT_EQ(sh(focus), 0) << title;
    std::this_thread::sleep_for(400ms);
    if (!before.empty()) {
      EXPECT_EQ(sh(before), 0) << before;
    }
    for (const std::string& k : keys) {
      EXPECT_EQ(sh("xdotool " + k), 0) << k;
      std::this_thread::sleep_for(300ms);
    }
  });
}

ShellWindow mainWindow() {
  ShellWindowOptions o;
  o.title = "Kestrava test";
  o.size = {640, 420};
  o.view = [](Frame& f) {
    f.column([&] { f.text("The window behind the question"); })
        .fillWidth()
        .fillHeight()
        .padding(24)
        .background(f.theme().background);
  };
  ShellWindow w = ShellWindow::Create(std::move(o));
  w.SetMain();
  w.Show();
  return w;
}

MessageBoxOptions unsaved(const ShellWindow& w, std::string title) {
  MessageBoxOptions o;
  o.window = w;
  o.kind = MessageKind::Warning;
  o.title = std::move(title);
  o.message = "2 file(s) are not saved.";
  o.detail = "These files need attention before quitting.";
  o.buttons = {"Save all", "Don't save", "Cancel"};
  o.defaultIndex = 0;
  o.cancelIndex = 2;
  return o;
}

TEST(ShellDialogs, AWorkersThreeButtonBoxIsAnsweredByEscapeEnterAndTab) {
  const struct {
    const char* keys;
    int want;
  } cases[] = {
      {"key Escape", 2},      // the cancel index
      {"key Return", 0},      // the default index
      {"key Tab Return", 1},  // the button after the default
  };
  const std::string shot = std::string(KESTRAVA_TEST_OUT) + "/message_box.png";
  std::filesystem::remove(shot);
  std::vector<Result<int>> answers;
  std::thread worker;
  const int rc = run([&] {
    ShellWindow w = mainWindow();
    worker = std::thread([&, w] {
      int i = 0;
      for (const auto& c : cases) {
        const std::string title = "Unsaved changes " + std::to_string(++i);
        // The first box is also photographed while it is open.
        const std::string before = i == 1 ? "/usr/bin/python3 -c \"import os; from PIL import ImageGrab; "
                                            "ImageGrab.grab(xdisplay=os.environ['DISPLAY']).save('" +
                                                shot + "')\""
                                          : "";
        std::thread driver = answer(title, {c.keys}, before);
        answers.push_back(MessageBox(unsaved(w, title)));
        driver.join();
      }
      Shell::Quit();
    });
  });
  worker.join();
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(answers.size(), std::size(cases));
  for (size_t i = 0; i < answers.size(); i++) {
    ASSERT_TRUE(answers[i]) << cases[i].keys << ": " << answers[i].error().Text();
    EXPECT_EQ(*answers[i], cases[i].want) << cases[i].keys;
  }
  EXPECT_TRUE(std::filesystem::exists(shot));
}

// Boxes of one window stack: the newest blocks the ones below it (Qt's window
// modality), so B, opened second, is answered first.
TEST(ShellDialogs, TwoWorkersAskingAtOnceEachGetTheirOwnAnswer) {
  Result<int> a = -1, b = -1;
  std::thread wa, wb, driver;
  const int rc = run([&] {
    ShellWindow w = mainWindow();
    driver = std::thread([&, w] {
      const auto shown = [](const char* t) {
        return sh(std::string("timeout 30 xdotool search --sync --onlyvisible --name '^") + t +
                  "$' >/dev/null");
      };
      wa = std::thread([&, w] { a = MessageBox(unsaved(w, "Question A")); });
      EXPECT_EQ(shown("Question A"), 0);
      wb = std::thread([&, w] { b = MessageBox(unsaved(w, "Question B")); });
      EXPECT_EQ(shown("Question B"), 0);
      std::this_thread::sleep_for(300ms);
      answer("Question B", {"key Return"}).join();
      wb.join();
      EXPECT_EQ(b.value_or(-1), 0);
      EXPECT_EQ(a.value_or(-1), -1);  // still open
      answer("Question A", {"key Escape"}).join();
      wa.join();
      Shell::Quit();
    });
  });
  driver.join();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(a.value_or(-1), 2);
  EXPECT_EQ(b.value_or(-1), 0);
}

TEST(ShellDialogs, AFolderPickerAnsweredByTypingAPathAndEnterReturnsThatPath) {
  const std::string dir = (std::filesystem::temp_directory_path() / "kestrava-picker-test").string();
  std::filesystem::create_directories(dir + "/chosen folder");
  Result<std::vector<std::string>> picked;
  std::thread worker;
  const int rc = run([&] {
    ShellWindow w = mainWindow();
    worker = std::thread([&, w] {
      OpenDialogOptions o;
      o.window = w;
      o.title = "Open Folder";
      o.buttonLabel = "Open";
      o.foldersOnly = true;
      o.showHidden = true;
      o.startFolder = dir;
      std::thread driver =
          answer("Open Folder", {"type --delay 20 '" + dir + "/chosen folder'", "key Return"});
      picked = OpenDialog(o);
      driver.join();
      Shell::Quit();
    });
  });
  worker.join();
  std::filesystem::remove_all(dir);
  EXPECT_EQ(rc, 0);
  ASSERT_TRUE(picked) << picked.error().Text();
  EXPECT_EQ(*picked, std::vector<std::string>{dir + "/chosen folder"});
}

}  // namespace
}  // namespace kestrava::kit::qt
