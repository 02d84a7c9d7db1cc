/*
 * Tests replacement ranges from the stored list up to the elements shown for them: sorting,
 * shifting under edits, hidden lines, lookups, caret steps, deletions and child placement. Most
 * tests set ranges on the view of a small editor, act on it and read the view back; edits made
 * directly on the buffer need a sync before the view is read. The random tests use fixed seeds, so
 * a failing trial can be repeated by its number. The element tests lay the editor out by hand in
 * the hosted fixture and run frames through the toolkit's harness.
 */
#include "editor/view/replacements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "editor/core/replacement_elements.h"
#include "editor/core/state.h"
#include "editor/core/steps.h"
#include "editor/core/testing/marked_editor.h"
#include "editor/core/typing.h"
#include "editor/document/graphemes.h"
#include "kit/frame.h"
#include "kit/testing/harness.h"

namespace kestrava::editor {

// GoogleTest finds this through the namespace of lineSpan, so it has to stay outside the unnamed
// namespace below.
inline void PrintTo(const lineSpan& s, std::ostream* os) { *os << "{" << s.from << ".." << s.to << "}"; }

namespace {

using Fx = testing::markedEditor;

// A range shown as a text; "" shows nothing.
Replacement shown(int64_t start, int64_t end, std::string text = "…") {
  Replacement r;
  r.Start = start;
  r.End = end;
  r.Text = std::move(text);
  return r;
}

// A range shown as an element the owner builds.
Replacement element(int64_t start, int64_t end, float width = 0) {
  Replacement r = shown(start, end, "");
  // The function does nothing, but its being set is what makes the range count as an element. A
  // width of 0 leaves the choice to the placement code.
  r.Content = [](kit::Frame&, kit::Element&, const Replacement&) {};
  r.Width = width;
  return r;
}

std::vector<std::pair<int64_t, int64_t>> ranges(const view& v) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const Replacement& r : v.repls) out.push_back({r.Start, r.End});
  return out;
}

std::string lines(int n, const std::string& body = "abcdefgh") {
  std::string s;
  for (int i = 0; i < n; ++i) s += body + "\n";
  return s;
}

using Ranges = std::vector<std::pair<int64_t, int64_t>>;

TEST(SetReplacements, KeepsTheListSortedApartAndInsideTheText) {
  struct Case {
    const char* name;
    Ranges in, want;
  };
  // An overlap is judged against the last range that was kept: {4, 7} goes because it starts
  // inside {0, 5}, while {5, 6} stays although the dropped range covered it. Clamped to the ten
  // bytes of text, {12, 20} shrinks to nothing and goes as well.
  const Case cases[] = {
      {"sorted by start", {{6, 8}, {0, 2}, {3, 4}}, {{0, 2}, {3, 4}, {6, 8}}},
      {"an overlap of an earlier range goes", {{0, 5}, {4, 7}, {5, 6}}, {{0, 5}, {5, 6}}},
      {"the first of two at one start wins", {{2, 6}, {2, 3}}, {{2, 6}}},
      {"clamped to the text", {{-3, 2}, {8, 40}}, {{0, 2}, {8, 10}}},
      {"empty and reversed ranges go", {{3, 3}, {5, 4}, {12, 20}}, {}},
  };
  for (const Case& c : cases) {
    Fx f("0123456789");
    std::vector<Replacement> list;
    for (auto [s, e] : c.in) list.push_back(shown(s, e));
    setReplacements(f.e.view, list);
    EXPECT_EQ(ranges(f.e.view), c.want) << c.name;
  }
}

TEST(SetReplacements, StyledLinesShowTheNewListToo) {
  Fx f("abc\ndef");
  kit::Font big;
  big.size = 20;
  const LineStyle styles[] = {{1, big, 0}};
  f.e.view.setLineStyles(styles);
  f.e.view.refreshLineHeights();
  ASSERT_EQ(f.e.view.line(1).disp, "def");
  setReplacements(f.e.view, {shown(5, 6, "…")});
  EXPECT_EQ(f.e.view.line(1).disp, "d…f");
}

