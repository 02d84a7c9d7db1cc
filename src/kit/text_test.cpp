// Paragraph layouts, character classes and the shaping cache of text elements.
#include <gtest/gtest.h>

#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::kit {
namespace {

using testing::FakeShaper;
using testing::Harness;

// The expected numbers follow from the fake shaper's advances, 8 px for each Latin letter and 16
// px for the wide character.
TEST(Paragraph, CaretsHitsAndSelections) {
  FakeShaper s;
  LayoutPtr l = s.shape("ab中c", {});
  ASSERT_EQ(l->lineCount(), 1);
  EXPECT_EQ(l->width(), 8 + 8 + 16 + 8);
  struct {
    int pos;
    float x;
  } carets[] = {{0, 0}, {1, 8}, {2, 16}, {3, 32}, {4, 40}};
  for (auto& c : carets) EXPECT_EQ(l->caretX(c.pos), c.x) << c.pos;
  // A hit goes to the nearer caret: the wide character spans 16 to 32, so 23 falls before its
  // middle at 24 and gives 2, while 25 gives 3. Points outside the line clamp to its ends.
  struct {
    float x;
    int pos;
  } hits[] = {{-5, 0}, {3, 0}, {5, 1}, {23, 2}, {25, 3}, {100, 4}};
  for (auto& h : hits) EXPECT_EQ(l->positionAt({h.x, 4}), h.pos) << h.x;
  auto rects = l->selectionRects(1, 3);
  ASSERT_EQ(rects.size(), 1u);
  // From the caret at 8 to the caret at 32, one line high.
  EXPECT_EQ(rects[0], (Rect{8, 0, 24, 16}));
  EXPECT_TRUE(l->selectionRects(2, 2).empty());
}

TEST(Paragraph, WrappedLines) {
  FakeShaper s;
  LayoutPtr l = s.shape("aaaa bbbb cccc", {}, {}, 100);
  ASSERT_EQ(l->lineCount(), 2);
  EXPECT_EQ(l->line(1).start, 10);
  EXPECT_EQ(l->lineOf(12), 1);
  EXPECT_EQ(l->caretX(12), 16);
  EXPECT_EQ(l->positionAt({9, 20}), 11);
  EXPECT_EQ(l->positionAt({200, 2}), 9);  // past the end of a wrapped line: before its break
  EXPECT_EQ(l->height(), 32);
  // The selection crosses the break, so it needs one rectangle on each line.
  EXPECT_EQ(l->selectionRects(3, 12).size(), 2u);
}

TEST(Paragraph, CombiningMarksHaveNoAdvance) {
  FakeShaper s;
  EXPECT_EQ(s.shape("e\xCC\x81", {})->width(), 8);  // e and a combining acute accent
}

TEST(Shaper, CharacterClasses) {
  EXPECT_TRUE(Shaper::IsWordChar(U'a'));
  EXPECT_TRUE(Shaper::IsWordChar(U'_'));
  EXPECT_TRUE(Shaper::IsWordChar(U'٣'));   // Arabic-Indic digit (Nd)
  EXPECT_FALSE(Shaper::IsWordChar(U'²'));  // superscript two (No)
  EXPECT_FALSE(Shaper::IsWordChar(U'-'));
  EXPECT_TRUE(Shaper::IsStandalone(U'中'));
  EXPECT_TRUE(Shaper::IsStandalone(U'か'));
  EXPECT_TRUE(Shaper::IsStandalone(0x30FC));
  EXPECT_FALSE(Shaper::IsStandalone(U'a'));
  EXPECT_FALSE(Shaper::IsStandalone(U'한'));
  // The same accent that the test above writes as the UTF-8 bytes CC 81.
  EXPECT_TRUE(Shaper::IsCombiningMark(0x0301));
  EXPECT_FALSE(Shaper::IsCombiningMark(U'a'));
}

TEST(Shaper, SpanEncodingIsDeterministicAndDistinct) {
  StyleSpan bold{.start = 0, .end = 3, .weight = 700};
  StyleSpan italic{.start = 0, .end = 3, .italic = true};
  StyleSpan object{.start = 3, .end = 4, .hasObject = true, .object = {12, 9, 3}};
  // a and b are separate vectors with equal contents; c differs from them only in its first span,
  // over the same range.
  std::vector<StyleSpan> a{bold, object}, b{bold, object}, c{italic, object};
  EXPECT_EQ(Shaper::EncodeSpans(a), Shaper::EncodeSpans(b));
  EXPECT_NE(Shaper::EncodeSpans(a), Shaper::EncodeSpans(c));
  EXPECT_EQ(Shaper::EncodeSpans({}), "");
}

// The view captures label by reference, so an assignment between frames shows up in the next one.
// Shape calls are compared with the count after the first frame.
TEST(TextElements, ShapedOncePerChangeAndAgainForANewGeneration) {
  std::string label = "hello";
  Harness h([&](Frame& f) {
    f.text(label);
    f.text("fixed");
  });
  h.frame();
  int first = h.shaper.shapeCalls();
  h.window.services().redraw();
  h.frame();
  EXPECT_EQ(h.shaper.shapeCalls(), first);
  label = "changed";
  h.window.services().redraw();
  h.frame();
  // Only the changed label is shaped; the other text is reused.
  EXPECT_EQ(h.shaper.shapeCalls(), first + 1);
  h.shaper.setGeneration(2);
  h.window.services().redraw();
  h.frame();
  // One call for the changed label, then two more because the new generation empties the cache and
  // both texts are shaped again.
  EXPECT_EQ(h.shaper.shapeCalls(), first + 3);
}

// The column's colour and size are set after its children have been built and must still reach
// them, except where a child sets its own.
TEST(TextElements, InheritTextColourAndFont) {
  Harness h([](Frame& f) {
    f.column([&] {
       f.text("a");
       f.text("b").textColor(Hex("#00f"));
     })
        .textColor(Hex("#f00"))
        .fontSize(20);
  });
  h.frame();
  auto lines = h.painter.of(testing::PaintOp::Kind::DrawLine);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].color, Hex("#f00"));
  EXPECT_EQ(lines[1].color, Hex("#00f"));
  // The size of 20 does not move the baseline, since the expected value is the fake shaper's
  // constant Ascent.
  EXPECT_EQ(lines[0].rect.y, FakeShaper::Ascent);  // the baseline
}

