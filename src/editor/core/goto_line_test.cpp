/*
 * Checks the go-to-line bar against a small fixed text. A table feeds typed texts to target and
 * compares positions, covering signs, clamping, multi-byte columns and numbers beyond 64 bits. A
 * second test runs jumpGoToLine once with a text that names nothing and once with a valid one, and
 * looks at the caret and the bar's state.
 */
#include "editor/core/goto_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "editor/document/testing/test_util.h"

namespace kestrava::editor {
namespace {

// 20 lines "line 0" ... "line 19"; line 5 is "é1é2"; the caret sits on line 10.
struct Fixture {
  Fixture() {
    std::string text;
    for (int i = 0; i < 20; ++i) text += (i == 5 ? std::string("é1é2") : "line " + std::to_string(i)) + "\n";
    text.pop_back();
    b = NewBuffer(text);
    e.init(b, nullptr, {});
    e.viewH = 100;
    e.r = {0, 0, 400, 100};
    const int64_t at = e.view.text.LineStart(10) + 2;
    e.setSels({e.newSel(at, at)}, 0);
  }
  std::shared_ptr<Buffer> b;
  Editor e;
};

TEST(GoToLineTarget, Table) {
  struct Case {
    const char* text;
    std::optional<Pos> want;
  } cases[] = {
      {"12", Pos{11, 0}},
      {" 12 ", Pos{11, 0}},
      {"12:5", Pos{11, 4}},
      {"12 : 3 ", Pos{11, 2}},
      {"+3", Pos{13, 0}},
      {"-3", Pos{7, 0}},
      {"+-3", Pos{7, 0}},  // the number's own sign
      {"-30", Pos{0, 0}},
      {"+30", Pos{19, 0}},
      {"0", Pos{0, 0}},
      {"-5", Pos{5, 0}},
      {"99", Pos{19, 0}},
      {"12:0", Pos{11, 0}},
      {"12:-2", Pos{11, 0}},
      {"12:x", Pos{11, 0}},
      {"12:", Pos{11, 0}},
      {"12:99", Pos{11, 7}},  // past the line end: the end
      {"6:2", Pos{5, 2}},     // after "é", two bytes
      {"6:3", Pos{5, 3}},
      {"6:4", Pos{5, 5}},
      {"6:9", Pos{5, 6}},
      {"20:99999999999999999999", Pos{19, 0}},  // an unreadable column
      {"99999999999999999999", std::nullopt},   // a line past 64 bits
      {"-99999999999999999999", std::nullopt},
      {"9223372036854775807", Pos{19, 0}},
      {"+9223372036854775807", Pos{19, 0}},
      {"--9223372036854775808", Pos{19, 0}},
      {"x", std::nullopt},
      {"1x", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {":5", std::nullopt},
      {"1.5", std::nullopt},
  };
  Fixture f;
  for (const Case& c : cases) {
    f.e.goTo.text = c.text;
    EXPECT_EQ(target(f.e.goTo, f.e), c.want) << '"' << c.text << '"';
  }
}

TEST(GoToLineBar, JumpPlacesACaretAndCloses) {
  Fixture f;
  f.e.goTo.open = true;
  f.e.goTo.text = "x";
  EXPECT_FALSE(jumpGoToLine(f.e));
  // A failed jump must leave the bar open so that the text can be corrected.
  EXPECT_TRUE(f.e.goTo.open);
  f.e.goTo.text = "3:2";
  f.e.goTo.preview = 2;
  ASSERT_TRUE(jumpGoToLine(f.e));
  const int64_t at = f.e.view.text.LineStart(2) + 1;
  // The jump leaves a single empty selection, and it carries the newest id the editor has handed
  // out.
  EXPECT_EQ(f.e.sels, (std::vector<sel>{{at, at, -1, f.e.nextID}}));
  EXPECT_EQ(f.e.reveal, revealCentre);
  EXPECT_FALSE(f.e.goTo.open);
  EXPECT_EQ(f.e.goTo.preview, -1);
  EXPECT_TRUE(f.e.refocus);
}

}  // namespace
}  // namespace kestrava::editor
