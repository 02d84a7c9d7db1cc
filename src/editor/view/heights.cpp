/*
 * Works out where each line lies vertically when lines can wrap, be hidden, have their own row
 * height or carry blocks. The setters store their input and mark the index dirty; queries for
 * positions call update, which repairs or rebuilds the derived lists first. A line's top is its
 * visible rows above times the line height, plus the summed extras of blocks and styled lines.
 * Rows of plain lines are read from `wraps` on each query and are not stored here.
 */
#include "editor/view/heights.h"

#include <algorithm>

namespace kestrava::editor {

void heights::setLines(int count) {
  count = std::max(count, 0);
  if (count == n) return;
  n = count;
  dirty = true;
}

void heights::setHidden(std::span<const lineSpan> spans) {
  if (std::ranges::equal(spans, hidden)) return;
  hidden.assign(spans.begin(), spans.end());
  dirty = true;
}

// The same list object at the same length is taken as unchanged. Otherwise the blocks are sorted
// by line, those above the text before those below, and equal ones keep their given order; only a
// different result marks the index dirty.
void heights::setBlocks(blockList list) {
  const size_t len = list ? list->size() : 0;
  if (len == blocks.size() && (len == 0 || list == src_)) return;
  src_ = std::move(list);
  scratch_.clear();
  if (src_) scratch_.assign(src_->begin(), src_->end());
  std::stable_sort(scratch_.begin(), scratch_.end(), [](const block& a, const block& b) {
    return a.line != b.line ? a.line < b.line : (!a.below && b.below);
  });
  if (scratch_ == blocks) return;
  blocks.swap(scratch_);
  dirty = true;
}

size_t heights::firstSpanEnding(int line) const {
  auto it =
      std::lower_bound(hidden.begin(), hidden.end(), line, [](const lineSpan& s, int l) { return s.to < l; });
  return size_t(it - hidden.begin());
}

bool heights::isHidden(int line) const {
  size_t i = firstSpanEnding(line);
  return i < hidden.size() && hidden[i].from <= line;
}

lineSpan heights::hiddenSpan(int line) const {
  size_t i = firstSpanEnding(line);
  if (i < hidden.size() && hidden[i].from <= line) return hidden[i];
  return {line, line};
}

void heights::update() {
  // Switching wrap off keeps the count version, and the line height is a plain field: both
  // change hidden rows and styled heights, so a caller that forgets `dirty` still gets them.
  if (wraps.on != wrapsOnSeen_ || lh != lhSeen_) dirty = true;
  // Hidden rows and styled heights depend on row counts; plain rows are read from the tree.
  const bool rowsMatter = wraps.on && (!hidden.empty() || !styles.empty());
  // Tries to carry the count changes into the sums before falling back to a rebuild.
  if (rowsMatter && wrapsSeen_ != wraps.version) {
    std::span<const rowChange> changes;
    if (built_ && !dirty && wraps.changesSince(wrapsSeen_, changes) && follow(changes)) {
      wrapsSeen_ = wraps.version;
      return;
    }
    dirty = true;
  }
  // a span list replaced without marking the index dirty must not be read past its sums
  if (built_ && !dirty && hiddenRows_.size() == hidden.size() + 1) return;
  rebuild();
}

// Applies a few count changes to the derived lists in place, which painting needs: it
// records counts one line at a time and queries between them. The hidden-row sums are
// integers, so adding the differences gives exactly what a rebuild would. False when a
// change needs the rebuild (a styled line's height depends on its rows).
bool heights::follow(std::span<const rowChange> changes) {
  // Changes are only collected in the loop, so returning false leaves hiddenRows_ as it was.
  bumps_.clear();
  for (const rowChange& c : changes) {
    if (c.line < 0 || c.line >= n) continue;
    size_t i = firstSpanEnding(c.line);
    if (i < hidden.size() && hidden[i].from <= c.line) {
      bumps_.push_back({i, c.delta});
      continue;
    }
    auto s = std::lower_bound(styles.begin(), styles.end(), c.line,
                              [](const heightEntry& e, int l) { return e.line < l; });
    if (s != styles.end() && s->line == c.line) return false;
  }
  if (bumps_.empty()) return true;
  std::sort(bumps_.begin(), bumps_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  size_t k = 0;
  int run = 0;
  // A change in span i counts in every sum after i. With +1 in span 0 and -1 in span 2, sums 1 and
  // 2 grow by one and sum 3 stays the same.
  for (size_t j = bumps_[0].first + 1; j < hiddenRows_.size(); j++) {
    while (k < bumps_.size() && bumps_[k].first < j) run += bumps_[k++].second;
    hiddenRows_[j] += run;
  }
  return true;
}

void heights::rebuild() {
  dirty = false;
  built_ = true;
  wrapsSeen_ = wraps.version;
  wrapsOnSeen_ = wraps.on;
  lhSeen_ = lh;
  entries_.clear();
  for (const block& b : blocks) {
    if (b.line < 0 || b.line >= n) continue;
    // Sticky blocks take up height even when their line is hidden.
    if (!b.sticky && isHidden(b.line)) continue;
    if (!entries_.empty() && entries_.back().line == b.line)
      entries_.back().extra += b.height;
    else
      entries_.push_back({b.line, b.height});
  }
  for (const heightEntry& s : styles) {
    if (s.line < 0 || s.line >= n || isHidden(s.line)) continue;
    // For a style, `extra` is the full row height, so only the difference from the line height is
    // added. With lh 20, a style of 30 and three rows, that is 30 on top of the plain 60.
    entries_.push_back({s.line, (s.extra - lh) * float(wraps.rows(s.line))});
  }
  // The styled lines were added behind the blocks, and the lookups by line need one ascending
  // list.
  if (!styles.empty())
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const heightEntry& a, const heightEntry& b) { return a.line < b.line; });
  prefix_.resize(entries_.size() + 1);
  prefix_[0] = 0;
  for (size_t i = 0; i < entries_.size(); i++) prefix_[i + 1] = prefix_[i] + entries_[i].extra;
  hiddenRows_.resize(hidden.size() + 1);
  hiddenRows_[0] = 0;
  for (size_t i = 0; i < hidden.size(); i++) {
    // Adding in 64 bits keeps a span that ends at the largest int from overflowing; the end is cut
    // at the line count.
    int end = int(std::min<int64_t>(n, int64_t(hidden[i].to) + 1));
    hiddenRows_[i + 1] = hiddenRows_[i] + rowsOf(hidden[i].from, end);
  }
}

