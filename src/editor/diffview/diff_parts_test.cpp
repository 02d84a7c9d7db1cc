// The separator's and the hunk actions' built-in looks through the kit harness: which
// chevrons show, what they reveal, their texts in both languages and the buttons' names.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/diffview/diff_parts.h"
#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::editor {
namespace {

using kit::testing::Harness;

// One separator for a run of old lines 53 to 302 (250 collapsed), owned by a state whose
// layout knows that run.
struct oneSeparator {
  // The harness comes last because its view uses sep, which points to s. The view captures this,
  // so the object must stay where it was built.
  DiffState s;
  DiffSeparator sep;
  Harness h{[this](kit::Frame& f) {
              f.key("sep").element([&](kit::Element el) { DefaultSeparator(f, el, sep); }).size(700, 32);
            },
            {800, 100}};
  oneSeparator(int lines, int step, bool first, bool last) {
    diffGap g;
    g.a = g.b = 50, g.n = lines + 6, g.hideA = g.hideB = 53, g.hidden = lines;
    s.gapList = {g};
    sep.Lines = lines, sep.Step = step, sep.First = first, sep.Last = last;
    // The key has to equal the gap's a: expanding finds the gap by it and does nothing without a
    // match.
    sep.owner = &s, sep.key = 50;
    h.window.setLocale("en");
    h.settle();
  }
  // The chevrons present, from left to right. Sorting by x checks their order on screen and not
  // the order in which the keys are tried here.
  std::vector<std::string> chevrons() {
    std::vector<std::pair<float, std::string>> at;
    for (const char* k : {"expandUp", "expandDown", "expandAll"})
      if (std::optional<kit::Rect> r = h.rect(k)) at.push_back({r->x, k});
    std::sort(at.begin(), at.end());
    std::vector<std::string> out;
    for (auto& [x, k] : at) out.push_back(k);
    return out;
  }
};

// Each case gives a run's length and place, the chevrons it should show, and the lines that a
// plain click on the leftmost one reveals.
TEST(DiffParts, TheChevronsOfARun) {
  struct Case {
    const char* name;
    int lines, step;
    bool first, last;
    std::vector<std::string> chevrons;
    std::vector<lineSpan> firstRevealed;  // after a click on the first chevron
  };
  // Expanding up takes the last 100 of 53 to 302, so 203 to 302; expanding down takes 53 to 152.
  // Runs of 80 and 100 lines are opened whole, and 100 checks that a run of exactly one step
  // already gets the single button.
  const Case cases[] = {
      {"before the first hunk", 250, 100, true, false, {"expandUp"}, {{203, 302}}},
      {"after the last hunk", 250, 100, false, true, {"expandDown"}, {{53, 152}}},
      {"between, more than a step", 250, 100, false, false, {"expandDown", "expandUp"}, {{53, 152}}},
      {"between, a step or less", 80, 100, false, false, {"expandAll"}, {{53, 132}}},
      {"exactly a step", 100, 100, false, false, {"expandAll"}, {{53, 152}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oneSeparator o(c.lines, c.step, c.first, c.last);
    ASSERT_EQ(o.chevrons(), c.chevrons);
    EXPECT_EQ(o.h.rect(c.chevrons[0])->w, 20);
    o.h.click(o.h.center(c.chevrons[0]));
    // The click is acted on inside a view pass, so a frame has to run before the revealed spans
    // are read.
    o.h.frame();
    EXPECT_EQ(o.s.revealed, c.firstRevealed);
  }
}

// Two ways to the same result, on a run long enough that a plain chevron click would reveal only
// 100 of its 250 lines.
TEST(DiffParts, ShiftClickAndTheCountRevealTheWholeRun) {
  for (const char* target : {"expandUp", "all"}) {
    SCOPED_TRACE(target);
    oneSeparator o(250, 100, false, false);
    const kit::Point p = o.h.center(target);
    // Only the chevron needs Shift; the count reveals the whole run with a plain click.
    const bool shift = std::string(target) == "expandUp";
    o.h.press(p, kit::PrimaryButton, 1, shift ? kit::ModShift : 0).release(p, kit::PrimaryButton, shift ? kit::ModShift : 0);
    o.h.frame();
    o.h.frame();
    EXPECT_EQ(o.s.revealed, (std::vector<lineSpan>{{53, 302}}));
  }
}

// Compares the whole accessibility tree, so it also checks that the separator adds no nodes
// besides its three buttons, that they come in their order on screen, and that the count is named
// by its action and not just its visible text.
TEST(DiffParts, TheSeparatorsButtonsAreNamed) {
  oneSeparator o(250, 100, false, false);
  std::vector<std::pair<kit::Role, std::string>> got;
  for (const kit::AccessibleNode& n : o.h.window.accessibilityTree()) got.push_back({n.role, n.name});
  const std::vector<std::pair<kit::Role, std::string>> want = {
      {kit::Role::Button, "Expand down"}, {kit::Role::Button, "Expand up"}, {kit::Role::Button, "Expand 250 unmodified lines"}};
  EXPECT_EQ(got, want);
}

// Formats through the message table directly, without building elements, so a failure here points
// to the table and not to a layout.
TEST(DiffParts, MessagesInBothLanguages) {
  struct Case {
    const char* locale;
    const char* key;
    MessageArgs args;
    const char* want;
  };
  // English has a singular for 1 while Chinese uses one form for all counts. The five-digit
  // numbers check that no grouping separator is inserted. "expand" takes a text already formatted
  // by another message, which is how the separator names its count button.
  const Case cases[] = {
      {"en", "unmodifiedLines", {{"n", int64_t(1)}}, "1 unmodified line"},
      {"en", "unmodifiedLines", {{"n", int64_t(250)}}, "250 unmodified lines"},
      {"en", "unmodifiedLines", {{"n", int64_t(12345)}}, "12345 unmodified lines"},
      {"zh-CN", "unmodifiedLines", {{"n", int64_t(1)}}, "1 行未修改"},
      {"zh-CN", "unmodifiedLines", {{"n", int64_t(12345)}}, "12345 行未修改"},
      {"en", "unmodifiedLineNumbers", {{"from", int64_t(12345)}, {"to", int64_t(23456)}}, "Lines 12345 to 23456"},
      {"zh-CN", "unmodifiedLineNumbers", {{"from", int64_t(11)}, {"to", int64_t(40)}}, "第 11 到 40 行"},
      {"en", "unmodifiedLineNumbersOldNew",
       {{"oldFrom", int64_t(11)}, {"oldTo", int64_t(40)}, {"newFrom", int64_t(13)}, {"newTo", int64_t(42)}},
       "Old lines 11 to 40, new lines 13 to 42"},
      {"zh-CN", "unmodifiedLineNumbersOldNew",
       {{"oldFrom", int64_t(11)}, {"oldTo", int64_t(40)}, {"newFrom", int64_t(13)}, {"newTo", int64_t(42)}},
       "旧文本第 11 到 40 行，新文本第 13 到 42 行"},
      {"en", "expand", {{"what", std::string("3 unmodified lines")}}, "Expand 3 unmodified lines"},
      {"zh-CN", "expand", {{"what", std::string("3 行未修改")}}, "展开 3 行未修改"},
      {"zh-CN", "expandUp", {}, "向上展开"},
      {"en", "divider", {}, "Divider"},
      {"zh-CN", "divider", {}, "分隔条"},
      {"en", "line", {{"n", int64_t(12345)}}, "Line 12345"},
  };
  for (const Case& c : cases) EXPECT_EQ(editorMessages().Format(c.locale, c.key, c.args), c.want) << c.locale << " " << c.key;
}

TEST(DiffParts, HunkActionsAreNamedAfterTheirTexts) {
  for (const char* locale : {"en", "zh-CN"}) {
    SCOPED_TRACE(locale);
    DiffState s;
    // The actions belong to hunk 0 of a state that has been given no texts; the buttons are only
    // built here and not clicked.
    DiffHunkActions acts{0, {}, &s};
    Harness h([&](kit::Frame& f) { f.element([&](kit::Element el) { DefaultHunkActions(f, el, acts); }); });
    // The language is set before the window settles, so that the tree read below was built from
    // its texts.
    h.window.setLocale(locale);
    h.settle();
    std::vector<std::string> names;
    // Other roles are skipped, so only the buttons' names and their order are compared.
    for (const kit::AccessibleNode& n : h.window.accessibilityTree())
      if (n.role == kit::Role::Button) names.push_back(n.name);
    const bool en = std::string(locale) == "en";
    const std::vector<std::string> want =
        en ? std::vector<std::string>{"Revert change", "Keep change"} : std::vector<std::string>{"还原更改", "保留更改"};
    EXPECT_EQ(names, want);
    // The keys stay the same in both languages, which lets the positions be compared without the
    // translated texts.
    EXPECT_LT(h.rect("revert")->x, h.rect("keep")->x);
  }
}

}  // namespace
}  // namespace kestrava::editor
