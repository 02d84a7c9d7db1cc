// The diff view through the kit harness: the element with its divider, shared scrolling,
// line selection, fit-content heights, separators and the geometry watch.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "editor/core/wheel.h"
#include "editor/diffview/diff_view.h"
#include "editor/diffview/testing/laid_diff.h"
#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::editor {
namespace {

using kit::testing::Harness;
using testing::numbered;

// The numbered lines with some rewritten.
std::string rewritten(int n, std::initializer_list<int> lines) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += (std::find(lines.begin(), lines.end(), i) != lines.end() ? "changed " : "line ") + std::to_string(i) + "\n";
  return out;
}

// A diff view filling a window (or, fitting its content, as tall as the comparison).
struct viewed {
  // Declared before the harness, so it is constructed first and destroyed last; the harness
  // callback uses it through this.
  DiffState s;
  Harness h;
  viewed(std::string_view a, std::string_view b, kit::Size size = {1001, 600})
      : h([this](kit::Frame& f) { view(f); }, size) {
    s.Old = NewBuffer(a);
    s.New = NewBuffer(b);
    h.window.setLocale("en");
  }
  void view(kit::Frame& f) {
    f.column([&] {
       f.key("diff");
       kit::Element el = DiffView(f, s).fillWidth();
       if (!s.FitContent) el.grow();
     })
        .fillWidth()
        .fillHeight();
  }
  // Runs the queued input, then frames until nothing is pending.
  void settle() {
    // Tests change the state directly, which asks for no frame by itself, so one is requested
    // here.
    h.window.services().redraw();
    h.frame();
    h.settle(20);
  }
  Editor& ed(DiffSide side) { return *s.eds[side]; }
  float dividerX() { return h.rect("diff divider")->x; }
  // Returns the nth node of that role, counted from 0, or null. The tree is static so that the
  // pointer outlives the call; the next call replaces the tree and ends pointers from earlier
  // ones.
  const kit::AccessibleNode* node(kit::Role role, int nth = 0) {
    static std::vector<kit::AccessibleNode> tree;
    tree = h.window.accessibilityTree();
    for (const kit::AccessibleNode& n : tree)
      if (n.role == role && nth-- == 0) return &n;
    return nullptr;
  }
  // A frame after each step lets the view see the press, the move and the release in separate
  // passes.
  void drag(kit::Point from, float dx) {
    h.press(from);
    h.frame();
    h.move({from.x + dx, from.y});
    h.frame();
    h.release({from.x + dx, from.y});
    h.frame();
  }
};

TEST(DiffView, AZeroStateShowsNoHunkAndNoSeparator) {
  DiffState s;
  Harness h([&](kit::Frame& f) { DiffView(f, s).size(600, 400); });
  h.settle();
  EXPECT_TRUE(s.Hunks().empty());
  EXPECT_TRUE(s.Old && s.New);
  // Separators of collapsed runs have the role Group, so no node may have it.
  for (const kit::AccessibleNode& n : h.window.accessibilityTree()) EXPECT_NE(n.role, kit::Role::Group) << n.name;
}

