/*
 * Checks the height index against a slow model that sums each line's band from plain lists. The
 * random test applies one change at a time to both sides, then expectSame compares tops, bands,
 * hidden spans, row counts, blocks and lineAt line by line. The model keeps its own copy of the
 * inputs, so a change must reach both sides in the same step. The edge cases start from a ten-line
 * index and write expected heights as sums, and the last test covers the cap and the unmeasured
 * marker of the row counts.
 */
#include "editor/view/heights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace kestrava::editor {

void PrintTo(const lineSpan& s, std::ostream* os) { *os << "{" << s.from << "," << s.to << "}"; }
void PrintTo(const block& b, std::ostream* os) {
  *os << "{line " << b.line << (b.below ? " below" : " above") << " h " << b.height
      << (b.sticky ? " sticky" : "") << " id " << b.id << "}";
}
void PrintTo(const lineGeometry& g, std::ostream* os) {
  *os << "{" << (g.hidden ? "hidden " : "") << g.top << " " << g.textTop << " " << g.textBottom << " "
      << g.bottom << "}";
}

namespace {

// Makes new storage on each call, so two lists with equal blocks still differ as pointers.
blockList listOf(std::vector<block> b) { return std::make_shared<const std::vector<block>>(std::move(b)); }

std::vector<block> asVector(std::span<const block> s) { return {s.begin(), s.end()}; }

// A plain per-line model of the same geometry: every height summed line by line.
struct naive {
  float lh = 0;
  int n = 0;
  bool on = false;
  std::vector<int> extra;  // -1: unmeasured
  std::vector<lineSpan> hidden;
  std::vector<block> blocks;  // in the order given
  std::vector<heightEntry> styles;