TEST(SetReplacements, StateHandsTheListInAndOut) {
  State st;
  st.Buffer = NewBuffer("hello world");
  // Passed in reverse order on purpose, so the checks see the sorting. Of the two ranges only the
  // element counts in view.contents.
  st.SetReplacements({element(6, 11), shown(0, 5, "hi")});
  std::vector<Replacement> got = st.Replacements();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Text, "hi");
  EXPECT_EQ(got[1].Start, 6);
  EXPECT_EQ(st.ed().view.contents, 1);
}

TEST(MoveRepls, EditsAtTheEdgesStayOutsideAndAWholeDeletionDropsIt) {
  struct Case {
    const char* name;
    int64_t from, to;
    const char* text;
    Ranges want;
  };
  // "0123456789" with a range over [3, 7)
  const Case cases[] = {
      {"typing at Start goes before", 3, 3, "xy", {{5, 9}}},
      {"typing at End goes after", 7, 7, "xy", {{3, 7}}},
      {"typing inside widens", 5, 5, "xy", {{3, 9}}},
      {"a change over Start keeps its new text outside", 1, 4, "ab", {{3, 6}}},
      {"a change over End keeps its new text outside", 6, 9, "ab", {{3, 6}}},
      {"deleting the whole range drops it", 3, 7, "", {}},
      {"replacing the whole range drops it", 2, 8, "zz", {}},
  };
  for (const Case& c : cases) {
    Fx f("0123456789");
    setReplacements(f.e.view, {shown(3, 7)});
    // For the change over Start, bytes 1 to 4 become two new ones at 1 to 3; what is left of the
    // range, 4 to 7, moves back by one to 3 to 6. For the change over End, only 3 to 6 of the
    // range is left and nothing before it moves.
    f.b->Edit({{c.from, c.to, c.text}});
    f.e.sync();
    EXPECT_EQ(ranges(f.e.view), c.want) << c.name;
  }
}

TEST(ReplacedLines, HideTheLinesARangeSpans) {
  // ten lines of "abcdefgh\n": line n starts at 9n
  auto at = [](int line, int col) { return int64_t(9 * line + col); };
  struct Case {
    const char* name;
    std::vector<Replacement> list;
    std::vector<lineSpan> want;
  };
  const Case cases[] = {
      {"middle of 3 to middle of 6", {shown(at(3, 4), at(6, 2))}, {{4, 5}}},
      {"invisible from the start of 3", {shown(at(3, 0), at(6, 2), "")}, {{3, 5}}},
      {"shown from the start of 3 keeps 3", {shown(at(3, 0), at(6, 2))}, {{4, 5}}},
      {"an element from the start of 3 keeps 3", {element(at(3, 0), at(6, 2))}, {{4, 5}}},
      {"to the next line hides nothing", {shown(at(3, 4), at(4, 2))}, {}},
      {"on one line", {shown(at(3, 1), at(3, 5))}, {}},
      {"touching spans merge", {shown(at(1, 4), at(3, 0)), shown(at(3, 0), at(5, 1), "")}, {{2, 4}}},
      {"apart spans stay apart", {shown(at(1, 4), at(3, 2)), shown(at(5, 4), at(8, 1))}, {{2, 2}, {6, 7}}},
  };
  for (const Case& c : cases) {
    Fx f(lines(10));
    setReplacements(f.e.view, c.list);
    EXPECT_EQ(replacedLines(f.e.view), c.want) << c.name;
    // With no folds set, the editor's hidden lines have to be exactly those of the ranges.
    EXPECT_EQ(f.e.hiddenLines(), c.want) << c.name;
  }
}