// The text is 16 px wide in a box of 100, so centring leaves (100 - 16) / 2 = 42 before it and end
// alignment 84.
TEST(TextElements, TextAlign) {
  Harness h([](Frame& f) {
    f.text("ab").textAlign(TextAlign::Center).width(100).alignSelf(Align::Start);
    f.text("ab").textAlign(TextAlign::End).width(100).alignSelf(Align::Start);
  });
  h.frame();
  auto lines = h.painter.of(testing::PaintOp::Kind::DrawLine);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rect.x, 42);
  EXPECT_EQ(lines[1].rect.x, 84);
}

}  // namespace
}  // namespace kestrava::kit

namespace kestrava::kit {
namespace {

using testing::Harness;

// Rows of texts, positional or keyed by index; inserting one row at the top shifts every
// later row's id (positional) or position in the tree (keyed).
TEST(TextElements, InsertingAtTheTopShapesOnlyTheNewTexts) {
  // Both modes must reuse the layouts, though an insertion disturbs them differently: positional
  // rows need the lookup by content.
  for (bool keyed : {false, true}) {
    bool inserted = false;
    Harness h([&](Frame& f) {
      f.scroll(Axis::Vertical, [&] {
        if (inserted) f.row([&] { f.text("a new row"); });
        for (int i = 0; i < 300; i++) {
          if (keyed) f.key(int64_t(i));
          f.row([&] {
             f.text("row " + std::to_string(i));
             // The details repeat after seven rows, so the 300 rows show 307 distinct texts, more
             // than the 256 at which the cache first looks for entries to drop.
             f.text("detail " + std::to_string(i % 7)).singleLine();
           }).gap(4);
        }
      });
    });
    h.frame();
    int before = h.shaper.shapeCalls();
    inserted = true;
    h.window.services().redraw();
    h.frame();
    // Only the text of the inserted row is new.
    EXPECT_LE(h.shaper.shapeCalls() - before, 1) << (keyed ? "keyed" : "positional");
    before = h.shaper.shapeCalls();
    inserted = false;
    h.window.services().redraw();
    h.frame();
    // Removing the row brings in no new text, so nothing may be shaped.
    EXPECT_EQ(h.shaper.shapeCalls() - before, 0) << (keyed ? "keyed" : "positional");
  }
}

// Guards against a cache that drops texts still on display: 6000 entries are far above the first
// drop threshold, and losing them would mean shaping them again in each frame.
TEST(TextElements, AViewOfManyDistinctTextsIsShapedOnce) {
  Harness h([&](Frame& f) {
    f.scroll(Axis::Vertical, [&] {
      for (int i = 0; i < 6000; i++) f.text("text " + std::to_string(i));
    });
  });
  h.frame();
  int first = h.shaper.shapeCalls();
  EXPECT_GE(first, 6000);
  for (int k = 0; k < 3; k++) {
    h.window.services().redraw();
    h.frame();
  }
  EXPECT_EQ(h.shaper.shapeCalls(), first);
}

// The full label has 17 characters, 136 px in the fake shaper, so it is cut at both widths tried
// here.
TEST(TextElements, AnEllipsisIsShapedOnceForItsWidth) {
  float width = 60;
  Harness h([&](Frame& f) { f.row([&] { f.text("a long label here").singleLine(); }).width(width); });
  h.frame();
  int first = h.shaper.shapeCalls();
  h.window.services().redraw();
  h.frame();
  EXPECT_EQ(h.shaper.shapeCalls(), first);
  width = 80;
  h.window.services().redraw();
  h.frame();
  EXPECT_EQ(h.shaper.shapeCalls(), first + 1);  // the new cut only
  auto lines = h.painter.of(testing::PaintOp::Kind::DrawLine);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].glyphs, 10);  // nine characters and the ellipsis in 80 px
}

}  // namespace
}  // namespace kestrava::kit