  void reset(int count, bool wrapOn) {
    on = wrapOn;
    if (on)
      extra.assign(size_t(std::max(count, 0)), -1);
    else
      extra.clear();
  }
  // Stores the rows past the first: 0 rows and 1 row both become 0 (measured, one row), and 70000
  // rows become 65534, read back as 65535.
  void set(int line, int rows) {
    if (on && line >= 0 && line < int(extra.size())) extra[size_t(line)] = std::clamp(rows - 1, 0, 65534);
  }
  // With 10 entries, splice(8, 5, 2) erases only entries 8 and 9 and adds two unmeasured ones.
  void splice(int at, int removed, int inserted) {
    if (!on) return;
    int count = int(extra.size());
    at = std::clamp(at, 0, count);
    int end = std::min(at + removed, count);
    extra.erase(extra.begin() + at, extra.begin() + end);
    extra.insert(extra.begin() + at, size_t(inserted), -1);
  }
  // A line past the end of `extra` counts one row; this happens when the line count grows without
  // the row counts.
  int rows(int k) const {
    if (!on || k < 0 || k >= int(extra.size()) || extra[size_t(k)] < 0) return 1;
    return extra[size_t(k)] + 1;
  }
  int known() const {
    return int(std::count_if(extra.begin(), extra.end(), [](int e) { return e >= 0; }));
  }
  const lineSpan* spanOf(int k) const {
    for (const lineSpan& s : hidden)
      if (s.from <= k && k <= s.to) return &s;
    return nullptr;
  }
  float rowHeight(int k) const {
    for (const heightEntry& s : styles)
      if (s.line == k) return s.extra;
    return lh;
  }
  // Keeps the order in which the blocks were given, so the index must keep it too among blocks of
  // one line and side.
  std::vector<block> blocksOf(int k, bool below) const {
    std::vector<block> out;
    for (const block& b : blocks)
      if (b.line == k && b.below == below && (b.sticky || !spanOf(k))) out.push_back(b);
    return out;
  }
  // Tops of lines 0 .. n, each line's band being its blocks and its visible rows.
  std::vector<lineGeometry> bands() const {
    std::vector<lineGeometry> out;
    double y = 0;
    // A hidden line adds no rows but still adds its sticky blocks, so a fold can have height.
    for (int k = 0; k < n; k++) {
      lineGeometry g;
      g.hidden = spanOf(k) != nullptr;
      g.top = y;
      g.textTop = y;
      for (const block& b : blocksOf(k, false)) g.textTop += b.height;
      g.textBottom = g.hidden ? g.textTop : g.textTop + double(rowHeight(k)) * rows(k);
      g.bottom = g.textBottom;
      for (const block& b : blocksOf(k, true)) g.bottom += b.height;
      y = g.bottom;
      out.push_back(g);
    }
    lineGeometry end;
    end.top = y;
    out.push_back(end);
    return out;
  }
  int lineAt(const std::vector<lineGeometry>& g, double y) const {
    // the last line whose top is at most y (tops never decrease)
    auto it = std::upper_bound(g.begin(), g.begin() + n, y,
                               [](double v, const lineGeometry& x) { return v < x.top; });
    int line = std::max(int(it - g.begin()) - 1, 0);
    while (line > 0 && spanOf(line)) line = spanOf(line)->from - 1;
    return std::max(line, 0);
  }
};

// Compares doubles for exact equality, which relies on test heights being multiples of a quarter.
// ASSERT leaves only this function, so the caller must check for a fatal failure itself.
void expectSame(heights& h, const naive& m, const char* step) {
  SCOPED_TRACE(step);
  ASSERT_EQ(h.wraps.count(), int(m.extra.size()));
  if (m.on) {
    ASSERT_EQ(h.wraps.known, m.known());
  }
  const std::vector<lineGeometry> g = m.bands();
  ASSERT_EQ(h.total(), g.back().top);
  int rowsSoFar = 0;
  for (int k = 0; k < m.n; k++) {
    SCOPED_TRACE("line " + std::to_string(k));
    const lineGeometry& want = g[size_t(k)];
    ASSERT_EQ(h.top(k), want.top);
    ASSERT_EQ(h.geometry(k), want);
    ASSERT_EQ(h.isHidden(k), want.hidden);
    const lineSpan* s = m.spanOf(k);
    ASSERT_EQ(h.hiddenSpan(k), (s ? *s : lineSpan{k, k}));
    ASSERT_EQ(h.wraps.rows(k), m.rows(k));
    // The range is half-open, so line k is added only after the check; hidden lines count their
    // rows here too.
    ASSERT_EQ(h.rowsOf(0, k), rowsSoFar);
    rowsSoFar += m.rows(k);
    lineBlocks b = h.blocksOf(k);
    ASSERT_EQ(asVector(b.above), m.blocksOf(k, false));
    ASSERT_EQ(asVector(b.below), m.blocksOf(k, true));
    ASSERT_EQ(h.lineAt(want.top), m.lineAt(g, want.top));
    // The middle may fall in a block rather than in text; for a band without height it equals the
    // top.
    const double mid = (want.top + want.bottom) / 2;
    ASSERT_EQ(h.lineAt(mid), m.lineAt(g, mid));
  }
  // In one walk: every line in order, then back up and outside the text.
  std::vector<int> lines;
  for (int k = -1; k <= m.n + 1; k++) lines.push_back(k);
  // Going back to the middle, repeating it and returning to 0 breaks the rising order, which
  // tops() must still answer correctly.
  lines.insert(lines.end(), {m.n / 2, m.n / 2, 0});
  std::vector<double> tops(lines.size());
  h.tops(lines, tops);
  for (size_t i = 0; i < lines.size(); i++)
    ASSERT_EQ(tops[i], g[size_t(std::clamp(lines[i], 0, m.n))].top) << "tops of line " << lines[i];
  ASSERT_EQ(h.top(m.n + 3), g.back().top);
  ASSERT_EQ(h.top(-3), 0);
  ASSERT_EQ(h.lineAt(-1), 0);
  ASSERT_EQ(h.lineAt(g.back().top + 1), m.lineAt(g, g.back().top + 1));
}

TEST(Heights, MatchesPerLineModel) {
  std::mt19937 rng(20261216);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // The largest sums, 300 lines of 65535 rows at height 40, stay below 8e8, where a double still
  // holds quarters exactly.
  auto quarter = [&](int lo, int hi) { return float(pick(lo * 4, hi * 4)) / 4; };  // sums stay exact

  heights h;
  naive m;
  blockList last;
  // Spans may lie past the last line. mergeSpans brings them into the sorted, non-touching form
  // that heights::hidden requires.
  auto randomSpans = [&] {
    std::vector<lineSpan> s;
    for (int i = pick(0, 5); i > 0; i--) {
      int from = pick(0, m.n + 2);
      s.push_back({from, from + pick(0, 12)});
    }
    return mergeSpans(std::move(s));
  };
  // Lines run from -1 to n + 2, so some blocks belong to no line and must add no height.
  auto randomBlocks = [&] {
    std::vector<block> b;
    for (int i = pick(0, 6); i > 0; i--)
      b.push_back({.line = pick(-1, m.n + 2),
                   .below = pick(0, 1) == 1,
                   .height = quarter(0, 30),
                   .sticky = pick(0, 2) == 0,
                   .kind = uint8_t(pick(0, 2)),
                   .id = pick(0, 1000)});
    return b;
  };

  for (int step = 0; step < 10000; step++) {
    const char* what = "";
    switch (pick(0, 12)) {
      case 0:
      case 1:
      case 2:
      case 3: {
        what = "set";
        // One draw in 21 lies around the cap of 65535 rows, and the line may fall outside the
        // text.
        int line = pick(-2, m.n + 1), rows = pick(0, 20) == 0 ? pick(65530, 70000) : pick(0, 6);
        h.wraps.set(line, rows);
        m.set(line, rows);
        break;
      }
      case 4: {
        what = "reset";
        bool on = pick(0, 3) != 0;
        h.wraps.reset(m.n, on);  // switching wrap off keeps the version: the index must see it
        m.reset(m.n, on);
        break;
      }
      case 5: {
        what = "splice";
        int at = pick(0, m.n), removed = pick(0, 5), inserted = pick(0, 5);
        // Keeps the text at 300 lines or fewer, since the model scans its lists again for each
        // line.
        if (m.n - std::min(removed, m.n - at) + inserted > 300) inserted = 0;
        // Only existing lines are removed: with 10 lines, at 8, removed 5 and inserted 2, the
        // count is 10 - 2 + 2 = 10.
        int newN = m.n - std::min(removed, m.n - at) + inserted;
        h.wraps.splice(at, removed, inserted);
        m.splice(at, removed, inserted);
        h.setLines(newN);
        m.n = newN;
        break;
      }
      case 6: {
        what = "setHidden";
        m.hidden = randomSpans();
        h.setHidden(m.hidden);
        break;
      }
      case 7: {
        what = "setBlocks";
        // 0 makes new blocks, 1 hands over an equal copy, 2 the very same list; for 1 and 2 the
        // model stays as it is. With no list yet, new blocks are made whatever the draw.
        int how = pick(0, 2);
        if (how == 0 || !last) {
          m.blocks = randomBlocks();
          last = listOf(m.blocks);
        } else if (how == 1) {
          last = listOf(*last);  // an equal list in new storage
        }
        h.setBlocks(last);
        break;
      }
      case 8: {
        what = "styles";
        std::vector<heightEntry> s;
        // The step is at least 1, so the lines rise without duplicates; the last may lie past the
        // end of the text.
        for (int line = pick(0, 4); line < m.n + 2; line += pick(1, 60)) s.push_back({line, quarter(1, 40)});
        if (pick(0, 3) == 0) s.clear();
        m.styles = s;
        h.styles = s;
        // `styles` is a plain field, so writing it marks nothing by itself.
        h.dirty = true;
        break;
      }
      case 9: {
        what = "setLines";
        int count = pick(0, 300);
        // The row counts are not resized here, so some lines can be left without a count, or
        // counts without a line.
        h.setLines(count);
        m.n = count;
        break;
      }
      case 10: {
        what = "line height";
        // No dirty flag is set: the index must notice a changed lh by itself. At height 0 many
        // lines share one top.
        m.lh = h.lh = quarter(0, 30);
        break;
      }
      default: {
        what = "set a run of counts";  // as painting records them, one query between each
        int from = pick(0, std::max(m.n - 1, 0));
        for (int k = from; k < std::min(m.n, from + 8); k++) {
          int rows = pick(1, 4);
          h.wraps.set(k, rows);
          m.set(k, rows);
          (void)h.top(k);
        }
        break;
      }
    }
    ASSERT_NO_FATAL_FAILURE(expectSame(h, m, what)) << "step " << step;
  }
}

TEST(Heights, EdgeCases) {
  // ten lines of height 10, wrap on, nothing measured
  auto fresh = [] {
    heights h;
    h.lh = 10;
    h.setLines(10);
    h.wraps.reset(10, true);
    return h;
  };
  struct Case {
    const char* name;
    std::function<void(heights&)> run;
  };
  const Case cases[] = {
      {"wrap off: k lh plus extras minus hidden lines",
       [](heights& h) {
         h.wraps.reset(10, false);
         h.setHidden(std::vector<lineSpan>{{2, 3}});
         h.setBlocks(listOf({{.line = 1, .height = 7}, {.line = 6, .below = true, .height = 5}}));
         EXPECT_EQ(h.top(1), 10);
         EXPECT_EQ(h.top(2), 27);
         EXPECT_EQ(h.top(5), 50 + 7 - 20);
         EXPECT_EQ(h.top(7), 70 + 12 - 20);
       }},
      {"an unmeasured line is one row; 3 rows move the rest by 2 lh; 0 rows is one",
       [](heights& h) {
         EXPECT_EQ(h.wraps.rows(4), 1);
         EXPECT_EQ(h.top(5), 50);
         h.wraps.set(4, 3);
         EXPECT_EQ(h.top(4), 40);
         EXPECT_EQ(h.top(5), 70);
         EXPECT_EQ(h.total(), 120);
         h.wraps.set(4, 0);
         EXPECT_EQ(h.wraps.rows(4), 1);
         EXPECT_EQ(h.wraps.known, 1);
         EXPECT_EQ(h.top(5), 50);
       }},
      {"setting the stored value again keeps the version",
       [](heights& h) {
         h.wraps.set(2, 2);
         uint64_t v = h.wraps.version;
         h.wraps.set(2, 2);
         EXPECT_EQ(h.wraps.version, v);
         h.wraps.set(2, 1);
         EXPECT_EQ(h.wraps.version, v + 1);
       }},
      {"the same list every frame, or an equal new one, is not a change",
       [](heights& h) {
         blockList l = listOf({{.line = 3, .height = 4}});
         h.setBlocks(l);
         (void)h.total();
         h.setBlocks(l);
         EXPECT_FALSE(h.dirty);
         h.setBlocks(listOf(*l));
         EXPECT_FALSE(h.dirty);
         h.setBlocks(listOf({{.line = 3, .height = 4, .id = 1}}));  // only the owner's field differs
         EXPECT_TRUE(h.dirty);
         // A null list means no blocks, so the empty list handed over next is no change.
         h.setBlocks(nullptr);
         EXPECT_EQ(h.total(), 100);
         h.setBlocks(listOf({}));
         EXPECT_FALSE(h.dirty);
       }},
      {"a hidden line keeps only its sticky blocks",
       [](heights& h) {
         h.setHidden(std::vector<lineSpan>{{4, 5}});
         h.setBlocks(
             listOf({{.line = 4, .height = 6}, {.line = 5, .below = true, .height = 8, .sticky = true}}));
         EXPECT_EQ(h.blocksOf(4).above.size(), 0u);
         ASSERT_EQ(h.blocksOf(5).below.size(), 1u);
         // For a hidden line the spans point into `kept` of the returned value, so they must be
         // read before that temporary ends with the statement.
         EXPECT_EQ(h.blocksOf(5).below[0].height, 8);
         EXPECT_EQ(h.total(), 80 + 8);
       }},
      {"a block at or past the line count adds nothing",
       [](heights& h) {
         h.setBlocks(listOf({{.line = 10, .height = 6}, {.line = 12, .height = 6}}));
         EXPECT_EQ(h.total(), 100);
       }},
      {"lineAt in a fold answers its first line, at the next line's top that line",
       [](heights& h) {
         h.setHidden(std::vector<lineSpan>{{3, 6}});  // line 2 shows the fold
         EXPECT_EQ(h.lineAt(25), 2);
         EXPECT_EQ(h.lineAt(29.9), 2);
         EXPECT_EQ(h.top(7), 30);
         EXPECT_EQ(h.lineAt(30), 7);
         EXPECT_EQ(h.lineAt(31), 7);
       }},
      {"lineAt below 0 is 0, beyond the end the last line",
       [](heights& h) {
         EXPECT_EQ(h.lineAt(-50), 0);
         EXPECT_EQ(h.lineAt(1e9), 9);
         h.setHidden(std::vector<lineSpan>{{8, 9}});
         EXPECT_EQ(h.lineAt(1e9), 7);
       }},
      {"a hidden line without sticky blocks has four equal heights",
       [](heights& h) {
         h.setHidden(std::vector<lineSpan>{{4, 5}});
         h.setBlocks(listOf({{.line = 5, .height = 6}}));
         lineGeometry g = h.geometry(5);
         EXPECT_TRUE(g.hidden);
         EXPECT_EQ(g, (lineGeometry{true, 40, 40, 40, 40}));
       }},
      {"joining three lines leaves the joined line unmeasured",
       [](heights& h) {
         for (int k = 0; k < 10; k++) h.wraps.set(k, k % 3 + 2);
         h.wraps.splice(4, 3, 1);  // lines 4..6 become one
         h.setLines(8);
         EXPECT_EQ(h.wraps.rows(4), 1);
         EXPECT_EQ(h.wraps.rows(3), 2);
         EXPECT_EQ(h.wraps.rows(5), 3);  // was line 7
         EXPECT_EQ(h.wraps.known, 7);
         EXPECT_EQ(h.total(), 10.0 * (2 + 3 + 4 + 2 + 1 + 3 + 4 + 2));
       }},
      {"an empty index",
       [](heights& h) {
         h.setLines(0);
         h.wraps.reset(0, true);
         EXPECT_EQ(h.lineAt(100), 0);
         EXPECT_EQ(h.total(), 0);
         EXPECT_EQ(h.top(5), 0);
       }},
      {"styled rows and folds follow counts recorded after the first query",
       [](heights& h) {
         h.styles = {{2, 30}};
         h.setHidden(std::vector<lineSpan>{{6, 7}});
         EXPECT_EQ(h.total(), 80 + 30 - 10);
         h.wraps.set(2, 2);  // the styled line: two rows of 30
         h.wraps.set(6, 5);  // a hidden line: still nothing
         h.wraps.set(8, 3);
         EXPECT_EQ(h.top(3), 20 + 60);
         EXPECT_EQ(h.total(), 20 + 60 + 30 + 30 + 10);
         EXPECT_EQ(h.rowHeight(2), 30);
         EXPECT_EQ(h.rowHeight(3), 10);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own index, and an ASSERT inside a case ends only that case.
    heights h = fresh();
    c.run(h);
  }
}

TEST(WrapRows, CapAndUnmeasuredMarker) {
  wrapRows w;
  w.reset(5, true);
  EXPECT_EQ(w.known, 0);
  EXPECT_EQ(w.before(5), 0);
  w.set(0, 65535);
  w.set(1, 70000);
  w.set(2, 1'000'000);
  EXPECT_EQ(w.extra[1], wrapRows::maxExtra);
  EXPECT_EQ(w.rows(0), 65535);
  EXPECT_EQ(w.rows(2), 65535);
  EXPECT_EQ(w.known, 3);
  EXPECT_EQ(w.before(5), 3 * 65534);
  uint64_t v = w.version;
  w.set(1, 65536);  // capped to what is stored
  EXPECT_EQ(w.version, v);
  w.set(3, -4);  // below one row: one row, but measured
  EXPECT_EQ(w.extra[3], 0);
  EXPECT_EQ(w.known, 4);
  EXPECT_EQ(w.extra[4], wrapRows::unmeasured);
  EXPECT_EQ(w.rows(4), 1);
  w.set(5, 9);  // out of range
  w.set(-1, 9);
  EXPECT_EQ(w.version, v + 1);
  // Leaves 65534, 0 and an unmeasured line: two known, 65534 extra rows.
  w.splice(1, 2, 0);
  EXPECT_EQ(w.known, 2);
  EXPECT_EQ(w.before(3), 65534);
  w.reset(5, false);
  w.set(0, 4);
  EXPECT_EQ(w.rows(0), 1);
  EXPECT_EQ(w.before(5), 0);
  EXPECT_EQ(w.count(), 0);
}

}  // namespace
}  // namespace kestrava::editor
