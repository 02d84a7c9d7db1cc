/*
 * Checks how a line turns into display text and how offsets map between the two, first with values
 * worked out by hand and then with seeded random lines. Each test builds a fakeView, puts inlays
 * and replacements straight on its view or through setReplacements, and has layoutOf lay out one
 * line. The finished layout is then read through its display string, its segments, toDisp and
 * fromDisp, or handed to facesOf for the face runs. Inlays are listed by ascending offset before a
 * layout is made, so the random tests sort them first.
 */
#include "editor/view/display_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "editor/view/replacements.h"
#include "editor/view/testing/fake_view.h"
#include "editor/view/view.h"

namespace kestrava::editor {
namespace {

using testing::fakeView;

// Line number, start offset and text go in before display is called, since it works on the layout
// it is given; disp, segs and reps are read from the same object afterwards.
lineLayout layoutOf(view& v, int line) {
  lineLayout l;
  l.line = line;
  l.start = v.text.LineStart(line);
  l.text = v.text.Line(line);
  v.display(l);
  return l;
}

// An empty text hides the range altogether. Content stays unset, which is what sets this apart
// from object().
Replacement shownAs(int64_t start, int64_t end, std::string text) {
  Replacement r;
  r.Start = start;
  r.End = end;
  r.Text = std::move(text);
  return r;
}

// The callback draws nothing, as these tests look only at the layout, where the range becomes a
// single U+FFFC. A width of 0 stands for one line height, as FaceRuns checks.
Replacement object(int64_t start, int64_t end, float width) {
  Replacement r;
  r.Start = start;
  r.End = end;
  r.Content = [](kit::Frame&, kit::Element&, const Replacement&) {};
  r.Width = width;
  return r;
}

// `after` picks the side of a hint sitting at the offset: with "h:" at 1 in "ab", offset 1 is
// display 1 before the hint and 3 after it. A suggestion gives 1 for both, so the caret stays in
// front of it.
struct toDispCase {
  int64_t offset;
  bool after;
  int64_t want;
};

// Inside something wider than its source the nearer edge wins, and the exact middle goes to the
// start: in a four-column tab at display 0, display 2 gives 0 and display 3 gives 1.
struct fromDispCase {
  int64_t disp, want;
};

// All offsets are bytes, while tab stops count characters. In "中\tx" the tab is at column 1 and
// takes three columns, but 中 fills three bytes, so the tab covers display 3 to 6 and x follows at
// 6.
TEST(DisplayText, Mapping) {
  struct Case {
    const char* name;
    std::string text;
    int tab;
    std::vector<inlay> inlays;
    std::vector<Replacement> repls;
    std::string disp;
    std::vector<toDispCase> to;
    std::vector<fromDispCase> from;
    bool segments = true;
  };
  // Long enough to put the tab past column 256, where it takes one column; with stops of 4 it
  // would otherwise take four, as 300 is a multiple of 4.
  const std::string col300(300, 'a');
  const Case cases[] = {
      {"a tab to the next stop",
       "a\tb",
       4,
       {},
       {},
       "a   b",
       {{1, true, 1}, {2, false, 4}},
       {{1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {"two tabs", "\t\tx", 4, {}, {}, "        x", {{1, true, 4}, {2, true, 8}}, {{2, 0}, {3, 1}, {9, 3}}},
      {"a tab at column 300 is one space",
       col300 + "\tb",
       4,
       {},
       {},
       col300 + " b",
       {{301, true, 301}},
       {{301, 301}}},
      {"stops count characters",
       "中\tx",
       4,
       {},
       {},
       "中   x",
       {{3, true, 3}, {4, true, 6}},
       {{4, 3}, {5, 4}}},
      {"no segments: identity, clamped",
       "hello",
       4,
       {},
       {},
       "hello",
       {{3, true, 3}, {9, true, 5}},
       {{3, 3}, {99, 5}, {-2, 0}},
       false},
      {"a hint at the caret",
       "ab",
       4,
       {{1, "h:", inlayHint, ""}},
       {},
       "ah:b",
       {{1, true, 3}, {1, false, 1}, {2, true, 4}},
       {{1, 1}, {2, 1}, {3, 1}, {4, 2}}},
      {"a suggestion keeps the caret before it",
       "ab",
       4,
       {{1, "xy", inlaySuggestion, ""}},
       {},
       "axyb",
       {{1, true, 1}, {1, false, 1}},
       {{3, 1}}},
      {"a hint at the end of the line",
       "ab",
       4,
       {{2, "!", inlayHint, ""}},
       {},
       "ab!",
       {{2, true, 3}, {2, false, 2}},
       {{3, 2}}},
      {"an object for custom content",
       "abcdef",
       4,
       {},
       {object(2, 4, 30)},
       "ab\uFFFCef",
       {{2, false, 2}, {3, false, 2}, {3, true, 5}, {4, false, 5}},
       {{2, 2}, {3, 2}, {4, 4}, {5, 4}}},
      {"a bidi override shows as a mark",
       "a\u202Eb",
       4,
       {},
       {},
       "a\u25C6b",
       {{1, true, 1}, {4, true, 4}},
       {{2, 1}, {3, 4}}},
      {"an isolate after a tab",
       "\t\u2067x",
       4,
       {},
       {},
       "    \u25C6x",
       {{1, true, 4}, {4, true, 7}},
       {{5, 1}, {7, 4}}},
  };
  for (const Case& c : cases) {
    fakeView f(c.text, c.tab);
    f.view.inlays = c.inlays;
    f.view.repls = c.repls;
    lineLayout l = layoutOf(f.view, 0);
    EXPECT_EQ(l.disp, c.disp) << c.name;
    // A line shown exactly as it is keeps no segments. The mapping is then the identity clamped to
    // the line: for "hello", offset 9 gives 5 and display -2 gives 0.
    EXPECT_EQ(l.segs.empty(), !c.segments) << c.name;
    for (const toDispCase& t : c.to)
      EXPECT_EQ(l.toDisp(t.offset, t.after), t.want)
          << c.name << ": toDisp " << t.offset << " after " << t.after;
    for (const fromDispCase& t : c.from)
      EXPECT_EQ(l.fromDisp(t.disp), t.want) << c.name << ": fromDisp " << t.disp;
  }
}

// A fold placeholder over [5, 40) of a line that continues on the next: the text shows once,
// on the first line; inlays inside are not shown, one at the end comes right after it.
TEST(DisplayText, FoldPlaceholderOverTwoLines) {
  fakeView f("abcdefghijklmnopqrst\nuvwxyzABCDEFGHIJKLMNOPQ\nend");
  // Of the inlays below, only the one at 40 lies outside the range, exactly on its end, so it is
  // the only one displayed.
  f.view.repls = {shownAs(5, 40, "…")};
  // 20 ends line 0 and 21 starts line 1, both inside the range
  f.view.inlays = {{10, "in", inlayHint, ""},
                   {20, "end", inlayTrailing, ""},
                   {21, "start", inlayHint, ""},
                   {30, "in", inlayHint, ""},
                   {40, "h", inlayHint, ""}};
  lineLayout first = layoutOf(f.view, 0);
  EXPECT_EQ(first.disp, "abcde…");
  EXPECT_EQ(first.toDisp(5, true), 5);
  // The placeholder is three bytes, display 5 to 8. An offset inside the range maps to its start
  // or its end depending on `after`, not to a place within it.
  EXPECT_EQ(first.toDisp(7, false), 5);
  EXPECT_EQ(first.toDisp(7, true), 8);
  EXPECT_EQ(first.toDisp(20, false), 8);
  EXPECT_EQ(first.fromDisp(6), 5);
  // Display 7 is nearer the placeholder's end, so it goes to 20, where the range is cut off at the
  // end of this line.
  EXPECT_EQ(first.fromDisp(7), 20);
  EXPECT_TRUE(first.replaced(5));
  EXPECT_FALSE(first.replaced(4));
  ASSERT_EQ(first.reps.size(), 1u);

  lineLayout next = layoutOf(f.view, 1);  // line 1 starts at 21; the range ends at its byte 19
  EXPECT_EQ(next.disp, "hNOPQ");
  EXPECT_EQ(next.toDisp(19, false), 0) << "before the hint";
  EXPECT_EQ(next.toDisp(19, true), 1) << "after the hint";
  EXPECT_EQ(next.toDisp(3, false), 0);
  // The hidden part of this line takes no display bytes, so its start and end share display 0, and
  // fromDisp answers with the end, 19.
  EXPECT_EQ(next.fromDisp(0), 19);
  EXPECT_EQ(next.fromDisp(2), 20);
  EXPECT_TRUE(next.replaced(0));
  // The range is half open: its end offset already belongs to the visible "N".
  EXPECT_FALSE(next.replaced(19));
  EXPECT_EQ(layoutOf(f.view, 2).disp, "end");
}

// Lines inside a document, with several replacements that may begin on the line before or
// end on the line after, inlays of every kind (several at one offset), invalid bytes and
// characters outside the BMP: the display text equals a plain reading of the rules, the
// segments cover the line in order, and the mappings undo each other outside replaced
// ranges and never go backwards.
TEST(DisplayText, AgainstAPlainReading) {
  // A fixed seed gives the same rounds on every run, so the round number in a failure's trace is
  // enough to find the line again.
  std::mt19937 rng(3);
  // Gives 0 to n - 1; n must be positive.
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  // Tabs are listed twice to come up more often. "\xff" and the cut-off "\xe2\x80" are invalid
  // UTF-8 and must still come through the layout byte for byte.
  const char* parts[] = {"a",      " ",      "\t",   "\t",       "中", "e\u0301",
                         "\u202E", "\u2066", "\xff", "\xe2\x80", "😀",  "ab"};
  for (int round = 0; round < 3000; ++round) {
    // The tab in the line before checks that columns count from the start of the laid out line and
    // not from the start of the document.
    const std::string pre = pick(2) ? "pq\tr\n" : "", post = pick(2) ? "\nxy\tz" : "";
    std::string line;
    for (int k = pick(16); k-- > 0;) line += parts[pick(12)];
    const std::string doc = pre + line + post;
    const int64_t ls = int64_t(pre.size()), n = int64_t(line.size());
    // Taken over the whole document, so a range can begin on the line before or end on the line
    // after. The document's end is a boundary too.
    std::vector<int64_t> db;  // character boundaries of the document
    for (size_t i = 0;; i += utf8::DecodeRune(doc, i).size) {
      db.push_back(int64_t(i));
      if (i >= doc.size()) break;
    }
    // Relative to the line start, with the line's end included, so inlays can land there.
    std::vector<int64_t> lb;  // of the line
    for (int64_t b : db)
      if (b >= ls && b <= ls + n) lb.push_back(b - ls);
    fakeView f(doc, 1 + pick(8));
    std::vector<Replacement> reps;
    for (int k = pick(4); k-- > 0;) {
      int64_t a = db[size_t(pick(int(db.size())))], b = db[size_t(pick(int(db.size())))];
      if (a > b) std::swap(a, b);
      if (a < b)
        reps.push_back(pick(3) ? shownAs(a, b, pick(3) ? "…" : "") : object(a, b, float(pick(2) * 9)));
    }
    // The random ranges may overlap. From here on the reading goes by f.view.repls, the list that
    // setReplacements leaves, and not by `reps`.
    setReplacements(f.view, reps);
    for (int k = pick(4); k-- > 0;) {
      const uint8_t kinds[] = {inlayHint, inlaySuggestion, inlayTrailing};
      f.view.inlays.push_back(
          {ls + lb[size_t(pick(int(lb.size())))], pick(2) ? "h:" : "中\t", kinds[pick(3)], ""});
    }
    // Stable, so that inlays at one offset stay in the order in which both the layout and the
    // reading below show them.
    std::stable_sort(f.view.inlays.begin(), f.view.inlays.end(),
                     [](const inlay& x, const inlay& y) { return x.at < y.at; });
    const lineLayout l = layoutOf(f.view, pre.empty() ? 0 : 1);
    ASSERT_EQ(l.text, line);
    SCOPED_TRACE("line \"" + line + "\" seed round " + std::to_string(round));

    // The plain reading: inlays strictly inside a replaced range are not shown, a range
    // shows its text on the line where it starts, tabs count characters.
    auto inside = [&](int64_t o) {
      return std::any_of(f.view.repls.begin(), f.view.repls.end(),
                         [&](const Replacement& r) { return r.Start < ls + o && ls + o < r.End; });
    };
    std::string want;
    int64_t col = 0;
    // Hints, marks and placeholders move the column as well, so a tab behind a two-character hint
    // starts two columns further on.
    auto show = [&](std::string_view s) {
      want += s;
      col += utf8::RuneCount(s);
    };
    auto inlaysAt = [&](int64_t o) {
      if (inside(o)) return;
      for (const inlay& i : f.view.inlays)
        if (i.at == ls + o) show(i.text);
    };
    // At each offset the order is inlays, then the ranges that begin there, then the character.
    // The loop leaves only after the first two, so inlays and ranges at the line's end are still
    // shown.
    for (int64_t o = 0;;) {
      inlaysAt(o);
      // `o` moves forward inside this loop, so a range that begins where the last one ended is
      // handled in the same pass.
      for (const Replacement& r : f.view.repls) {
        // A start on an earlier line is clamped to 0, which makes such a range begin at the first
        // byte here; it then shows an empty text.
        if (r.End <= ls + o || std::max<int64_t>(r.Start - ls, 0) != o || (o > 0 && r.Start < ls + o))
          continue;
        show(r.Start < ls ? "" : r.shown());
        const int64_t u = std::min(r.End - ls, n);
        // A range that starts at the line's end cannot move `o`, and the inlays there must not be
        // shown a second time.
        if (u > o) inlaysAt(o = u);
      }
      if (o >= n) break;
      const utf8::Decoded d = utf8::DecodeRune(line, size_t(o));
      if (d.rune == '\t') {
        // Worked out here without tabWidth, so that a mistake there would show as a difference. At
        // column 5 with stops of 4 the tab takes three columns.
        const int64_t w = col < 256 ? f.view.tabSize - col % f.view.tabSize : 1;
        want.append(size_t(w), ' ');
        col += w;
      } else {
        show(isBidiControl(d.rune) ? "\u25C6" : line.substr(size_t(o), size_t(d.size)));
      }
      o += d.size;
    }
    ASSERT_EQ(l.disp, want);

    // Each segment must begin in the line where the one before ended, and its display part runs up
    // to the next segment's. That part may be empty, as for a hidden range. Segments of kind
    // dispText must repeat the line's bytes unchanged.
    int64_t to = 0;
    for (size_t i = 0; i < l.segs.size(); ++i) {
      const dispSeg& s = l.segs[i];
      const int64_t end = i + 1 < l.segs.size() ? l.segs[i + 1].disp : int64_t(l.disp.size());
      ASSERT_EQ(s.from, to) << "segment " << i;
      ASSERT_LE(s.disp, end);
      if (s.kind == dispText) {
        ASSERT_EQ(l.disp.substr(size_t(s.disp), size_t(end - s.disp)),
                  line.substr(size_t(s.from), size_t(s.to - s.from)));
      }
      to = s.to;
    }
    if (!l.segs.empty()) ASSERT_EQ(to, n);

    // Includes the start, unlike `inside`: a range with an empty text has its start and end at one
    // display offset, and fromDisp gives the end, so the start does not come back.
    auto replaced = [&](int64_t o) {
      return std::any_of(f.view.repls.begin(), f.view.repls.end(),
                         [&](const Replacement& r) { return r.Start <= ls + o && ls + o < r.End; });
    };
    for (bool after : {false, true}) {
      int64_t last = -1;
      for (int64_t o : lb) {
        const int64_t d = l.toDisp(o, after);
        ASSERT_GE(d, last) << "at " << o;
        ASSERT_LE(l.toDisp(o, false), l.toDisp(o, true)) << "at " << o;
        last = d;
        if (!replaced(o)) ASSERT_EQ(l.fromDisp(d), o) << "at " << o << " after " << after;
      }
    }
    // Runs one past the end of the display text to check that the result is held to the line's
    // length.
    for (int64_t d = 0, last = 0; d <= int64_t(l.disp.size()) + 1; ++d) {
      ASSERT_GE(l.fromDisp(d), last) << "display " << d;
      ASSERT_LE(l.fromDisp(d), n);
      last = l.fromDisp(d);
    }
  }
}

// A token is given by the byte offset where it ends, and a face run by the display offset where it
// ends, so facesOf has to carry each end through the segments.
TEST(DisplayText, FaceRuns) {
  fakeView f("if x { return y }");
  Theme t;
  t.Tokens[syntax::TokenKeyword].Bold = true;
  t.Tokens[syntax::TokenComment].Italic = true;
  f.view.setTheme(t);
  ASSERT_TRUE(f.view.styled);
  std::vector<faceRun> buf;

  lineLayout plain = layoutOf(f.view, 0);
  plain.toks = {{2, syntax::TokenPlain}, {17, syntax::TokenVariable}};
  EXPECT_TRUE(f.view.facesOf(plain, buf).empty()) << "every face 0";

  // The hint adds two bytes at offset 3, so "return" moves from 7..13 to display 9..15 and the
  // line's end from 17 to 19.
  f.view.inlays = {{3, "T:", inlayHint, ""}};
  lineLayout l = layoutOf(f.view, 0);  // "if T:x { return y }"
  l.toks = {{2, syntax::TokenKeyword},
            {7, syntax::TokenPlain},
            {13, syntax::TokenKeyword},
            {17, syntax::TokenPlain}};
  EXPECT_EQ(f.view.facesOf(l, buf),
            (std::vector<faceRun>{{2, faceBold, 0}, {9, 0, 0}, {15, faceBold, 0}, {19, 0, 0}}));

  f.view.inlays.clear();
  // Byte 5 lies in the keyword token that ends at 6, so the whole placeholder, display 5 to 8, is
  // bold although plain text follows in the range.
  f.view.repls = {shownAs(5, 17, "…")};
  lineLayout p = layoutOf(f.view, 0);  // "if x …"
  p.toks = {{2, syntax::TokenPlain}, {6, syntax::TokenKeyword}, {17, syntax::TokenPlain}};
  EXPECT_EQ(f.view.facesOf(p, buf), (std::vector<faceRun>{{2, 0, 0}, {8, faceBold, 0}}))
      << "a placeholder takes the face of the token it starts in";

  // "return" becomes one U+FFFC of three bytes, display 7 to 10. No run follows it, as text past
  // the last run counts as face 0.
  f.view.repls = {object(7, 13, 0)};
  lineLayout o = layoutOf(f.view, 0);  // "if x { \uFFFC y }"
  o.toks = {{17, syntax::TokenPlain}};
  EXPECT_EQ(f.view.facesOf(o, buf), (std::vector<faceRun>{{7, 0, 0}, {10, 0, 20}})) << "one line height wide";
}

TEST(DisplayText, SetRun) {
  const std::vector<faceRun> runs{{3, faceBold, 0}, {6, 0, 0}};
  // An empty range changes nothing, not even by splitting the run around it.
  EXPECT_EQ(setRun(runs, 4, 4, faceItalic, 0), runs);
  // The bold run is cut back to 1, and the new face 0 stretch joins the face 0 run behind it into
  // one that ends at 6.
  EXPECT_EQ(setRun(runs, 1, 4, 0, 0), (std::vector<faceRun>{{1, faceBold, 0}, {6, 0, 0}}));
  EXPECT_EQ(setRun(runs, 5, 9, faceBold, 0),
            (std::vector<faceRun>{{3, faceBold, 0}, {5, 0, 0}, {9, faceBold, 0}}));
  // The stretch from 6 to 8, which had no run, is filled with face 0 and joins the run before it;
  // the object run follows.
  EXPECT_EQ(setRun(runs, 8, 9, 0, 5), (std::vector<faceRun>{{3, faceBold, 0}, {8, 0, 0}, {9, 0, 5}}));
  EXPECT_EQ(setRun({}, 0, 2, 0, 5), (std::vector<faceRun>{{2, 0, 5}}));
}

// Random lines of tabs, CJK, combining marks, controls, inlays and replacements: the two
// mappings undo each other outside replaced ranges and never go backwards.
TEST(DisplayText, MappingProperties) {
  std::mt19937 rng(24);
  const char* parts[] = {"a", "b", " ", "\t", "\t", "中", "e\u0301", "\u202E", "x\u0308\u0301", "."};
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  for (int round = 0; round < 10000; ++round) {
    std::string text;
    for (int k = pick(14); k-- > 0;) text += parts[pick(10)];
    std::vector<int64_t> bounds;  // character boundaries
    for (size_t i = 0; i <= text.size(); i += i < text.size() ? utf8::DecodeRune(text, i).size : 1) {
      bounds.push_back(int64_t(i));
      if (i == text.size()) break;
    }
    fakeView f(text, 1 + pick(8));
    // At most one range, put straight into repls, and only when a < b, so no empty or reversed
    // range gets in.
    const int64_t a = bounds[size_t(pick(int(bounds.size())))], b = bounds[size_t(pick(int(bounds.size())))];
    if (pick(2) && a < b) f.view.repls = {pick(3) ? shownAs(a, b, pick(2) ? "…" : "") : object(a, b, 12)};
    for (int k = pick(3); k-- > 0;) {
      const int kinds[] = {inlayHint, inlaySuggestion, inlayTrailing};
      f.view.inlays.push_back(
          {bounds[size_t(pick(int(bounds.size())))], pick(2) ? "hint" : "中", uint8_t(kinds[pick(3)]), ""});
    }
    // Inlays at one offset may change places here, which does no harm: only the mappings are
    // checked, not the order of the text.
    std::sort(f.view.inlays.begin(), f.view.inlays.end(),
              [](const inlay& x, const inlay& y) { return x.at < y.at; });
    lineLayout l = layoutOf(f.view, 0);
    auto inside = [&](int64_t o) { return !f.view.repls.empty() && a <= o && o < b; };
    for (bool after : {false, true}) {
      int64_t last = -1;
      for (int64_t o : bounds) {
        const int64_t d = l.toDisp(o, after);
        ASSERT_GE(d, last) << text << " at " << o;
        ASSERT_LE(d, int64_t(l.disp.size()));
        last = d;
        if (!inside(o)) {
          ASSERT_EQ(l.fromDisp(d), o) << text << " at " << o << " after " << after << " d " << d;
        }
      }
    }
    // setRun over random runs never leaves two equal neighbours
    std::vector<faceRun> runs;
    // A run equal to the last one is left out, and the next one pushed then begins earlier, so the
    // input already has no equal neighbours.
    for (int k = pick(5), end = 0; k-- > 0;) {
      const faceRun r{end += 1 + pick(4), uint8_t(pick(3)), float(pick(2) * 7)};
      if (runs.empty() || runs.back().face != r.face || runs.back().obj != r.obj) runs.push_back(r);
    }
    // Each call works on the result of the one before. Ranges may lie wholly past the last run,
    // whose end is at most 16, while `from` goes up to 19.
    for (int k = 0; k < 3; ++k) {
      const int64_t from = pick(20);
      runs = setRun(runs, from, from + 1 + pick(8), uint8_t(pick(3)), float(pick(2) * 7));
      for (size_t i = 1; i < runs.size(); ++i) {
        ASSERT_LT(runs[i - 1].end, runs[i].end);
        ASSERT_FALSE(runs[i - 1].face == runs[i].face && runs[i - 1].obj == runs[i].obj);
      }
    }
  }
}

}  // namespace
}  // namespace kestrava::editor