TEST(DiffView, TheDividerSplitsTheRow) {
  const std::string a = numbered(40), b = rewritten(40, {5});
  float m = 0;
  {
    // The smallest pane width depends on the laid-out editors, so a throwaway view measures it and
    // the cases are worked out from it.
    viewed probe(a, b);
    probe.settle();
    m = probe.s.sideMin(kit::DarkTheme());
  }
  ASSERT_GT(m, 100);
  // Below 290 the minimum does not clamp the first case, whose divider stands at 300 and then at
  // 290.
  ASSERT_LT(m, 290);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float width, percent;
    float x, left, leftPercent;  // the divider at first, after one Left, SplitPercent then
  };
  const float narrow = 2 * m;  // avail 2m - 1: one pixel short of two panes
  // The row is 1001 wide, so 1000 pixels are shared and a key step is 10. 150 percent is cut to
  // 100, which asks for 1000 and is clamped to 1000 - m. With 0 the divider stands at 500, and one
  // Left writes 490, which is 49 percent. In the narrow row the key changes neither the position
  // nor the percentage.
  const Case cases[] = {
      {"30 percent", 1001, 30, 300, 290, 29},
      {"above 100 counts as 100", 1001, 150, 1000 - m, 990 - m, (990 - m) / 10},
      {"0 splits evenly until a key sets it", 1001, 0, 500, 490, 49},
      {"NaN splits evenly", 1001, nan, 500, 490, 49},
      {"too narrow: even, fixed", narrow, 30, (narrow - 1) / 2, (narrow - 1) / 2, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    viewed v(a, b, {c.width, 600});
    v.s.SplitPercent = c.percent;
    v.settle();
    EXPECT_FLOAT_EQ(v.dividerX(), c.x);
    const kit::AccessibleNode* div = v.node(kit::Role::Separator);
    ASSERT_TRUE(div && div->range);
    EXPECT_EQ(div->name, "Divider");
    const float avail = c.width - 1;
    const bool can = 2 * m <= avail;
    // A divider that cannot move reports a range whose two ends are its own position.
    EXPECT_EQ(*div->range, can ? (kit::AccessibleRange{m, avail - m, c.x, 10}) : (kit::AccessibleRange{c.x, c.x, c.x, 10}));

    // A drag focuses the divider; the percentage is then set back and one Left pressed.
    v.drag(v.h.center("diff divider handle"), 40);
    EXPECT_TRUE(v.h.focused("diff divider"));
    v.s.SplitPercent = c.percent;
    v.settle();
    v.h.key(kit::Key::Left);
    v.settle();
    EXPECT_FLOAT_EQ(v.dividerX(), c.left);
    if (std::isnan(c.leftPercent)) continue;
    EXPECT_NEAR(v.s.SplitPercent, c.leftPercent, 1e-4);
  }
}

TEST(DiffView, ADragMovesTheDividerAndTheWeightsFollow) {
  viewed v(numbered(40), rewritten(40, {5}));
  v.s.SplitPercent = 40;
  // The frame builds before it draws, so the divider still sees a width of 0 and sets plain
  // shares, 0.4 and 0.6. After a draw the weights are pixels, 400 and 600, in the same proportion.
  v.h.frame();
  EXPECT_EQ(v.s.split.grow, (std::array<float, 2>{0.4f, 0.6f})) << "before the first layout";
  v.settle();
  EXPECT_FLOAT_EQ(v.dividerX(), 400);
  EXPECT_EQ(v.s.split.grow, (std::array<float, 2>{400, 600}));
  v.drag(v.h.center("diff divider handle"), 50);
  v.settle();
  EXPECT_FLOAT_EQ(v.dividerX(), 450);
  EXPECT_FLOAT_EQ(v.s.SplitPercent, 45);
  EXPECT_FLOAT_EQ(v.h.rect("diff divider handle")->x, 450 - 2.5f) << "centred on the line";
}

TEST(DiffView, BothSidesShareOneScrollOffset) {
  viewed v(numbered(400), rewritten(400, {5, 200}));
  // Without this the unchanged runs would collapse and leave far fewer than 400 lines to scroll.
  v.s.ExpandUnchanged = true;
  v.settle();
  v.h.wheel(v.h.center("diff divider handle"), 0, 50);
  v.settle();
  const double y = v.s.ScrollY();
  EXPECT_GT(y, 0) << "a wheel over the handle scrolls the new editor";
  EXPECT_EQ(v.ed(DiffOld).scrollY, y);
  // Far past the end, so the offset must come back as the larger of the two sides' limits.
  v.s.SetScrollY(1e9);
  v.settle();
  EXPECT_EQ(v.ed(DiffOld).scrollY, v.s.ScrollY());
  EXPECT_DOUBLE_EQ(v.s.ScrollY(), std::max(v.ed(DiffOld).scrollMax(), v.ed(DiffNew).scrollMax()));
}

