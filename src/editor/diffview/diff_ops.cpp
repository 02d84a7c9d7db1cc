// The operations that drive a diff view's side editors and its unchanged runs: the active
// side, its caret and hunk, going to a hunk, commands, find, scrolling, expanding and the
// geometry of a line.
#include <algorithm>

#include "editor/core/find.h"
#include "editor/diffview/diff_state.h"

namespace kestrava::editor {

namespace {

// The document top of a separator standing for the hidden line: among the blocks above the
// first line after its span, then among those below the last line before it.
std::optional<double> separatorTop(heights& h, int line) {
  const lineSpan span = h.hiddenSpan(line);
  // y is the top of the block under test: it starts where the list begins and grows by each block
  // passed. A separator covers the half-open range from b.from to b.to.
  auto find = [line](std::span<const block> list, double y) -> std::optional<double> {
    for (const block& b : list) {
      if (b.kind == blockSeparator && b.from <= line && line < b.to) return y;
      y += b.height;
    }
    return std::nullopt;
  };
  // Blocks above a line begin at its top and blocks below it at its textBottom, hence the two
  // starting values. A run that reaches the last line has no line after it, so only the second
  // search applies.
  if (span.to + 1 < h.n) {
    const lineBlocks lb = h.blocksOf(span.to + 1);
    if (auto y = find(lb.above, h.geometry(span.to + 1).top)) return y;
  }
  if (span.from > 0) {
    const lineBlocks lb = h.blocksOf(span.from - 1);
    if (auto y = find(lb.below, h.geometry(span.from - 1).textBottom)) return y;
  }
  return std::nullopt;
}

// The top of a line's own text, below the blocks above it. A line at or past the end gives the
// total height, and a hidden line with no separator falls through to its own geometry. The line
// must not be negative; LineTop clamps it beforehand.
double rowsTop(heights& h, int line) {
  if (line >= h.n) return h.total();
  if (h.isHidden(line)) {
    if (std::optional<double> y = separatorTop(h, line)) return *y;
  }
  return h.geometry(line).textTop;
}

}  // namespace

// The unified layout answers with the new side even while oldActive is set.
DiffSide DiffState::ActiveSide() const { return Layout == DiffSideBySide && oldActive ? DiffOld : DiffNew; }

// Puts a bare caret at the start of the hunk's first line on the active side and centres it.
// ensure() comes first, since the index is checked against the hunks it leaves in the model.
void DiffState::GoToHunk(int hunk) {
  ensure();
  const std::vector<diff::Hunk>& hs = model.hunks();
  if (hunk < 0 || size_t(hunk) >= hs.size()) return;
  const DiffSide side = ActiveSide();
  Editor& e = editorOf(side);
  const int64_t start = side == DiffOld ? hs[size_t(hunk)].A0 : hs[size_t(hunk)].B0;
  const int64_t at = e.view.text.LineStart(std::min(start, e.view.text.LineCount() - 1));
  e.setSels({e.newSel(at, at)}, revealCentre);
}

void DiffState::Focus() { editorOf(ActiveSide()).refocus = true; }

double DiffState::ScrollY() const { return eds[1] ? eds[1]->scrollY : 0; }

void DiffState::SetScrollY(double y) {
  Editor& n = editorOf(DiffNew);
  // The shared scroll serves only the side-by-side layout, and only once it holds editors;
  // otherwise the new editor is scrolled alone.
  if (Layout == DiffUnified || FitContent || scroll.eds.empty()) {
    n.setScroll(y);
  } else {
    scroll.set(y);
  }
}

double DiffState::ViewportHeight() const { return eds[1] ? eds[1]->viewH : 0; }

bool DiffState::Run(Command c) {
  Editor& e = editorOf(ActiveSide());
  return e.retry([&] { return e.run(c); });
}

void DiffState::Find(std::string_view text) {
  Editor& e = editorOf(ActiveSide());
  e.find.open = true;
  e.find.query = std::string(text);
  // The query has just been replaced, so the find state is marked stale before step uses it.
  e.find.stale = true;
  step(e.find, e, 1);
}

// The offset of the primary selection's head, or 0 when there is no selection.
int64_t DiffState::Cursor() {
  Editor& e = editorOf(ActiveSide());
  return e.sels.empty() ? 0 : e.sels[e.primary()].head;
}

Pos DiffState::CursorPos() {
  Editor& e = editorOf(ActiveSide());
  const int64_t at = Cursor();
  const int64_t line = e.view.text.LineOf(at);
  return {line, at - e.view.text.LineStart(line)};
}

std::pair<int, bool> DiffState::CurrentHunk() {
  const DiffSide side = ActiveSide();
  Editor& e = editorOf(side);
  const int64_t line = e.view.text.LineOf(Cursor());
  if (const int k = model.hunkAt(line, side == DiffOld); k >= 0) return {k, true};
  const std::vector<diff::Hunk>& hs = model.hunks();
  auto after = side == DiffOld ? std::ranges::upper_bound(hs, line, {}, &diff::Hunk::A0)
                               : std::ranges::upper_bound(hs, line, {}, &diff::Hunk::B0);
  return {int(after - hs.begin()) - 1, false};
}

// Reveals one step of the collapsed run whose gap starts at old line key, or all of it. A
// direction below 1 takes the step from the run's end, otherwise from its start. For 34 to 283 and
// a step of 100, that is 184 to 283 or 34 to 133. An unknown key, or a gap with nothing hidden,
// does nothing.
void DiffState::expand(int key, int direction, bool all) {
  auto g = std::ranges::find_if(gapList, [key](const diffGap& x) { return x.a == key && x.hidden != 0; });
  if (g == gapList.end()) return;
  const int lo = g->hideA, hi = g->hideA + g->hidden - 1, n = expansionLines();
  lineSpan s{lo, hi};
  if (!all) s = direction < 1 ? lineSpan{std::max(lo, hi - n + 1), hi} : lineSpan{lo, std::min(lo + n - 1, hi)};
  revealed.push_back(s);
  // Merging joins the new span with those revealed earlier, so repeated steps do not pile up as
  // separate entries.
  revealed = mergeSpans(std::move(revealed));
  expandV++;
}

void DiffState::ExpandAll() {
  ensure();
  ExpandUnchanged = true;
}

// Drops both ways of revealing lines, the flag for the whole view and the single spans; ExpandAll
// sets only the flag.
void DiffState::CollapseAll() {
  ExpandUnchanged = false;
  revealed.clear();
  expandV++;
}

// In the unified layout old lines have no editor of their own. An unchanged one answers with its
// new line, and a deleted one with its row inside the deleted block.
double DiffState::LineTop(DiffSide side, int line) {
  line = std::max(line, 0);
  if (side == DiffNew || Layout == DiffSideBySide) return rowsTop(editorOf(side).view.heights, line);
  Editor& n = editorOf(DiffNew);
  heights& h = n.view.heights;
  if (std::optional<int64_t> to = model.newLineOf(line)) return rowsTop(h, int(*to));
  const std::vector<diff::Hunk>& hs = model.hunks();
  // A1 is exclusive, so this is the first hunk ending after the line; it holds the line only if it
  // also starts at or before it.
  auto it = std::ranges::upper_bound(hs, int64_t(line), {}, &diff::Hunk::A1);
  if (line >= Old->LineCount() || it == hs.end() || it->A0 > line) return h.total();
  const int k = int(it - hs.begin());
  const int count = int(n.view.text.LineCount());
  // The deleted block hangs above new line B0. When the hunk lies past the last new line there is
  // no such line, and the block hangs below the last one instead.
  const bool beyond = it->B0 >= count;
  const int c = std::max(beyond ? count - 1 : int(it->B0), 0);
  const lineBlocks lb = h.blocksOf(c);
  const lineGeometry g = h.geometry(c);
  double y = beyond ? g.textBottom : g.top;
  for (const block& b : beyond ? lb.below : lb.above) {
    if (b.kind == blockDeleted && b.hunk == k) {
      // The rows' tops are relative to the block and may not be there for this hunk or line; then
      // the search ends and the carrying line's text top is the answer.
      if (b.from <= line && line < b.to && size_t(k) < deletedTops.size() &&
          size_t(line - b.from) < deletedTops[size_t(k)].size())
        return y + deletedTops[size_t(k)][size_t(line - b.from)];
      break;
    }
    y += b.height;
  }
  return g.textTop;
}

}  // namespace kestrava::editor