TEST(ReplacedLines, FollowEditsAndAreMergedWithFolds) {
  Fx f(lines(10));
  setReplacements(f.e.view, {shown(9 * 2 + 3, 9 * 2 + 6)});
  EXPECT_TRUE(replacedLines(f.e.view).empty());
  // a line break typed inside makes it span lines; two more make it hide one
  f.b->Edit({{9 * 2 + 4, 9 * 2 + 4, "\n\n"}});
  f.e.sync();
  EXPECT_EQ(replacedLines(f.e.view), (std::vector<lineSpan>{{3, 3}}));
  f.e.folds = {{6, 8}};
  EXPECT_EQ(f.e.hiddenLines(), (std::vector<lineSpan>{{3, 3}, {7, 8}}));
  f.e.folds = {{3, 5}};
  EXPECT_EQ(f.e.hiddenLines(), (std::vector<lineSpan>{{3, 5}}));
  // another buffer forgets them
  f.e.init(NewBuffer("x"), nullptr, {});
  EXPECT_TRUE(f.e.view.repls.empty());
  EXPECT_TRUE(replacedLines(f.e.view).empty());
}

TEST(Lookups, AroundAtAndIn) {
  Fx f("0123456789abcdef");
  setReplacements(f.e.view, {shown(2, 4), shown(4, 6), shown(9, 12)});
  const view& v = f.e.view;
  // Both ends count as outside. Offset 4 is the end of one range and the start of the next, and is
  // inside neither.
  EXPECT_EQ(replacementAround(v, 2), nullptr);
  EXPECT_EQ(replacementAround(v, 4), nullptr);
  ASSERT_NE(replacementAround(v, 10), nullptr);
  EXPECT_EQ(replacementAround(v, 10)->Start, 9);
  ASSERT_NE(replacementAt(v, 4), nullptr);
  EXPECT_EQ(replacementAt(v, 4)->End, 6);
  EXPECT_EQ(replacementAt(v, 5), nullptr);
  struct Case {
    int64_t from, to;
    size_t first, count;
  };
  // A range that starts exactly at the upper bound is found, one that ends exactly at the lower
  // bound is not: 0 to 2 finds the range at 2, while 6 to 8 misses the one ending at 6. An empty
  // query at 4 finds only the range starting there.
  for (Case c : {Case{0, 1, 0, 0}, {0, 2, 0, 1}, {4, 4, 1, 1}, {3, 9, 0, 3}, {6, 8, 0, 0}, {12, 16, 0, 0}}) {
    std::span<const Replacement> in = replsIn(v, c.from, c.to);
    EXPECT_EQ(in.size(), c.count) << c.from << ".." << c.to;
    // Comparing addresses shows that the span points into the view's own list and begins at the
    // expected entry.
    if (c.count > 0 && !in.empty()) EXPECT_EQ(in.data(), v.repls.data() + c.first) << c.from << ".." << c.to;
  }
}

// ---- motions and deletions ----

struct StepCase {
  const char* name;
  Command c;
  const char* before;
  const char* want;
};

// Runs each case on "0123456789\nabcdef" with a shown range [3, 6) and an invisible one
// [7, 9): the marks of the cases count bytes of that text.
void runSteps(std::initializer_list<StepCase> cases) {
  for (const StepCase& c : cases) {
    // Each case gets a fresh editor, since a deletion in one would shift the ranges for the next.
    Fx f(c.before);
    setReplacements(f.e.view, {shown(3, 6), shown(7, 9, "")});
    f.run(c.c);
    EXPECT_EQ(f.shown(), c.want) << c.name;
  }
}

TEST(Steps, CaretsStepOverRangesAsOneUnit) {
  // The invisible range costs no step of its own. One step right from 7 passes to 9 and goes on
  // over the next character to 10; one step left from 9 passes to 7 and goes on to 6.
  runSteps({
      {"arriving at Start stops there", Command::MoveRight, "01^23456789\nabcdef", "012^3456789\nabcdef"},
      {"one more step lands on End", Command::MoveRight, "012^3456789\nabcdef", "012345^6789\nabcdef"},
      {"left from End lands on Start", Command::MoveLeft, "012345^6789\nabcdef", "012^3456789\nabcdef"},
      {"an invisible range is passed: from 7, right ends at 10", Command::MoveRight, "0123456^789\nabcdef",
       "0123456789^\nabcdef"},
      {"and left from 9 passes it to 6", Command::MoveLeft, "012345678^9\nabcdef", "012345^6789\nabcdef"},
      {"a word motion does not stop inside", Command::MoveWordRight, "^0123456789\nabcdef",
       "0123456789^\nabcdef"},
      {"selecting takes the range whole", Command::SelectRight, "012^3456789\nabcdef",
       "012[345]6789\nabcdef"},
  });
}

