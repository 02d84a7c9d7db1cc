/*
 * Checks the rows a tab's menu offers, what they do when the tabs have changed since, and the
 * single question asked before several documents close. The fixture opens real files in a folder,
 * so the tests can compare what is on disk with what is left in the strip. Message boxes are
 * answered by a script in the fake window and recorded there. Closing runs through posted and
 * background work, so each test settles before it looks at the tabs.
 */
#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/views/tabs_fixture.h"

namespace kestrava::app {
namespace {

using testing::English;
using testing::readFile;
using testing::Tabs;

// The rows as "label" or "label (disabled)", dividers as "-".
std::vector<std::string> rows(const std::vector<menuEntry>& entries) {
  std::vector<std::string> out;
  for (const menuEntry& e : entries) out.push_back(e.divider ? "-" : e.label + (e.disabled ? " (disabled)" : ""));
  return out;
}

TEST(TabMenu, EntriesByPositionAndSavedState) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    int edited;  // -1 for none
    const char* tab;
    std::vector<std::string> rows;
  };
  // A lone tab has no left, right or others row. With b.go edited in the first-of-three case, two
  // of three are saved, hence Close Saved (2).
  const Case cases[] = {
      {"one saved tab", {"a.go"}, -1, "a.go", {"Close", "-", "Close All (1)", "-", "Close Saved (1)"}},
      {"one unsaved tab", {"a.go"}, 0, "a.go", {"Close", "-", "Close All (1)", "-", "Close Saved (disabled)"}},
      {"first of three",
       {"a.go", "b.go", "c.go"},
       1,
       "a.go",
       {"Close", "Close to the Right (2)", "-", "Close Others (2)", "Close All (3)", "-", "Close Saved (2)"}},
      {"middle of three",
       {"a.go", "b.go", "c.go"},
       -1,
       "b.go",
       {"Close", "Close to the Left (1)", "Close to the Right (1)", "-", "Close Others (2)", "Close All (3)", "-",
        "Close Saved (3)"}},
      {"last of three",
       {"a.go", "b.go", "c.go"},
       -1,
       "c.go",
       {"Close", "Close to the Left (2)", "-", "Close Others (2)", "Close All (3)", "-", "Close Saved (3)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tabs t(c.files);
    // Labels are translated while the menu is built, so the language must be switched before
    // tabEntries is called.
    English en;
    if (c.edited >= 0) t.edit(size_t(c.edited));
    EXPECT_EQ(rows(t.w->tabEntries(t.path(c.tab))), c.rows);
  }
  // A path that is not open gives no menu at all.
  Tabs t({"a.go"});
  EXPECT_TRUE(t.w->tabEntries(t.path("b.go")).empty());
}

TEST(TabMenu, EntriesChosenAfterTabsClosedTouchOnlyOpenOnes) {
  Tabs t({"a.go", "b.go", "c.go", "d.go"});
  const std::vector<menuEntry> menu = t.w->tabEntries(t.path("b.go"));
  // Close to the Right was offered for two tabs; both close before it is chosen.
  t.w->removeDoc(t.path("c.go"));
  t.w->removeDoc(t.path("d.go"));
  // The rows for b.go are Close, left, right, divider, others and all, so index 2 is Close to the
  // Right with the range 2 to 4. Two tabs remain, the range is cut to 2 to 2, and nothing closes.
  menu[2].action();
  t.settle();
  EXPECT_EQ(t.names(), (std::vector<std::string>{"a.go", "b.go"}));
  // Close All of four, with two left.
  menu[5].action();
  // Close All holds the range 0 to 4, which is cut to 0 to 2 and takes both tabs that are left.
  t.settle();
  EXPECT_TRUE(t.names().empty());
}

TEST(TabMenu, ClosingSeveralAsksOnceAboutTheUnsaved) {
  enum Script { Answers, Fails };
  struct Case {
    const char* name;
    Script script;
    int answer;
    bool edit;                  // b.go is modified
    bool breakWrite;            // c.go is modified and its folder became a file
    std::vector<std::string> left;
    int asked;
  };
  // The answers are button positions: 0 saves all, 1 discards, 2 cancels. The last case would
  // answer with cancel, so its empty strip shows that the box never opened.
  const Case cases[] = {
      {"cancel", Answers, 2, true, false, {"a.go", "b.go", "sub/c.go"}, 1},
      {"don't save", Answers, 1, true, false, {}, 1},
      {"save all", Answers, 0, true, false, {}, 1},
      {"save all, one write fails", Answers, 0, true, true, {"sub/c.go"}, 1},
      {"the box fails", Fails, 0, true, false, {"a.go", "b.go", "sub/c.go"}, 1},
      {"all saved", Answers, 2, false, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tabs t({"a.go", "b.go", "sub/c.go"});
    // Atomic because the box is asked from a background task while the test thread reads the
    // count.
    std::atomic<int> asked = 0;
    t.w.h.window().script.messageBox = [&](const kit::qt::MessageBoxOptions& o) -> Result<int> {
      // A failed write raises its own alert through the same script. It is answered but not
      // counted, so asked covers the question alone.
      if (o.title != "未保存的更改") return 0;  // the alert of a failed write
      asked++;
      if (c.script == Fails) return Fail("no display");
      return c.answer;
    };
    if (c.edit) t.edit(1);
    if (c.breakWrite) {
      t.edit(2);
      // With a plain file where the folder was, sub/c.go can no longer be written. Its document
      // stays modified and its tab must stay open.
      std::filesystem::remove_all(t.path("sub"));
      testing::writeFile(t.path("sub"), "now a file");
    }
    t.w->closePaths(0, 3);
    EXPECT_EQ(t.names().size(), 3u) << "nothing closes in the pass that chose the entry";
    t.settle();
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(t.names(), c.left);
    const std::string b = readFile(t.path("b.go"));
    // b.go changes on disk only when the box was shown and answered with save all. After a
    // discard, a cancel or a failed box, the edit never leaves the buffer.
    const bool saved = c.script == Answers && c.answer == 0 && c.asked > 0;
    EXPECT_EQ(b, saved ? "// edited\npackage p\n" : "package p\n");
    if (!c.asked) continue;
    // The first message is the question; in the failing write case the alert comes after it.
    const auto q = t.w.h.window().record().messages.front();
    EXPECT_EQ(q.title, "未保存的更改");
    // The first number counts the files to close, the second those with unsaved changes: b.go, and
    // c.go too when its write is set to fail.
    EXPECT_EQ(q.message, c.breakWrite ? "要关闭的 3 个文件里有 2 个未保存。" : "要关闭的 3 个文件里有 1 个未保存。");
    EXPECT_EQ(q.buttons, (std::vector<std::string>{"保存全部", "不保存", "取消"}));
    EXPECT_EQ(q.defaultIndex, 0);
    EXPECT_EQ(q.cancelIndex, 2);
    EXPECT_EQ(q.kind, kit::qt::MessageKind::Warning);
  }
}

TEST(TabMenu, CloseSavedAndCloseOthersTakeTheTabsOpenWhenChosen) {
  Tabs t({"a.go", "b.go", "c.go"});
  t.edit(1);
  // Only b.go is edited, so a.go and c.go are the saved ones and close.
  t.w->closeSaved();
  t.settle();
  EXPECT_EQ(t.names(), (std::vector<std::string>{"b.go"}));
  EXPECT_TRUE(t.w.h.window().record().messages.empty()) << "saved tabs close without a question";

  Tabs o({"a.go", "b.go", "c.go"});
  o.w->closeOthers(o.path("b.go"));
  o.settle();
  EXPECT_EQ(o.names(), (std::vector<std::string>{"b.go"}));
  // c.go was opened last and so was active; once it closes, the one tab left takes over.
  EXPECT_EQ(o.w->active, o.path("b.go"));
}

}  // namespace
}  // namespace kestrava::app
