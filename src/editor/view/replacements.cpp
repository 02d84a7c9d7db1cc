/*
 * Keeps the view's list of replacement ranges and answers lookups in it. setReplacements brings
 * the list into order of Start without overlaps and moveRepls carries it through edits; since
 * disjoint ranges in that order have rising Ends too, the lookups can search by either bound.
 * replCross runs parallel to the list and marks the ranges that may span lines. replacedLines
 * clears the marks of ranges it finds on one line and caches its result behind replHiddenOK, which
 * both list-changing functions reset.
 */
#include "editor/view/replacements.h"

#include <algorithm>

#include "editor/view/view.h"

namespace kestrava::editor {

namespace {

// The first replacement whose End is after the offset.
auto firstEndingAfter(const std::vector<Replacement>& list, int64_t offset) {
  return std::partition_point(list.begin(), list.end(),
                              [&](const Replacement& r) { return r.End <= offset; });
}

// The first replacement whose Start is at or after the offset.
auto firstStartingAt(const std::vector<Replacement>& list, int64_t offset) {
  return std::partition_point(list.begin(), list.end(),
                              [&](const Replacement& r) { return r.Start < offset; });
}

int countContents(const std::vector<Replacement>& list) {
  return int(std::count_if(list.begin(), list.end(), [](const Replacement& r) { return bool(r.Content); }));
}

}  // namespace

void setReplacements(view& v, std::vector<Replacement> list) {
  const int64_t n = v.text.Len();
  for (Replacement& r : list) {
    r.Start = std::clamp<int64_t>(r.Start, 0, n);
    r.End = std::clamp<int64_t>(r.End, 0, n);
  }
  // Clamping can empty a range: in a text of length 10, [12, 15) has become [10, 10) and goes
  // here.
  std::erase_if(list, [](const Replacement& r) { return r.Start >= r.End; });
  // Every search below relies on order, so overlaps go: the earlier range wins.
  std::stable_sort(list.begin(), list.end(),
                   [](const Replacement& a, const Replacement& b) { return a.Start < b.Start; });
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    // Compared with the last range kept, not the last one seen: of [2, 6), [4, 8) and [6, 9) the
    // second goes, while the third only touches the first and stays.
    if (kept > 0 && list[i].Start < list[kept - 1].End) continue;
    if (kept != i) list[kept] = std::move(list[i]);
    ++kept;
  }
  list.resize(kept);
  v.repls = std::move(list);
  v.replCross.assign(v.repls.size(), true);
  v.replHidden.clear();
  v.replHiddenOK = false;
  v.contents = countContents(v.repls);
  v.heights.dirty = true;
  v.dropLines();
  v.invalidateStyledLines();
}

void moveRepls(view& v, const changeList& changes) {
  if (v.repls.empty() || changes.empty()) return;
  v.replCross.resize(v.repls.size(), true);
  offsetMapper starts(changes), ends(changes);
  size_t k = 0, kept = 0;
  for (size_t i = 0; i < v.repls.size(); ++i) {
    Replacement& r = v.repls[i];
    while (k < changes.size() && changes[k].oldEnd <= r.Start) ++k;
    // Text inserted at either edge does not count; a change inside may add lines.
    const bool touched = k < changes.size() && changes[k].oldStart < r.End;
    const int64_t start = starts.map(r.Start, Stick::After);
    const int64_t end = ends.map(r.End, Stick::Before);
    if (start >= end) continue;
    // The mark is read at i before slot `kept` is written, and `kept` never passes i, so closing
    // the gaps overwrites no mark that is still needed.
    const bool cross = v.replCross[i] || touched;
    r.Start = start;
    r.End = end;
    if (kept != i) v.repls[kept] = std::move(r);
    v.replCross[kept] = cross;
    ++kept;
  }
  v.repls.resize(kept);
  v.replCross.resize(kept);
  // An edit outside the ranges can still shift line numbers, so the cached spans go even when no
  // range was touched.
  v.replHiddenOK = false;
  v.contents = countContents(v.repls);
}

void view::moveRepls(const changeList& changes) { editor::moveRepls(*this, changes); }

// The bounds differ: for from 5 and to 10, a range [2, 5) is out but [10, 12) is in. The span
// points into v.repls, so it must not be held across a change of the list.
std::span<const Replacement> replsIn(const view& v, int64_t from, int64_t to) {
  auto lo = firstEndingAfter(v.repls, from);
  auto hi = std::partition_point(lo, v.repls.end(), [&](const Replacement& r) { return r.Start <= to; });
  return {lo, hi};
}

const std::vector<lineSpan>& replacedLines(const view& v) {
  if (v.replHiddenOK) return v.replHidden;
  std::vector<lineSpan>& out = v.replHidden;
  out.clear();
  v.replCross.resize(v.repls.size(), true);
  const rope::Text& t = v.text;
  for (size_t i = 0; i < v.repls.size(); ++i) {
    if (!v.replCross[i]) continue;
    const Replacement& r = v.repls[i];
    const int sl = int(t.LineOf(r.Start)), el = int(t.LineOf(r.End));
    if (sl == el) {
      v.replCross[i] = false;  // on one line: looked at again only when an edit reaches inside
      continue;
    }
    // An invisible range from a line start takes that line too; the line of End stays.
    const bool keepFirst = r.Start > t.LineStart(sl) || r.showsSomething();
    const int first = keepFirst ? sl + 1 : sl, last = el - 1;
    if (first > last) continue;
    if (!out.empty() && out.back().to >= first - 1) {
      out.back().to = std::max(out.back().to, last);
    } else {
      out.push_back({first, last});
    }
  }
  v.replHiddenOK = true;
  return out;
}

const Replacement* replacementAround(const view& v, int64_t offset) {
  auto it = firstEndingAfter(v.repls, offset);
  return it != v.repls.end() && it->Start < offset ? &*it : nullptr;
}

const Replacement* replacementAt(const view& v, int64_t offset) {
  auto it = firstStartingAt(v.repls, offset);
  return it != v.repls.end() && it->Start == offset ? &*it : nullptr;
}

bool hides(const view& v, const Replacement& r) {
  return !r.showsSomething() && v.text.LineOf(r.Start) == v.text.LineOf(r.End);
}

passed passHidden(const view& v, int64_t offset, bool forward) {
  passed p{offset, false};
  const std::vector<Replacement>& list = v.repls;
  // Each turn crosses one range, so adjoining invisible ranges are passed in one call: with [2, 4)
  // and [4, 7), forwards from 2 gives 7 and backwards from 7 gives 2. The count bounds the loop by
  // the length of the list.
  for (size_t n = 0; n < list.size(); ++n) {
    if (forward) {
      auto it = firstStartingAt(list, p.offset);
      if (it == list.end() || it->Start != p.offset || !hides(v, *it)) break;
      p.offset = it->End;
    } else {
      auto it = std::partition_point(list.begin(), list.end(),
                                     [&](const Replacement& r) { return r.End < p.offset; });
      if (it == list.end() || it->End != p.offset || !hides(v, *it)) break;
      p.offset = it->Start;
    }
    p.moved = true;
  }
  return p;
}

int64_t overReplacements(const view& v, int64_t from, int64_t to) {
  const Replacement* r = replacementAround(v, to);
  if (!r) return to;
  // With a range [5, 9), a move from 3 to 6 lands on 9, and one from 12 to 6 lands on 5.
  return to > from ? r->End : r->Start;
}

}  // namespace kestrava::editor