TEST(DiffView, LineSelectionByClicks) {
  std::vector<std::tuple<DiffSide, int, int>> told;
  viewed v(numbered(20), rewritten(20, {3}));
  v.s.LineSelection = true;
  v.s.OnLineSelection = [&](DiffSide side, int a, int b) { told.push_back({side, a, b}); };
  v.settle();
  Editor& ne = v.ed(DiffNew);
  // The handle runs from 2.5 pixels left of the divider to 3.5 right of it, so 7 is clear of it.
  const float x = v.dividerX() + 7;  // in the new side's gutter, right of the handle
  // Line positions are in content coordinates; taking off the scroll offset gives window ones, and
  // 4 more lands inside the row.
  auto lineY = [&](int line) { return float(ne.view.heights.geometry(line).textTop - ne.scrollY + 4); };
  v.h.click({x, lineY(2)});
  v.h.press({x, lineY(5)}, kit::PrimaryButton, 1, kit::ModShift).release({x, lineY(5)}, kit::PrimaryButton, kit::ModShift);
  v.h.frame();
  v.h.press({x, lineY(1)}, kit::PrimaryButton, 1, kit::ModShift).release({x, lineY(1)}, kit::PrimaryButton, kit::ModShift);
  v.h.frame();
  EXPECT_EQ(told, (std::vector<std::tuple<DiffSide, int, int>>{{DiffNew, 2, 2}, {DiffNew, 2, 5}, {DiffNew, 1, 5}}));
  // The ends are given in reverse order and read back as 4 to 9.
  v.s.SetSelectedLines(DiffOld, 9, 4, true);
  EXPECT_EQ(v.s.SelectedLines(), std::make_tuple(DiffOld, 4, 9, true));
  EXPECT_EQ(told.size(), 3u) << "setting the selection tells nobody";
}

TEST(DiffView, FitContentIsAsTallAsTheComparisonAndSharesNoOffset) {
  for (DiffLayout layout : {DiffSideBySide, DiffUnified}) {
    // Two extra lines make the new side the taller one in the side-by-side row.
    viewed v(numbered(30), rewritten(30, {4}) + "more\nlines\n");
    v.s.FitContent = true;
    v.s.ExpandUnchanged = true;
    v.s.Layout = layout;
    v.settle();
    double want = v.ed(DiffNew).view.heights.total();
    if (layout == DiffSideBySide) want = std::max(want, v.ed(DiffOld).view.heights.total());
    EXPECT_GT(want, 600) << "taller than the window";
    EXPECT_FLOAT_EQ(v.h.rect("diff")->h, float(want)) << int(layout);
    // No editor joins the shared offset when the panes are built without it.
    EXPECT_TRUE(v.s.scroll.eds.empty());
    EXPECT_EQ(v.ed(DiffNew).scrollY, 0);
  }
}

TEST(DiffView, SeparatorsStandForTheRunsInView) {
  // The window is only 240 high, so that some separators fall outside the view and must have no
  // element.
  viewed v(numbered(600), rewritten(600, {10, 300, 590}), {1001, 240});
  v.settle();
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    Editor& ne = v.ed(DiffNew);
    int shown = 0;
    for (const diffGap& g : v.s.gapList) {
      // A run with nothing hidden has no separator to look for.
      if (g.hidden == 0) continue;
      const double top = v.s.LineTop(DiffNew, g.hideB) - ne.scrollY;
      // A separator is 32 high: with its top at -31 its last pixel row still shows, at -32 it is
      // gone.
      const bool inView = top + 32 > 0 && top < ne.viewH;
      const std::optional<kit::Rect> r = v.h.rect("separator " + std::to_string(g.a));
      EXPECT_EQ(r.has_value(), inView) << g.a;
      if (!r) continue;
      shown++;
      EXPECT_EQ(*r, (kit::Rect{0, float(top), float(1001 - trackWidth(ne)), 32})) << g.a;
    }
    // Keeps the check from passing when no separator was found at all.
    EXPECT_GT(shown, 0);
  };
  check("at the top");
  v.s.SetScrollY(1e9);
  v.settle();
  check("at the end");
}

