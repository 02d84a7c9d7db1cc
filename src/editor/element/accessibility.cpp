/*
 * Turns an editor's last paint and line geometry into accessibility data. visibleBand gives the
 * part of the content on screen; boxesIn walks the shown lines through it and collects boxes for
 * lines, collapsed blocks and folds, while accessLines walks the same range and emits child nodes,
 * using accessDeleted for old lines. Both walks give nothing between a build and its paint, when
 * paintedBuild and builds differ. The value and selection come from valueOf, which keeps them in
 * e.accessCache between calls.
 */
#include "editor/element/accessibility.h"

#include <algorithm>

#include "base/utf8.h"
#include "editor/core/editor.h"
#include "editor/view/block.h"

namespace kestrava::editor {

namespace {

constexpr uint8_t collapsedKind = 2;  // a block standing in for lines from..to-1
constexpr uint8_t deletedKind = 1;    // a block showing old lines of a change

// The band of content y in view, when the last paint belongs to this build.
struct band {
  bool ok = false;
  double top = 0, bottom = 0;
  double ox = 0, oy = 0;  // where the element's box starts in window coordinates
};

// With fitContent the visible part is taken from shownY; otherwise it runs from scrollY over the
// box height, so scrollY 300 and height 200 give 300 to 500. ok stays false while the box has no
// size or the last paint belongs to an earlier build, and callers must check it before using the
// other fields.
band visibleBand(const Editor& e, double ox, double oy) {
  band b;
  if (e.r.w <= 0 || e.r.h <= 0 || e.paintedBuild != e.builds) return b;
  b.ok = true;
  if (e.o.fitContent) {
    b.top = e.shownY.first, b.bottom = e.shownY.second;
  } else {
    b.top = e.scrollY, b.bottom = e.scrollY + e.r.h;
  }
  b.ox = ox + e.r.x, b.oy = oy + e.r.y;
  return b;
}

// Touching an edge does not count. In a band of 300 to 500, a row at 280 with height 20 ends at
// 300 and is out; one at 281 is in.
bool visible(const band& b, double top, double h) { return h > 0 && top < b.bottom && top + h > b.top; }

// top is in content coordinates, so scrollY is taken off to reach the window. The gutter is left
// out, and an element narrower than its gutter gets width 0 instead of a negative one.
kit::AccessibleRect boundsOf(const Editor& e, const band& b, double top, double h) {
  return {b.ox + e.gutterW, b.oy + top - e.scrollY, std::max(double(e.r.w) - e.gutterW, 0.0), h};
}

// Collects boxes in line order; a box starting inside the previous one is dropped.
class boxList {
 public:
  boxList(int a, int b) : a_(a), b_(b) {}

  void add(int first, int last, const kit::AccessibleRect& r) {
    // Clipping comes first, so a fold reaching outside [a_, b_] still gives a box for the lines
    // inside it.
    first = std::max(first, a_), last = std::min(last, b_);
    if (first > last) return;
    if (!out_.empty() && first < prevFirst_ + std::max(prevCount_, 1)) return;
    const int count = last > first ? last - first + 1 : 0;
    out_.push_back({first - a_, count, r});
    prevFirst_ = first, prevCount_ = count;
  }
  std::vector<kit::AccessibleLineBox> take() { return std::move(out_); }