// One row per line in [a, b), plus the additional rows from wrapping.
int heights::rowsOf(int a, int b) {
  if (a >= b) return 0;
  return (b - a) + wraps.before(b) - wraps.before(a);
}

// Sums entries of earlier lines only, so a line's own blocks lie below its top.
double heights::extraBefore(int line) {
  update();
  auto it = std::lower_bound(entries_.begin(), entries_.end(), line,
                             [](const heightEntry& e, int l) { return e.line < l; });
  return prefix_[size_t(it - entries_.begin())];
}

int heights::hiddenBefore(int line) {
  update();
  size_t i = firstSpanEnding(line);
  int rows = hiddenRows_[i];
  // For a line inside a span, only the span's rows before that line count.
  if (i < hidden.size() && hidden[i].from < line) rows += rowsOf(hidden[i].from, std::min(line, n));
  return rows;
}

// Accepts n as well, which gives the bottom of the last line.
double heights::top(int line) {
  const int l = std::clamp(line, 0, n);
  const double extra = extraBefore(l);
  const int64_t rows = int64_t(l) + wraps.before(l) - hiddenBefore(l);
  return extra + double(lh) * double(rows);
}

// Gives the same values as top for many lines, with `out` at least as long as `lines`. Ascending
// lines walk both lists once; a smaller line starts again from the front.
void heights::tops(std::span<const int> lines, std::span<double> out) {
  update();
  size_t e = 0, s = 0;  // the first entry on or after the line, the first span ending there
  int last = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    const int l = std::clamp(lines[k], 0, n);
    if (l < last) e = s = 0;
    last = l;
    while (e < entries_.size() && entries_[e].line < l) ++e;
    while (s < hidden.size() && hidden[s].to < l) ++s;
    int hiddenRows = hiddenRows_[s];
    if (s < hidden.size() && hidden[s].from < l) hiddenRows += rowsOf(hidden[s].from, std::min(l, n));
    const int64_t rows = int64_t(l) + wraps.before(l) - hiddenRows;
    out[k] = prefix_[e] + double(lh) * double(rows);
  }
}

double heights::total() { return top(n); }

int heights::lineAt(double y) {
  update();
  int lo = 0, hi = std::max(n - 1, 0);
  while (lo < hi) {
    // Rounds up, because `lo = mid` would loop forever at lo 3 and hi 4 if mid came out as 3.
    int mid = lo + (hi - lo + 1) / 2;
    if (y >= top(mid))
      lo = mid;
    else
      hi = mid - 1;
  }
  // The search can end on a hidden line, for example when the last lines are hidden or y falls in
  // a sticky block. The line after the span is taken if y reaches it, else the one before the
  // span, and 0 if there is none.
  int line = lo;
  while (line > 0 && isHidden(line)) {
    lineSpan s = hiddenSpan(line);
    if (s.to < n - 1 && y >= top(s.to + 1)) return s.to + 1;
    line = s.from - 1;
  }
  return std::max(line, 0);
}

// For a visible line the spans point into `blocks` and hold only until that list changes. A hidden
// line keeps just its sticky blocks, copied into `kept`.
lineBlocks heights::blocksOf(int line) {
  auto first =
      std::lower_bound(blocks.begin(), blocks.end(), line, [](const block& b, int l) { return b.line < l; });
  auto last = first;
  while (last != blocks.end() && last->line == line) last++;
  auto split = std::find_if(first, last, [](const block& b) { return b.below; });
  lineBlocks out;
  if (!isHidden(line)) {
    out.above = {first, split};
    out.below = {split, last};
    return out;
  }
  auto sticky = [](const block& b) { return b.sticky; };
  std::copy_if(first, split, std::back_inserter(out.kept), sticky);
  const size_t nAbove = out.kept.size();
  std::copy_if(split, last, std::back_inserter(out.kept), sticky);
  // Taken after both copies, since appending to `kept` can move its storage.
  out.above = std::span<const block>(out.kept).first(nAbove);
  out.below = std::span<const block>(out.kept).subspan(nAbove);
  return out;
}

// From the top down: blocks above, text, blocks below. With a 10 high block above and two rows of
// 20, the text runs from top + 10 to top + 50; a hidden line's text has no height.
lineGeometry heights::geometry(int line) {
  lineGeometry g;
  g.hidden = isHidden(line);
  g.top = top(line);
  lineBlocks b = blocksOf(line);
  g.textTop = g.top;
  for (const block& x : b.above) g.textTop += x.height;
  g.textBottom = g.hidden ? g.textTop : g.textTop + double(rowHeight(line)) * wraps.rows(line);
  g.bottom = g.textBottom;
  for (const block& x : b.below) g.bottom += x.height;
  return g;
}

float heights::rowHeight(int line) const {
  auto it = std::lower_bound(styles.begin(), styles.end(), line,
                             [](const heightEntry& e, int l) { return e.line < l; });
  return it != styles.end() && it->line == line ? it->extra : lh;
}

}  // namespace kestrava::editor