TEST(DiffView, SeparatorsAreGroupsDescribedByTheirLines) {
  // Old line 6 became three lines: the run after it is old 8-43, new 10-45.
  std::string b;
  for (int i = 0; i < 100; ++i) b += i == 6 ? "x\ny\nz\n" : i == 43 ? "changed\n" : "line " + std::to_string(i) + "\n";
  viewed v(numbered(100), b, {1001, 1200});
  v.settle();
  std::vector<std::pair<std::string, std::string>> got;
  // node returns null past the last group, which ends the loop.
  for (int i = 0; const kit::AccessibleNode* n = v.node(kit::Role::Group, i); ++i) got.push_back({n->name, n->description});
  const std::vector<std::pair<std::string, std::string>> want = {
      {"3 unmodified lines", "Lines 1 to 3"},
      {"30 unmodified lines", "Old lines 11 to 40, new lines 13 to 42"},
      {"53 unmodified lines", "Old lines 48 to 100, new lines 50 to 102"},
  };
  EXPECT_EQ(got, want);
}

TEST(DiffView, ExpandingThroughTheSeparator) {
  viewed v(numbered(300), rewritten(300, {10, 30, 287}));
  v.settle();
  const int a = v.s.gapList[2].a;
  ASSERT_EQ(v.s.gapList[2].hidden, 250);
  const std::string key = "separator " + std::to_string(a);
  ASSERT_TRUE(v.h.rect(key));
  v.h.click(v.h.center("expandUp"));  // the first chevron in view is the run before the first hunk
  v.settle();
  // Undoes the expansion made by the first click, so that the list below holds just the run tested
  // here.
  v.s.CollapseAll();
  v.s.SetScrollY(v.s.LineTop(DiffNew, v.s.gapList[2].hideB) - 100);
  v.settle();
  ASSERT_TRUE(v.h.rect(key));
  const kit::Rect sep = *v.h.rect(key);
  // The run's own up chevron: the second button from the left of its separator.
  v.h.click({sep.x + 4 + 6 + 20 + 2 + 10, sep.y + 16});
  v.settle();
  // The hidden lines were 34 to 283. One click reveals the 100 at the lower end, 184 to 283 with
  // both ends counted, and 34 to 183 stay hidden.
  EXPECT_EQ(v.s.revealed, (std::vector<lineSpan>{{184, 283}}));
  EXPECT_EQ(v.s.gapList[2].hidden, 150) << "150 stay collapsed next to the hunk above";
}

TEST(DiffView, TheGeometryWatchAsksForAFrameWhenPaintingMovedTheBlocks) {
  std::string a = numbered(200), b = a;
  a.replace(a.find("line 5\n"), 7, std::string(300, 'w') + "\n");
  b.replace(b.find("line 150\n"), 9, "changed\n");
  viewed v(a, b);
  v.s.Layout = DiffUnified;
  v.s.Wrap = true;
  v.settle();
  const int hidden = v.s.gapList[1].hideB;
  auto expected = [&] { return float(v.s.LineTop(DiffNew, hidden) - v.ed(DiffNew).scrollY); };
  const std::string key = "separator " + std::to_string(v.s.gapList[1].a);
  ASSERT_TRUE(v.h.rect(key));
  EXPECT_FLOAT_EQ(v.h.rect(key)->y, expected());
  // With the geometry settled, the watch asks for nothing more.
  EXPECT_EQ(v.h.frame(), kit::FrameKind::None);

  v.h.resize({500, 600});  // the deleted long line wraps to more rows
  v.h.frame();
  EXPECT_NE(v.h.rect(key)->y, expected()) << "placed before the draw re-wrapped";
  // The previous frame's draw found that the blocks had moved and asked for this one.
  EXPECT_EQ(v.h.frame(), kit::FrameKind::Full);
  v.settle();
  EXPECT_FLOAT_EQ(v.h.rect(key)->y, expected());
}

}  // namespace
}  // namespace kestrava::editor
