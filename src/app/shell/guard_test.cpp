/*
 * Runs the unsaved-changes questions, the workspace switch and the recent-projects list against a
 * headless app with real files under its home folder. Bench opens those files and replaces the
 * message box with a script that returns a preset answer and counts the calls. A test sets the
 * answer, triggers an action, settles, and then compares the recorded window calls, the open
 * documents and the files on disk. Settling has to come before those checks, because the guards
 * return while the question is still unanswered.
 */
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/testing/test_files.h"
#include "app/testing/headless_app.h"
#include "i18n/catalog.h"
#include "settings/recent.h"

namespace kestrava::app {
namespace {

using testing::readFile;

namespace fs = std::filesystem;
using testing::HeadlessApp;

// A workspace with files open in tabs, and scripted answers to the questions.
struct Bench {
  HeadlessApp h;
  fs::path root = fs::path(h.home()) / "proj";
  // Atomic because the question runs in a background task while the test sets the answer and reads
  // the count. The default, 2, is cancel.
  std::atomic<int> answer{2};
  std::atomic<int> asked{0};

  explicit Bench(std::vector<std::string> names = {"a.go", "b.go"}) {
    fs::create_directories(root);
    // The script captures this, so a Bench must stay where it was built.
    h.window().script.messageBox = [this](const kit::qt::MessageBoxOptions&) -> Result<int> {
      asked++;
      return answer.load();
    };
    h->setRoot(root.string());
    for (const auto& n : names) {
      fs::create_directories((root / n).parent_path());
      // The temporary stream closes at the end of the statement, so the text is on disk before
      // loadDoc reads it.
      std::ofstream(root / n) << "package p\n";
      EXPECT_TRUE(h->loadDoc((root / n).string()));
    }
  }
  // Inserts at the very start, turning "package p\n" into "// edited\npackage p\n"; the index
  // follows the order of the names given to Bench.
  void edit(size_t i) { h->docs[i]->buf->Edit({editor::Edit{0, 0, "// edited\n"}}); }
  std::string at(const char* n) const { return (root / n).string(); }
  // Hands the event straight to the guard, so it adds nothing to the window's recorded closes;
  // those come from the app itself.
  bool closeAllowed() {
    kit::qt::CloseEvent e;
    h->guardClose(e);
    return !e.vetoed();
  }
  bool quitAllowed() {
    kit::qt::QuitEvent e;
    h->guardQuit(e);
    return !e.vetoed();
  }
  // Runs posted work until the question's answer was handled.
  void settle() { ASSERT_TRUE(h.settle()); }
  // Alerts are recorded in the same list, so this returns an alert when one came last.
  kit::qt::MessageBoxOptions lastQuestion() { return h.window().record().messages.back(); }
};

// Each block builds its own Bench, since exitPending and allowExit live on in the app from one
// attempt to the next.
TEST(Guard, TheStatesOfAnEnding) {
  {
    Bench b;
    EXPECT_TRUE(b.closeAllowed());  // nothing modified
    EXPECT_EQ(b.asked, 0);
  }
  {
    Bench b;
    b.edit(0);
    b.answer = 2;
    EXPECT_FALSE(b.closeAllowed());
    EXPECT_TRUE(b.h->exitPending);
    EXPECT_FALSE(b.closeAllowed());  // a second close while the question is open
    // Close and quit share the pending flag, so the quit is vetoed too and the count stays at 1.
    EXPECT_FALSE(b.quitAllowed());
    b.settle();
    EXPECT_EQ(b.asked, 1);
    const auto q = b.lastQuestion();
    EXPECT_EQ(q.title, "未保存的更改");
    EXPECT_EQ(q.message, "有 1 个文件尚未保存。");
    EXPECT_EQ(q.detail, "退出前需要处理这些文件。");
    EXPECT_EQ(q.buttons, (std::vector<std::string>{"保存全部", "不保存", "取消"}));
    EXPECT_EQ(q.defaultIndex, 0);
    EXPECT_EQ(q.cancelIndex, 2);
    EXPECT_EQ(b.h.window().record().closes, 0);
    EXPECT_FALSE(b.closeAllowed());  // cancelled: the next close asks again
    b.settle();
    EXPECT_EQ(b.asked, 2);
  }
  {
    Bench b;  // save all, every write succeeds: the window is closed again, and that passes
    b.edit(0);
    b.edit(1);
    b.answer = 0;
    EXPECT_FALSE(b.closeAllowed());
    b.settle();
    // This one close is the repeat made after the answer.
    EXPECT_EQ(b.h.window().record().closes, 1);
    EXPECT_TRUE(b.h->allowExit);
    EXPECT_TRUE(b.closeAllowed());
    EXPECT_EQ(readFile(b.at("a.go")), "// edited\npackage p\n");
    EXPECT_EQ(readFile(b.at("b.go")), "// edited\npackage p\n");
  }
  {
    Bench b;  // don't save, from a quit: quit again, files untouched
    b.edit(0);
    b.answer = 1;
    EXPECT_FALSE(b.quitAllowed());
    b.settle();
    EXPECT_EQ(b.h.window().record().quits, 1);
    // The buffer of a.go is still modified here; the quit passes only because allowExit is set.
    EXPECT_TRUE(b.quitAllowed());
    EXPECT_EQ(readFile(b.at("a.go")), "package p\n");
  }
}

TEST(Guard, AFailedWriteStopsTheRestAndKeepsTheWindow) {
  Bench b({"sub/a.go", "b.go"});
  b.edit(0);
  b.edit(1);
  // The first document's folder becomes a regular file, so its write fails.
  fs::remove_all(b.root / "sub");
  std::ofstream(b.root / "sub") << "x";
  b.answer = 0;
  EXPECT_FALSE(b.closeAllowed());
  b.settle();
  const auto rec = b.h.window().record();
  EXPECT_EQ(rec.closes, 0);
  ASSERT_EQ(rec.messages.size(), 2u);  // the question, then one alert
  EXPECT_EQ(rec.messages[1].title, "保存失败");
  // rfind from position 0 tests for a prefix: the path and a line break. The size check below then
  // demands some error text after them.
  EXPECT_EQ(rec.messages[1].message.rfind(b.at("sub/a.go") + "\n", 0), 0u) << rec.messages[1].message;
  EXPECT_GT(rec.messages[1].message.size(), b.at("sub/a.go").size() + 1);
  // b.go comes second in the list, so the failure before it leaves it unwritten although it was
  // modified.
  EXPECT_EQ(readFile(b.at("b.go")), "package p\n");
  EXPECT_FALSE(b.h->allowExit);
}

TEST(SwitchRoot, AsksOnlyWithModifiedDocuments) {
  struct Case {
    bool modified;
    int answer;
    bool switched;
    bool written;
  };
  // The first case switches despite its cancel answer, because with nothing modified no question
  // is asked.
  for (const Case& c : {Case{false, 2, true, false}, Case{true, 2, false, false}, Case{true, 0, true, true},
                        Case{true, 1, true, false}}) {
    Bench b;
    const fs::path other = fs::path(b.h.home()) / "other";
    fs::create_directories(other);
    if (c.modified) b.edit(0);
    b.answer = c.answer;
    b.h->switchRoot(other.string());
    ASSERT_TRUE(b.h.settle());
    SCOPED_TRACE(std::to_string(c.modified) + " answer " + std::to_string(c.answer));
    EXPECT_EQ(b.asked, c.modified ? 1 : 0);
    EXPECT_EQ(b.h->root == other.string(), c.switched);
    EXPECT_EQ(b.h->docs.empty(), c.switched);
    // A write shows as a.go no longer holding its first text.
    EXPECT_EQ(readFile(b.at("a.go")) != "package p\n", c.written);
    if (c.modified) { EXPECT_EQ(b.lastQuestion().detail, "切换工作区会关闭当前打开的文件。"); }
  }
}

TEST(CloseDoc, TheQuestionForAModifiedTab) {
  for (int answer : {0, 1, 2}) {
    Bench b;
    b.edit(0);
    b.answer = answer;
    b.h->CloseDoc(b.at("a.go"));
    ASSERT_TRUE(b.h.settle());
    SCOPED_TRACE(answer);
    const auto q = b.lastQuestion();
    EXPECT_EQ(q.title, "未保存的更改");
    EXPECT_EQ(q.message, "a.go 有未保存的更改。");
    EXPECT_EQ(q.buttons, (std::vector<std::string>{"保存", "不保存", "取消"}));
    // Save and discard both remove the tab, leaving one of two; only save changes the file.
    EXPECT_EQ(b.h->docs.size(), answer == 2 ? 2u : 1u);
    EXPECT_EQ(readFile(b.at("a.go")), answer == 0 ? "// edited\npackage p\n" : "package p\n");
  }
  Bench b({"sub/a.go"});
  b.edit(0);
  fs::remove_all(b.root / "sub");
  std::ofstream(b.root / "sub") << "x";
  b.answer = 0;
  b.h->CloseDoc(b.at("sub/a.go"));
  ASSERT_TRUE(b.h.settle());
  // Message 0 is the question and message 1 the alert about the failed write.
  EXPECT_EQ(b.h.window().record().messages[1].title, "保存失败");
  ASSERT_EQ(b.h->docs.size(), 1u);
  EXPECT_TRUE(b.h->docs[0]->buf->Modified());
}

// The catalogued texts of questions and alerts follow a language switch at once, as the menus
// do, without a restart.
TEST(CloseDoc, QuestionsAndAlertsSpeakTheLanguageJustApplied) {
  struct Case {
    const char* lang;
    std::string title;
    std::vector<std::string> buttons;
    std::string openFailed;
  };
  const Case cases[] = {
      {"en", "Unsaved changes", {"Save", "Don't save", "Cancel"}, "Could not open"},
      {"zh-CN", "未保存的更改", {"保存", "不保存", "取消"}, "打开失败"},
  };
  // One Bench serves both languages: the answer stays cancel, so a.go is still open and modified
  // in the second round.
  Bench b;
  b.edit(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    b.h->previewLanguage(c.lang);
    b.h->CloseDoc(b.at("a.go"));
    ASSERT_TRUE(b.h.settle());
    EXPECT_EQ(b.lastQuestion().title, c.title);
    EXPECT_EQ(b.lastQuestion().buttons, c.buttons);
    // This file was never created, so opening it raises an alert, which becomes the last message.
    b.h->OpenFile(b.at("missing.go"));
    ASSERT_TRUE(b.h.settle());
    EXPECT_EQ(b.lastQuestion().title, c.openFailed);
  }
  // The Chinese case runs last, which leaves the language whose texts the other tests expect.
  EXPECT_EQ(i18n::Lang(), "zh-CN");
}

TEST(Recent, ThePaletteRowsAndTheWelcomeList) {
  HeadlessApp h;
  // With no recent projects a message appears and the palette stays closed.
  h->OpenRecent();
  h.drain();
  ASSERT_EQ(h.window().record().messages.size(), 1u);
  EXPECT_EQ(h.window().record().messages[0].title, "最近项目");
  EXPECT_EQ(h.window().record().messages[0].message, "还没有打开过任何项目");
  EXPECT_FALSE(h->pal.open);

  std::vector<std::string> folders;
  for (const char* n : {"one", "two", "three"}) {
    folders.push_back((fs::path(h.home()) / n).string());
    fs::create_directories(folders.back());
    settings::addRecent(folders.back());
  }
  h->OpenRecent();
  EXPECT_TRUE(h->pal.open);
  EXPECT_TRUE(h->pal.recent);
  ASSERT_EQ(h->pal.items.size(), 3u);
  EXPECT_EQ(h->pal.items[0].Label, "three");  // newest first
  EXPECT_EQ(h->pal.items[0].Hint, folders[2]);
  EXPECT_EQ(h->pal.items[0].Path, folders[2]);
  EXPECT_EQ(h->pal.items[2].Idx, 2);
  EXPECT_EQ(h->pal.refsAll.size(), 3u);
  EXPECT_EQ(h->pal.sel, 0);

  EXPECT_EQ(h->recentEntries().size(), 3u);
  // A folder that is gone drops out of the list: without "two", the rows are "three" and "one", so
  // row 1 is folders[0].
  fs::remove_all(folders[1]);
  const auto rows = h->recentEntries();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "three");
  EXPECT_EQ(rows[1].full, folders[0]);
  h->OpenRecent();
  EXPECT_EQ(h->pal.items.size(), 2u);
}

}  // namespace
}  // namespace kestrava::app