TEST(Steps, DeletionsTakeARangeWhole) {
  // At an invisible range the deletion takes the nearest visible character instead: backspace at 9
  // removes byte 6 and delete at 7 removes byte 9, while the hidden bytes 7 and 8 remain.
  runSteps({
      {"delete at Start takes it", Command::Delete, "012^3456789\nabcdef", "012^6789\nabcdef"},
      {"backspace at End takes it", Command::Backspace, "012345^6789\nabcdef", "012^6789\nabcdef"},
      {"backspace at the invisible End deletes before its Start", Command::Backspace, "012345678^9\nabcdef",
       "01234578^9\nabcdef"},
      {"delete at the invisible Start deletes after its End", Command::Delete, "0123456^789\nabcdef",
       "0123456^78\nabcdef"},
  });
}

TEST(Steps, TypingAtTheEdgesStaysOutside) {
  Fx f("012^3456789");
  setReplacements(f.e.view, {shown(3, 6)});
  ASSERT_TRUE(f.e.retry([&] { return insert(f.e, "ab"); }));
  EXPECT_EQ(ranges(f.e.view), (Ranges{{5, 8}}));
  // The caret goes to 8, the range's End after the first insertion moved it from 3 to 6 to 5 to 8.
  // Text typed there has to leave the range as it is.
  f.e.setSels({f.e.newSel(8, 8)}, 0);
  ASSERT_TRUE(f.e.retry([&] { return insert(f.e, "c"); }));
  EXPECT_EQ(ranges(f.e.view), (Ranges{{5, 8}}));
  EXPECT_EQ(f.e.view.text.String(), "012ab345c6789");
}

TEST(Steps, HiddenLinesAreLeftOnBothSides) {
  // line n of "abcdefgh\n" starts at 9n; the range runs from 2:4 to 5:2 and hides 3 and 4
  Fx f(lines(8));
  setReplacements(f.e.view, {shown(9 * 2 + 4, 9 * 5 + 2)});
  // A motion that ignores its starting selection, so only the handling of the target is tested.
  // Target 28 reached from above becomes 47, the range's End; target 37 reached from below becomes
  // 22, its Start.
  auto to = [](int64_t target) { return motion([target](const sel&) { return target; }); };
  sel at0{0, 0, -1, 1};
  EXPECT_EQ(stepTo(f.e, at0, to(9 * 3 + 1)), 9 * 5 + 2);  // into line 3 forwards: the range's End
  sel below{9 * 6, 9 * 6, -1, 1};
  EXPECT_EQ(stepTo(f.e, below, to(9 * 4 + 1)), 9 * 2 + 4);  // into line 4 backwards: its Start
}

// Text of random lines with random ranges: shown, invisible on one line, and over lines.
struct randomDoc {
  std::string text;
  std::vector<Replacement> list;
};