 private:
  int a_, b_;
  int prevFirst_ = 0, prevCount_ = 0;
  std::vector<kit::AccessibleLineBox> out_;
};

void collapsedBoxes(Editor& e, const band& vb, std::span<const block> blocks, double y, boxList& boxes) {
  for (const block& bl : blocks) {
    if (bl.kind == collapsedKind && visible(vb, y, bl.height))
      boxes.add(bl.from, bl.to - 1, boundsOf(e, vb, y, bl.height));
    // Blocks are stacked from y down, so the height is added for skipped blocks too; otherwise
    // later ones would be placed too high.
    y += bl.height;
  }
}

std::vector<kit::AccessibleLineBox> boxesIn(Editor& e, const band& vb, int a, int b) {
  boxList boxes(a, b);
  if (!vb.ok) return boxes.take();
  heights& h = e.view.heights;
  const int last = std::min(e.shown.to, int(e.view.text.LineCount()) - 1);
  kit::AccessibleRect lastBox{};
  std::optional<lineSpan> pending;
  int line = std::max(e.shown.from, 0);
  while (line <= last) {
    if (h.isHidden(line)) {
      // The span is held until the next shown line, when blocks above that line have had the
      // chance to claim the same lines.
      pending = h.hiddenSpan(line);
      line = pending->to + 1;
      continue;
    }
    const lineGeometry g = h.geometry(line);
    const lineBlocks lb = h.blocksOf(line);
    // These go in before the pending fold: if a collapsed block already covers the hidden lines,
    // boxList drops the fold's box as an overlap.
    collapsedBoxes(e, vb, lb.above, g.top, boxes);
    // Folded lines are located at the line that holds the fold.
    if (pending && lastBox.h > 0) boxes.add(pending->from, pending->to, lastBox);
    const double th = g.textBottom - g.textTop;
    // Emptied before the test, so a line outside the band leaves height 0 and a fold after it gets
    // no box.
    lastBox = {};
    if (visible(vb, g.textTop, th)) {
      lastBox = boundsOf(e, vb, g.textTop, th);
      boxes.add(line, line, lastBox);
    }
    collapsedBoxes(e, vb, lb.below, g.textBottom, boxes);
    pending.reset();
    line++;
  }
  // Folded lines right after the last one shown (a fold that runs to the text's end, or
  // past the bottom of the view) have no line after them to place them.
  if (!pending && line < int(e.view.text.LineCount()) && h.isHidden(line)) pending = h.hiddenSpan(line);
  if (pending && lastBox.h > 0) boxes.add(pending->from, pending->to, lastBox);
  return boxes.take();
}

// The cached value of the editor's node: rebuilt only when the text, the selection or
// (for a large text) the anchor line changed.
const accessValue& valueOf(Editor& e) {
  accessValue& c = e.accessCache;
  const sel primary = e.sels.empty() ? sel{} : e.sels[e.primary()];
  const bool large = e.view.text.Len() > accessWholeLimit;
  const int anchor = large ? e.anchorLine : 0;
  // The text length and selection are compared along with the version; a mismatch in one of them
  // rebuilds the whole value.
  if (c.valid && c.version == e.view.version && c.anchor == primary.anchor && c.head == primary.head &&
      c.anchorLine == anchor && c.text == e.view.text.Len())
    return c;
  c = {};
  c.valid = true, c.version = e.view.version, c.anchor = primary.anchor, c.head = primary.head;
  c.anchorLine = anchor, c.text = e.view.text.Len();
  const rope::Text& t = e.view.text;
  if (large) {
    c.first = anchor;
    c.last = std::min<int64_t>(int64_t(anchor) + accessWindowLines, t.LineCount() - 1);
    c.value = t.Slice(t.LineStart(c.first), t.LineEnd(c.last));
    return c;
  }
  c.value = t.String();
  c.last = int(t.LineCount() - 1);
  // Offsets are clamped to the copied value, because substr throws when its start lies past the
  // end.
  const auto clampTo = [&](int64_t o) { return size_t(std::clamp<int64_t>(o, 0, int64_t(c.value.size()))); };
  const size_t from = clampTo(primary.start()), to = clampTo(primary.end());
  const std::string_view v(c.value);
  // Byte offsets become code point counts. In "héllo" a selection of bytes 0 to 3 gives selStart 0
  // and selEnd 2, since "é" takes two bytes. Only the selected part is counted for the second
  // number.
  c.selStart = int(utf8::RuneCount(v.substr(0, from)));
  c.selEnd = c.selStart + int(utf8::RuneCount(v.substr(from, to - from)));
  c.caret = primary.head < primary.anchor ? c.selStart : c.selEnd;
  return c;
}

// Each shift and multiply step can be undone, so different inputs stay different until the last
// line, which turns 0 into 1 so that no id is 0.
uint64_t mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x ? x : 1;
}

}  // namespace

uint64_t lineNodeId(uint64_t parent, int line, bool deleted) {
  uint64_t x = parent ^ (0x9E3779B97F4A7C15ull * uint64_t(line + 1));
  if (deleted) x ^= 0xD6E8FEB86659FD93ull;
  return mix(x);
}

std::vector<kit::AccessibleLineBox> lineBoxes(Editor& e, int a, int b) {
  return boxesIn(e, visibleBand(e, 0, 0), a, b);
}

