/*
 * Checks how a diff side decorates its editor, in three ways. Looks, numbers, changed words and
 * presses are asked of the side directly after a layout. Painting goes to a recording painter
 * whose operations are then picked out by kind and colour. Annotations, hunk actions and the
 * gutter button need a real view, so the last test runs both editors in a window harness,
 * alternating frames with the state's preparation. Most texts are three to five short lines, so
 * that rows of 20 pixels make the expected positions easy to work out.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "editor/diffview/patch.h"
#include "editor/diffview/testing/laid_diff.h"
#include "editor/core/wheel.h"
#include "editor/element/element.h"
#include "kit/testing/harness.h"
#include "kit/testing/recording_painter.h"

namespace kestrava::editor {
namespace {

using kit::Hex;
using testing::laidDiff;
using K = kit::testing::PaintOp::Kind;

// The two backgrounds fall on either side of the limit between dark and light. Added, Deleted and
// Modified all differ, so a mixed colour tells which of them went into it.
Theme themed(bool dark) {
  Theme t;
  t.Background = dark ? Hex("#282C34") : Hex("#FFFFFF");
  t.Text = dark ? Hex("#DDDDDD") : Hex("#222222");
  t.Added = Hex("#22AA44");
  t.Deleted = Hex("#DD3333");
  t.Modified = Hex("#3366EE");
  return t;
}

kit::InputEvent press(float x, float y, kit::Mods mods = 0) { return {kit::PointerDown{{x, y}, kit::PrimaryButton, 1, mods}}; }

TEST(DiffSide, LineLooks) {
  struct Case {
    const char* name;
    bool dark;
    DiffSide side;
    int line;
    // Runs before the layout, so options and selections are in place when the side is laid out.
    std::function<void(DiffState&)> set;
    // Receives the theme that the side's editor ended up with, so the expected mixes start from
    // the same colours as the code under test.
    std::function<lineLook(const Theme&)> want;
  };
  // The look of a changed line before options: fills mixed by the given weights, number and bar in
  // the full colour, and the side's sign.
  auto changedLook = [](const Theme& t, DiffSide side, float line, float gutter) {
    const kit::Color c = side == DiffOld ? t.Deleted : t.Added;
    return lineLook{mixLab(t.Background, c, line), mixLab(t.Background, c, gutter), c, c, false, side == DiffOld ? "-" : "+"};
  };
  auto none = [](DiffState&) {};
  const Case cases[] = {
      {"old line dark: 20 % and 15 %", true, DiffOld, 1, none, [&](const Theme& t) { return changedLook(t, DiffOld, .2f, .15f); }},
      {"new line dark", true, DiffNew, 1, none, [&](const Theme& t) { return changedLook(t, DiffNew, .2f, .15f); }},
      {"old line light: 12 % and 9 %", false, DiffOld, 1, none, [&](const Theme& t) { return changedLook(t, DiffOld, .12f, .09f); }},
      {"new line light", false, DiffNew, 1, none, [&](const Theme& t) { return changedLook(t, DiffNew, .12f, .09f); }},
      {"unchanged line", true, DiffNew, 0, none, [](const Theme&) { return lineLook{}; }},
      {"no background keeps the bar", true, DiffNew, 1, [](DiffState& s) { s.NoBackground = true; },
       [&](const Theme& t) {
         lineLook l = changedLook(t, DiffNew, .2f, .15f);
         l.bg = l.gutter = {};
         return l;
       }},
      {"signs: no bar", true, DiffOld, 1, [](DiffState& s) { s.Indicators = DiffSigns; },
       [&](const Theme& t) {
         lineLook l = changedLook(t, DiffOld, .2f, .15f);
         l.bar = {};
         return l;
       }},
      {"no indicators and no background: nothing but the number colour and sign", true, DiffOld, 1,
       [](DiffState& s) { s.Indicators = DiffNoIndicators, s.NoBackground = true; },
       [&](const Theme& t) { return lineLook{{}, {}, t.Deleted, {}, false, "-"}; }},
      {"selected outside hunks", true, DiffNew, 0, [](DiffState& s) { s.SetSelectedLines(DiffNew, 1, 0, true); },
       [](const Theme& t) {
         return lineLook{mixLab(t.Background, t.Modified, .18f), mixLab(t.Background, t.Modified, .3f), t.Modified, {}, false, ""};
       }},
      {"selected inside a hunk", false, DiffNew, 1, [](DiffState& s) { s.SetSelectedLines(DiffNew, 0, 1, true); },
       [&](const Theme& t) {
         lineLook l = changedLook(t, DiffNew, .12f, .09f);
         // The selection is mixed into the already tinted fills and takes over the number's
         // colour, while the bar and the sign still show the change.
         l.bg = mixLab(l.bg, t.Modified, .18f), l.gutter = mixLab(l.gutter, t.Modified, .3f), l.number = t.Modified;
         return l;
       }},
      {"a selection of the other side", true, DiffOld, 0, [](DiffState& s) { s.SetSelectedLines(DiffNew, 0, 1, true); },
       [](const Theme&) { return lineLook{}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the diff, which holds a pointer to it, so that it outlives the diff.
    const Theme th = themed(c.dark);
    laidDiff d("a\nb\nc\n", "a\nB\nc\n");
    d.s.Theme = &th;
    c.set(d.s);
    d.lay();
    const lineLook got = d.s.sides[c.side].lineStyle(c.line), want = c.want(d.ed(c.side).theme);
    EXPECT_EQ(got.bg, want.bg);
    EXPECT_EQ(got.gutter, want.gutter);
    EXPECT_EQ(got.number, want.number);
    EXPECT_EQ(got.bar, want.bar);
    EXPECT_EQ(got.sign, want.sign);
  }
}

TEST(DiffSide, APureInsertionColoursNoOldLine) {
  laidDiff d("a\nc\n", "a\nb\nc\n");
  d.lay();
  for (int line : {0, 1, 2}) EXPECT_FALSE(d.s.sides[DiffOld].lineStyle(line).bg.visible()) << line;
  EXPECT_TRUE(d.s.sides[DiffNew].lineStyle(1).bg.visible());
}

TEST(DiffSide, WordsOfChangedLines) {
  laidDiff d("let a = 1\n", "let b = 1\n");
  d.lay();
  // The range is half-open: column 4 alone, where a and b differ.
  EXPECT_EQ(d.s.sides[DiffOld].words(0), (std::vector<diff::diffRange>{{4, 5}}));
  EXPECT_EQ(d.s.sides[DiffNew].words(0), (std::vector<diff::diffRange>{{4, 5}}));
  // The option is read on each call, so no new layout is needed.
  d.s.Inline = DiffInlineOff;
  EXPECT_TRUE(d.s.sides[DiffNew].words(0).empty());
}

// Covers a whole text, an empty side and the excerpts of a patch, where the numbers jump from one
// hunk to the next.
TEST(DiffSide, Numbers) {
  laidDiff d("", "a\nb\n");
  d.lay();
  EXPECT_EQ(d.s.sides[DiffOld].number(0), -1) << "an empty side has no numbers";
  EXPECT_EQ(d.s.sides[DiffNew].number(1), 2);

  FilePatch p;
  p.Hunks = {{10, 2, 12, 3, "", {" a", "+b", " c"}}, {40, 1, 43, 1, "", {"-x", "+y"}}};
  SetPatch(d.s, p);
  d.lay();
  // Excerpts: old (a, c, x), new (a, b, c, y).
  EXPECT_EQ(d.s.sides[DiffOld].number(0), 10);
  EXPECT_EQ(d.s.sides[DiffOld].number(1), 11);
  EXPECT_EQ(d.s.sides[DiffOld].number(2), 40);
  // The third line of the new excerpt starting at 12, so 12 + 2.
  EXPECT_EQ(d.s.sides[DiffNew].number(2), 14);
  EXPECT_EQ(d.s.sides[DiffNew].number(3), 43);
  EXPECT_EQ(d.s.sides[DiffOld].oldNumber(2), 40);
}

// Runs the same presses with line selection off and on: the block takes them either way, and only
// the selection differs.
TEST(DiffSide, PressesOnTheDeletedLinesBlock) {
  for (bool lineSelection : {false, true}) {
    SCOPED_TRACE(lineSelection);
    laidDiff d("a\nb\nb2\nb3\nc\n", "a\nc\n");
    d.s.Layout = DiffUnified;
    d.s.LineSelection = lineSelection;
    d.lay();
    Editor& e = d.ed(DiffNew);
    diffSide& side = d.s.sides[DiffNew];
    const block del = d.blocks(DiffNew).at(0);
    ASSERT_EQ(del.kind, blockDeleted);
    // The block starts at y = 20, below the first line, so the presses are written as 20 plus the
    // distance into it.
    const kit::Rect r{0, 20, e.r.w, del.height};
    // One pixel inside the gutter's right edge, the last place where a press still selects.
    const float gutter = float(e.gutterW) - 1;
    EXPECT_TRUE(side.blockInput(e, &del, press(200, 25), r)) << "the text part: taken, nothing else";
    EXPECT_FALSE(d.s.hasSel);
    EXPECT_TRUE(side.blockInput(e, &del, press(gutter, 20 + 45), r));
    if (lineSelection) {
      EXPECT_EQ(d.s.SelectedLines(), std::make_tuple(DiffOld, 3, 3, true)) << "old line b3";
    } else {
      EXPECT_FALSE(d.s.hasSel);
    }
    EXPECT_TRUE(side.blockInput(e, &del, press(gutter, 20 + 5, kit::ModShift), r));
    if (lineSelection) EXPECT_EQ(d.s.SelectedLines(), std::make_tuple(DiffOld, 1, 3, true)) << "extended up";
    // Far below the rows the index is clamped to the last line, and without Shift a new selection
    // starts there.
    EXPECT_TRUE(side.blockInput(e, &del, press(gutter, 20 + 500), r)) << "below: its last line";
    if (lineSelection) EXPECT_EQ(d.s.SelectedLines(), std::make_tuple(DiffOld, 3, 3, true));
    // The same position on a block of another kind is not taken.
    block sep = del;
    sep.kind = blockSeparator;
    EXPECT_FALSE(side.blockInput(e, &sep, press(gutter, 25), r));
  }
}

// Follows a selection through start, growth both ways and clearing, with the reports sent to
// OnLineSelection.
TEST(DiffSide, GutterPressesSelectLines) {
  std::vector<std::tuple<DiffSide, int, int>> told;
  laidDiff d("a\nb\nc\n", "a\nB\nc\nd\n");
  d.s.LineSelection = true;
  d.s.OnLineSelection = [&](DiffSide s, int a, int b) { told.push_back({s, a, b}); };
  d.lay();
  Editor& e = d.ed(DiffNew);
  diffSide& side = d.s.sides[DiffNew];
  EXPECT_TRUE(side.blockInput(e, nullptr, press(2, 25), {}));
  EXPECT_TRUE(side.blockInput(e, nullptr, press(2, 65, kit::ModShift), {}));
  EXPECT_TRUE(side.blockInput(e, nullptr, press(2, 5, kit::ModShift), {}));
  // The second Shift press gives 0 to 3 and not 0 to 1: extending grows the whole range and does
  // not turn around the line pressed first.
  EXPECT_EQ(told, (std::vector<std::tuple<DiffSide, int, int>>{{DiffNew, 1, 1}, {DiffNew, 1, 3}, {DiffNew, 0, 3}}));
  EXPECT_TRUE(side.blockInput(e, nullptr, press(2, 5), {}));
  EXPECT_TRUE(side.blockInput(e, nullptr, press(2, 5), {}));
  EXPECT_FALSE(d.s.hasSel) << "the single selected line pressed again";
  EXPECT_EQ(told.size(), 4u) << "a cleared selection is not told";

  laidDiff empty("", "a\n");
  empty.s.LineSelection = true;
  empty.lay();
  // Line selection is on, yet a side without text has no line to select, so the press is left to
  // others.
  EXPECT_FALSE(empty.s.sides[DiffOld].blockInput(empty.ed(DiffOld), nullptr, press(2, 5), {})) << "an empty side";
  d.s.LineSelection = false;
  EXPECT_FALSE(side.blockInput(e, nullptr, press(2, 5), {}));
}

// The stripes' lines as (x + y - origin) mod 8, which must be 0, and their number.
TEST(DiffSide, StripesMoveWithTheBlock) {
  kit::testing::RecordingPainter p;
  // Block tops at, below and above the visible edge. None is a multiple of 8 apart, so a pattern
  // fixed to the window would fail.
  for (float top : {0.f, 3.f, -5.f}) {
    SCOPED_TRACE(top);
    p.clear();
    p.setContext(nullptr, {0, 0, 100, 50}, 1, {});
    const kit::Rect r{10, top, 60, 40};
    fillerStripes(p, r, Hex("#FF0000"));
    const auto lines = p.of(K::Line);
    ASSERT_FALSE(lines.empty());
    for (const auto& op : lines) {
      ASSERT_EQ(op.points.size(), 2u);
      for (const kit::Point& pt : op.points) {
        // fmod keeps the sign of its first argument, and points above the block's lower-left
        // corner give negative sums. Adding 800, a multiple of 8, makes the sum positive without
        // changing the remainder.
        EXPECT_NEAR(std::fmod(pt.x + pt.y - (r.x + r.bottom()) + 800, 8.0), 0, 1e-3);
        // With the block at -5 the stripes must be cut at the visible top, 0, and not at the
        // block's own.
        EXPECT_GE(pt.y, std::max(0.f, r.y) - 1e-3);
        EXPECT_LE(pt.y, r.bottom() + 1e-3);
        EXPECT_GE(pt.x, r.x - 1e-3);
        EXPECT_LE(pt.x, r.right() + 1e-3);
      }
    }
  }
  p.clear();
  // The visible part starts at y = 100 while the block ends at 40.
  p.setContext(nullptr, {0, 100, 100, 50}, 1, {});
  fillerStripes(p, {10, 0, 60, 40}, Hex("#FF0000"));
  EXPECT_TRUE(p.of(K::Line).empty()) << "outside the visible part";
}

// The new text has only "a" and "c", so the deleted lines can reach the painter only through the
// block between them.
TEST(DiffSide, PaintsTheDeletedLinesOfTheUnifiedLayout) {
  const Theme th = themed(true);
  laidDiff d("a\nold one\nold two\nc\n", "a\nc\n");
  d.s.Layout = DiffUnified;
  d.s.Theme = &th;
  d.lay();
  Editor& e = d.ed(DiffNew);
  kit::testing::RecordingPainter p;
  p.setContext(nullptr, {0, 0, 400, 600}, 1, {});
  paint(e, p, {0, 0, 400, 600});
  // Derived with the dark flag, matching the dark theme, so that fills can be recognised by
  // colour.
  const diffColors c = e.theme.diff(true);
  const float gw = float(e.gutterW);
  std::vector<kit::Rect> lineFills, gutterFills, bars;
  for (const auto& op : p.of(K::FillRect)) {
    if (op.color == c.deletedLine) lineFills.push_back(op.rect);
    if (op.color == c.deletedGutter) gutterFills.push_back(op.rect);
    // The bar shares its colour with other deleted marks, so its width of 4 tells it apart.
    if (op.color == c.deleted && op.rect.w == 4) bars.push_back(op.rect);
  }
  // The rows follow line "a", which takes the first 20 pixels. Text and gutter are filled
  // separately and meet at the gutter's width.
  EXPECT_EQ(lineFills, (std::vector<kit::Rect>{{gw, 20, 400 - gw, 20}, {gw, 40, 400 - gw, 20}}));
  EXPECT_EQ(gutterFills, (std::vector<kit::Rect>{{0, 20, gw, 20}, {0, 40, gw, 20}}));
  EXPECT_EQ(bars.size(), 2u);
  int numbers = 0;
  for (const auto& op : p.of(K::DrawLine))
    if (op.color == c.deleted) ++numbers;
  EXPECT_EQ(numbers, 2) << "old numbers 2 and 3";
}

// The side editors as the view builds them, in a row, with the layout prepared between frames.
struct shownDiff {
  // The diff comes before the harness, whose view reads it. The view captures this, so the object
  // must not be moved.
  laidDiff d;
  kit::testing::Harness h;
  explicit shownDiff(std::string_view a, std::string_view b)
      : d(a, b), h([this](kit::Frame& f) { view(f); }, {800, 400}) {}

  void view(kit::Frame& f) {
    // The sides are renewed before their editors are fetched and built, in every frame.
    d.s.renewSides();
    f.row([&] {
      for (DiffSide side : {DiffOld, DiffNew}) {
        Editor& e = d.s.editorOf(side);
        f.key(side == DiffOld ? "old" : "new").box([&] {
          build(e, f, side == DiffOld ? d.s.Old : d.s.New, d.s.sideOptions(side)).grow(1).fillHeight();
        }).grow(1).fillHeight();
      }
    }).fillWidth().fillHeight();
  }
  // What prepare() works out from one frame is built in the next. Several rounds let the two
  // settle, and the last frame shows the final preparation.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      h.frame();
      d.s.prepare();
    }
    h.frame();
  }
};

// Goes from no pointer to the pointer over the text and then the gutter, checking at each step
// which elements exist and where. The steps build on one another, so their order matters.
TEST(DiffSide, BuildsAnnotationsHunkActionsAndTheGutterButton) {
  shownDiff s("a\nb\nc\nd\n", "a\nB\nc\nd\n");
  std::vector<std::tuple<DiffSide, int, int>> pressed;
  std::vector<std::string> rendered;
  s.d.s.Annotations = {{DiffNew, 2, 12, "k"}, {DiffNew, 2, 6, "k2"}, {DiffOld, 0, 9, "o"}};
  s.d.s.RenderAnnotation = [&](kit::Frame&, DiffSide side, int line, const std::string& key, float) {
    rendered.push_back(std::to_string(int(side)) + " " + std::to_string(line) + " " + key);
  };
  s.d.s.HunkActions = true;
  s.d.s.OnGutterButton = [&](DiffSide side, int a, int b) { pressed.push_back({side, a, b}); };
  s.settle();
  const kit::Rect newEd = *s.h.rect("new");
  Editor& ne = s.d.ed(DiffNew);
  const float gw = float(ne.gutterW);
  const double line2Bottom = ne.view.heights.geometry(2).textBottom;

  // The element's key holds the side, the line, the annotation's key and its offset below the
  // line; k2 has offset 12 because k is 12 high.
  const std::optional<kit::Rect> a1 = s.h.rect("annotation 1 2 k 0"), a2 = s.h.rect("annotation 1 2 k2 12");
  ASSERT_TRUE(a1 && a2);
  EXPECT_EQ(*a1, (kit::Rect{newEd.x + gw, float(newEd.y + line2Bottom), newEd.w - gw, 12}));
  EXPECT_EQ(a2->y, a1->y + 12) << "stacked in list order";
  EXPECT_TRUE(s.h.rect("annotation 0 0 o 0")) << "the old side's on the old editor";
  EXPECT_EQ(rendered.size(), 3u);
  EXPECT_FALSE(s.h.rect("hunk actions 0")) << "no hunk under the pointer or at the caret";

  // The pointer over the changed line: its hunk's actions; over the gutter: the button.
  const double line1Top = ne.view.heights.geometry(1).textTop;
  s.h.move({newEd.x + gw + 100, float(newEd.y + line1Top + 5)});
  s.settle();
  const std::optional<kit::Rect> acts = s.h.rect("hunk actions 0");
  ASSERT_TRUE(acts);
  EXPECT_FLOAT_EQ(acts->y, float(newEd.y + line1Top + 2));
  // The actions end 6 pixels left of the scroll track, so they do not cover it.
  EXPECT_FLOAT_EQ(acts->right(), newEd.right() - 6 - float(trackWidth(ne)));
  EXPECT_TRUE(s.h.rect("revert") && s.h.rect("keep"));
  EXPECT_FALSE(s.h.rect("gutter button")) << "the pointer is over the text";

  s.h.move({newEd.x + 5, float(newEd.y + line1Top + 5)});
  s.settle();
  const std::optional<kit::Rect> btn = s.h.rect("gutter button");
  ASSERT_TRUE(btn);
  // The button is inset by 2 pixels at top and bottom, hence the line height less 4.
  EXPECT_EQ(*btn, (kit::Rect{newEd.x + 2, float(newEd.y + line1Top + 2), 16, ne.view.lineHeight - 4}));
  s.h.click(s.h.center("gutter button"));
  s.h.frame();
  // With no selected lines the button reports just the line under the pointer, as both start and
  // end.
  EXPECT_EQ(pressed, (std::vector<std::tuple<DiffSide, int, int>>{{DiffNew, 1, 1}}));

  // The pointer is still on the changed line, now in its gutter, so the hunk's actions are there
  // to click.
  s.h.click(s.h.center("revert"));
  s.h.frame();
  EXPECT_EQ(s.d.s.New->String(), "a\nb\nc\nd\n") << "revert gave the new side the old line";
}

}  // namespace
}  // namespace kestrava::editor