randomDoc makeDoc(std::mt19937& rng) {
  randomDoc d;
  // The two-byte é is there so that a random offset can fall inside a character.
  const char* words[] = {"foo", " ", "bar", "\t", "é", "x", "_q", ".", "  "};
  int n = 1 + int(rng() % 8);
  for (int i = 0; i < n; ++i) {
    int w = int(rng() % 6);
    for (int k = 0; k < w; ++k) d.text += words[rng() % std::size(words)];
    if (i + 1 < n) d.text += "\n";
  }
  const int64_t len = int64_t(d.text.size());
  for (int k = int(rng() % 6); k > 0 && len > 0; --k) {
    // The modulus is len + 1, so a range may end at the very end of the text. Equal ends can give
    // an empty range, which setReplacements drops.
    int64_t a = int64_t(rng() % uint64_t(len + 1)), b = int64_t(rng() % uint64_t(len + 1));
    // The start then moves left and the end right to a character boundary, which keeps them in
    // order.
    if (a > b) std::swap(a, b);
    // on code point boundaries, as an owner would give them
    while (a > 0 && (uint8_t(d.text[size_t(a)]) & 0xC0) == 0x80) --a;
    while (b < len && (uint8_t(d.text[size_t(b)]) & 0xC0) == 0x80) ++b;
    Replacement r = shown(a, b, rng() % 3 == 0 ? "" : "…");
    // The number differs for each range in the document, so a range can be recognized by its label
    // after an edit has moved its offsets.
    r.Label = "r" + std::to_string(k);
    if (rng() % 4 == 0) r.Content = [](kit::Frame&, kit::Element&, const Replacement&) {};
    d.list.push_back(r);
  }
  return d;
}

bool strictlyInside(const view& v, int64_t off) { return replacementAround(v, off) != nullptr; }

TEST(Steps, RandomMotionsNeverRestInsideARange) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 400; ++trial) {
    randomDoc d = makeDoc(rng);
    Fx f(d.text);
    setReplacements(f.e.view, d.list);
    const int64_t len = f.e.view.text.Len();
    for (int k = 0; k < 12; ++k) {
      int64_t head = int64_t(rng() % uint64_t(len + 1)), target = int64_t(rng() % uint64_t(len + 1));
      if (strictlyInside(f.e.view, head)) continue;  // carets start outside, as motions leave them
      sel s{head, head, -1, 1};
      motion jump = [&](const sel&) { return target; };
      int64_t got = stepTo(f.e, s, jump);
      EXPECT_FALSE(strictlyInside(f.e.view, got)) << "trial " << trial << " " << head << " -> " << target;
      // A deletion made from the same motion must not cut a range either, so both of its ends are
      // checked.
      auto [from, to] = deletion(f.e, s, jump);
      EXPECT_FALSE(strictlyInside(f.e.view, from)) << "trial " << trial;
      EXPECT_FALSE(strictlyInside(f.e.view, to)) << "trial " << trial;
    }
  }
}

TEST(Steps, RandomDeletionsTakeWhatTheyReachWhole) {
  const Command deletions[] = {Command::Backspace,         Command::Delete,
                               Command::DeleteWordLeft,    Command::DeleteWordRight,
                               Command::DeleteToLineStart, Command::DeleteToLineEnd};
  std::mt19937 rng(11);
  for (int trial = 0; trial < 300; ++trial) {
    randomDoc d = makeDoc(rng);
    Fx f(d.text);
    setReplacements(f.e.view, d.list);
    // Taken before the deletion, because afterwards neither the offsets nor the text can be
    // recovered.
    std::vector<std::pair<std::string, std::string>> before;  // label, covered text
    for (const Replacement& r : f.e.view.repls) before.push_back({r.Label, f.e.slice(r.Start, r.End)});
    int64_t head = int64_t(rng() % uint64_t(f.e.view.text.Len() + 1));
    if (strictlyInside(f.e.view, head)) continue;
    f.e.setSels({f.e.newSel(head, head)}, 0);
    f.run(deletions[rng() % std::size(deletions)]);
    // Only the surviving ranges are checked. A range may vanish whole, but one that is still there
    // must cover the same text as before; a shorter text means the deletion took a part of it.
    for (const Replacement& r : f.e.view.repls) {
      auto was = std::find_if(before.begin(), before.end(), [&](auto& p) { return p.first == r.Label; });
      ASSERT_NE(was, before.end());
      EXPECT_EQ(f.e.slice(r.Start, r.End), was->second) << "trial " << trial << " cut " << r.Label;
    }
  }
}