void accessibility(Editor& e, kit::AccessibleNode& n) {
  n.states |= kit::access::MultiLine;
  if (e.o.readOnly) n.states |= kit::access::ReadOnly;
  const accessValue& v = valueOf(e);
  n.value = v.value;
  n.lines = boxesIn(e, visibleBand(e, n.bounds.x, n.bounds.y), v.first, v.last);
  // A large text leaves before the selection is set, since valueOf computes no code point
  // positions for a window of lines.
  if (e.view.text.Len() > accessWholeLimit) return;
  n.selectionStart = v.selStart, n.selectionEnd = v.selEnd, n.caret = v.caret;
  if (n.placeholder.empty()) n.placeholder = e.o.placeholder;
}

void accessDeleted(Editor& e, const block& bl, uint64_t parent, const kit::AccessibleEmit& emit,
                   double blockTop, double visTop, double visBottom) {
  decor* d = e.o.decor;
  if (!d) return;
  const std::vector<double> tops = d->deletedTops(bl);
  const int lines = bl.to - bl.from;
  // The loop below indexes one top per old line, so a shorter list ends the call.
  if (int(tops.size()) < lines) return;
  const band vb = visibleBand(e, 0, 0);
  band inView = vb;
  inView.top = visTop, inView.bottom = visBottom;
  // Finds the first line to look at by binary search, which needs tops in ascending order. With
  // tops 0, 20, 40, blockTop 100 and visTop 130, the search for 30 stops at index 2, and one step
  // back gives the line at 120. The max covers a block that starts below visTop.
  auto past = std::upper_bound(tops.begin(), tops.begin() + lines, visTop - blockTop);
  int i = std::max(int(past - tops.begin()) - 1, 0);
  for (; i < lines && tops[size_t(i)] + blockTop < visBottom; i++) {
    const int line = bl.from + i;
    const double top = tops[size_t(i)] + blockTop;
    const double h = d->oldRows(line) * double(e.view.lineHeight);
    if (!visible(inView, top, h)) continue;
    kit::AccessibleNode c;
    c.id = lineNodeId(parent, line, true);
    c.parent = parent;
    c.role = kit::Role::Deletion;
    c.bounds = boundsOf(e, inView, top, h);
    c.name = d->oldLineText(line);
    c.description = editorMessages().Format(e.locale, "oldLine", {{"n", int64_t(d->oldNumber(line))}});
    emit(std::move(c));
  }
}

void accessLines(Editor& e, const kit::AccessibleNode& n, const kit::AccessibleEmit& emit) {
  decor* d = e.o.decor;
  band vb = visibleBand(e, n.bounds.x, n.bounds.y);
  if (!d || !vb.ok) return;
  heights& h = e.view.heights;
  // The blank line of an empty text gets no child node, but deleted blocks around it are still
  // reported.
  const bool empty = e.view.text.Len() == 0;
  const auto deletedAbove = [&](std::span<const block> blocks, double y) {
    for (const block& bl : blocks) {
      if (bl.kind == deletedKind && d->knowsHunk(bl.hunk))
        accessDeleted(e, bl, n.id, emit, y, vb.top, vb.bottom);
      // Added for every block, whatever its kind, so the next one starts at the right y.
      y += bl.height;
    }
  };
  const int last = std::min(e.shown.to, int(e.view.text.LineCount()) - 1);
  for (int line = std::max(e.shown.from, 0); line <= last;) {
    if (h.isHidden(line)) {
      line = h.hiddenSpan(line).to + 1;
      continue;
    }
    const lineGeometry g = h.geometry(line);
    const lineBlocks lb = h.blocksOf(line);
    deletedAbove(lb.above, g.top);
    const double th = g.textBottom - g.textTop;
    if (!empty && visible(vb, g.textTop, th)) {
      kit::AccessibleNode c;
      c.id = lineNodeId(n.id, line, false);
      c.parent = n.id;
      // A line in no hunk is plain text; a changed line counts as a deletion on the old side and
      // an insertion on the other.
      c.role = d->hunkOf(line) < 0 ? kit::Role::Text
               : d->oldSide()      ? kit::Role::Deletion
                                   : kit::Role::Insertion;
      c.bounds = boundsOf(e, vb, g.textTop, th);
      c.name = e.view.text.Line(line);
      c.description = editorMessages().Format(e.locale, "line", {{"n", int64_t(d->number(line))}});
      emit(std::move(c));
    }
    deletedAbove(lb.below, g.textBottom);
    line++;
  }
}

}  // namespace kestrava::editor
