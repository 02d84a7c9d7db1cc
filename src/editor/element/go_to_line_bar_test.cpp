/*
 * Drives the go-to-line bar through a popupHost as a user would: run the command, build a frame,
 * type, press Enter or Escape, then check the caret, the scroll, the focus and the bar's state.
 * The tests cover where Enter goes, the scroll restored by Escape and the texts shown.
 */
#include "editor/element/go_to_line_bar.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "editor/core/run.h"
#include "editor/element/testing/popup_host.h"

namespace kestrava::editor {
namespace {

using testing::popupHost;

// 100 lines "line 1" to "line 100", the caret at the start of line 10.
std::string hundredLines() {
  std::string t;
  for (int i = 1; i <= 100; ++i) {
    if (i == 10) t += "^";
    t += "line " + std::to_string(i) + (i < 100 ? "\n" : "");
  }
  return t;
}

TEST(GoToLineBar, EnterGoesToTheTarget) {
  struct Case {
    std::string typed;
    std::optional<Pos> want;  // none: nothing happens and the bar stays open
  };
  // The caret starts on line index 9, so +5 gives 14 and -3 gives 6; typed lines and columns count
  // from 1, so 12:4 is {11, 3}. A line past the end goes to the last one, and a column of 0 or one
  // that is no number goes to the line's start.
  const Case cases[] = {
      {"+5", Pos{14, 0}},
      {"-3", Pos{6, 0}},
      {"12:4", Pos{11, 3}},
      {"12:0", Pos{11, 0}},
      {"12:x", Pos{11, 0}},
      {"9999", Pos{99, 0}},
      {"123456789012345678901234567890", std::nullopt},
      {"x", std::nullopt},
  };
  for (const Case& c : cases) {
    popupHost p(hundredLines(), 600);
    ASSERT_TRUE(run(p.e, Command::GoToLine));
    p.h.frame();
    ASSERT_TRUE(p.h.focused("line")) << c.typed;
    p.h.type(c.typed).frame();
    p.h.key(kit::Key::Enter).frame();
    p.h.frame();
    if (!c.want) {
      EXPECT_TRUE(p.e.goTo.open) << c.typed;
      EXPECT_EQ(p.caret(), p.e.view.text.LineStart(9)) << c.typed;
      EXPECT_EQ(p.e.scrollY, 0) << c.typed;
      continue;
    }
    EXPECT_FALSE(p.e.goTo.open) << c.typed;
    EXPECT_EQ(p.e.buf()->Pos(p.caret()), *c.want) << c.typed;
    EXPECT_TRUE(p.h.focused("editor")) << c.typed;
  }
}

TEST(GoToLineBar, EscapeRestoresTheScrollAfterThePreview) {
  popupHost p(hundredLines(), 600, {}, 200);
  // A start other than 0 shows that Escape restores the scroll rather than resetting it.
  p.e.setScroll(40);
  ASSERT_TRUE(run(p.e, Command::GoToLine));
  p.h.frame();
  p.h.type("80").frame();
  EXPECT_EQ(p.e.goTo.preview, 79);
  EXPECT_EQ(p.e.scrollY, 79 * 20 - (200 - 20) / 2);  // the line centred
  EXPECT_EQ(p.caret(), p.e.view.text.LineStart(9));  // the caret stays
  p.h.key(kit::Key::Escape).frame();
  p.h.frame();
  EXPECT_FALSE(p.e.goTo.open);
  EXPECT_EQ(p.e.scrollY, 40);
  EXPECT_EQ(p.e.goTo.preview, -1);
  EXPECT_TRUE(p.h.focused("editor"));
}

TEST(GoToLineBar, CurrentLineCountsTheColumnInBytes) {
  // The accented letter takes two bytes, so the caret after it is at byte 2 of the line, shown as
  // column 3.
  popupHost p("x\n\u00e9^", 600);
  ASSERT_TRUE(run(p.e, Command::GoToLine));
  p.h.frame();
  EXPECT_TRUE(p.hasText("Current line 2 of 2, column 3"));
  auto dialog = p.node(kit::Role::Dialog);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->name, "Go to line");
  auto field = p.node(kit::Role::TextField);
  ASSERT_TRUE(field);
  EXPECT_EQ(field->placeholder, "Line 1 to 2, then :column");
}

}  // namespace
}  // namespace kestrava::editor