TEST(Steps, WithoutRangesTheMotionPassesThrough) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 200; ++trial) {
    Fx f(lines(12, "ab cd"));
    // Every second trial has folds, so the motion is also compared with plain fold handling when
    // there are no ranges.
    if (trial % 2) f.e.folds = {{2, 4}, {7, 9}};
    const int64_t len = f.e.view.text.Len();
    int64_t head = int64_t(rng() % uint64_t(len + 1)), target = int64_t(rng() % uint64_t(len + 1));
    sel s{head, head, -1, 1};
    motion jump = [&](const sel&) { return target; };
    EXPECT_EQ(stepTo(f.e, s, jump), target == head ? head : overFolds(f.e, head, target));
    // The deletion is expected to span exactly from head to target in ascending order, even where
    // the target lies in a fold.
    EXPECT_EQ(deletion(f.e, s, jump), std::make_pair(std::min(head, target), std::max(head, target)));
    EXPECT_EQ(passHidden(f.e, head, true).offset, head);
    EXPECT_EQ(overReplacements(f.e, head, target), target);
  }
  Fx f("abc");
  EXPECT_TRUE(replacedLines(f.e.view).empty());
}

// ---- the child elements ----

// An editor laid out by hand the way the editor element would: a 30 px gutter, text from
// x 34, 400 x 200, hosted in a plain element.
struct hosted {
  Fx f{lines(30)};
  std::vector<kit::Wheel> wheels;  // what reached the editor's wheel handling
  std::vector<int64_t> built;      // the replacements whose content was built
  // Declared last, so that the members its callback uses are constructed before it and destroyed
  // after it.
  kit::testing::Harness h{[this](kit::Frame& fr) { view(fr); }, {400, 200}};

  hosted() {
    // Sets by hand the fields that child placement reads. The text starts 4 px right of the
    // gutter, so the two offsets cannot be mixed up unnoticed.
    f.e.gutterW = 30;
    f.e.textX = 34;
    f.e.laidW = 400;
  }

  void view(kit::Frame& fr) {
    built.clear();  // what the last pass built
    fr.key("editor")
        .box([&] {
          buildReplacements(f.e, fr, [this](const kit::Wheel& w) {
            // Turns handled by an interactive child arrive here, others in the host's own input
            // handler below. Both add to the same list, so its size shows how often one turn was
            // delivered.
            wheels.push_back(w);
            return true;
          });
        })
        .size(400, 200)
        .onInput([this](const kit::InputEvent& ev) {
          if (const kit::Wheel* w = ev.as<kit::Wheel>()) wheels.push_back(*w);
          return true;
        });
  }

  Replacement recorded(int64_t start, int64_t end, float width, bool interactive) {
    Replacement r = element(start, end, width);
    r.Interactive = interactive;
    // Records the start of each range whose content is built, so a test can check which ones a
    // pass reached and in what order.
    r.Content = [this](kit::Frame&, kit::Element& el, const Replacement& rep) {
      built.push_back(rep.Start);
      el.background({200, 0, 0, 255});
    };
    return r;
  }

  void set(std::vector<Replacement> list) {
    setReplacements(f.e.view, std::move(list));
    // Brings the hidden lines up to date with the new ranges; a test that sets folds afterwards
    // has to call it again.
    f.e.updateHidden();
  }
};

TEST(BuildReplacements, PlacesOneKeyedChildPerVisibleElement) {
  hosted t;
  // line 2 col 3 (x 24) with its own width; line 4 col 0 a line height wide; line 20 is
  // below the view; line 6 is folded away
  t.set({t.recorded(9 * 2 + 3, 9 * 2 + 5, 50, false), t.recorded(9 * 4, 9 * 4 + 2, 0, false),
         t.recorded(9 * 6 + 1, 9 * 6 + 2, 0, false), t.recorded(9 * 20, 9 * 20 + 1, 0, false)});
  t.f.e.folds = {{5, 7}};
  t.f.e.updateHidden();
  t.f.e.scrollX = 4;
  t.h.frame();
  ASSERT_TRUE(t.h.rect("code replacements"));
  EXPECT_EQ(*t.h.rect("code replacements"), (kit::Rect{30, 0, 370, 200}));
  const float lh = t.f.e.view.lineHeight;
  std::optional<kit::Rect> a = t.h.rect("replacement 21"), b = t.h.rect("replacement 36");
  ASSERT_TRUE(a && b);
  // Starts at textX 34, plus three characters at 24 px in all, minus the horizontal scroll of 4.
  // The next one has no width of its own and comes out square, a line height each way.
  EXPECT_EQ(*a, (kit::Rect{34 + 24 - 4, 2 * lh, 50, lh}));
  EXPECT_EQ(*b, (kit::Rect{34 - 4, 4 * lh, lh, lh}));
  EXPECT_FALSE(t.h.rect("replacement 55"));   // on a folded line
  EXPECT_FALSE(t.h.rect("replacement 180"));  // below the view
  EXPECT_EQ(t.built, (std::vector<int64_t>{21, 36}));
  // Nothing has changed since the build, so a fresh calculation must agree with it.
  EXPECT_FALSE(replacementsMoved(t.f.e));

  // scrolled: the painter is told to build again, and the next build follows
  t.f.e.scrollY = 3 * lh;
  EXPECT_TRUE(replacementsMoved(t.f.e));
  // The scroll position was set directly on the editor, so the redraw is requested by hand before
  // the next frame.
  t.h.window.services().redraw();
  t.h.frame();
  EXPECT_EQ(t.h.rect("replacement 36")->y, lh);
  EXPECT_FALSE(replacementsMoved(t.f.e));
  // an edit before one moves it
  t.f.b->Edit({{9 * 4, 9 * 4, "xx"}});
  t.f.e.sync();
  // The text went in exactly at the range's Start and so stays before it: the start moves from 36
  // to 38 and the element two columns to the right, on the same line.
  EXPECT_TRUE(replacementsMoved(t.f.e));
}

TEST(BuildReplacements, NothingWithoutElementsOrWidth) {
  hosted t;
  // A range shown as text has no element to place, so the build leaves without even creating the
  // surrounding box.
  t.set({shown(2, 4)});
  t.h.frame();
  EXPECT_FALSE(t.h.rect("code replacements"));
  EXPECT_TRUE(t.f.e.placed.empty());
  EXPECT_FALSE(replacementsMoved(t.f.e));
  t.set({t.recorded(2, 4, 0, false)});
  t.f.e.r.w = 0;  // not laid out yet
  t.h.frame();
  EXPECT_FALSE(t.h.rect("code replacements"));
  // Without a width there is no band, so the new calculation is as empty as the recorded one and
  // no further frame is asked for.
  EXPECT_FALSE(replacementsMoved(t.f.e));
}

TEST(BuildReplacements, WheelTurnsReachTheEditorThroughEveryChild) {
  hosted t;
  // One child is interactive and one is not, so the loop below covers both ways a turn can reach
  // the editor.
  t.set({t.recorded(9 * 1, 9 * 1 + 2, 40, true), t.recorded(9 * 3, 9 * 3 + 2, 40, false)});
  t.h.frame();
  for (const char* key : {"replacement 9", "replacement 27"}) {
    t.wheels.clear();
    kit::Point c = t.h.center(key);
    t.h.wheel(c, 0, 30);
    t.h.frame();
    // Exactly one entry: the turn must neither get lost in the child nor be handled a second time
    // by the host.
    ASSERT_EQ(t.wheels.size(), 1u) << key;
    EXPECT_EQ(t.wheels[0].dy, 30) << key;
    // in the editor element's own coordinates
    EXPECT_FLOAT_EQ(t.wheels[0].pos.x, c.x) << key;
    // The interactive child has to add its own offset back for this to hold; without that the
    // position would be relative to the child.
    EXPECT_FLOAT_EQ(t.wheels[0].pos.y, c.y) << key;
  }
}

}  // namespace
}  // namespace kestrava::editor
