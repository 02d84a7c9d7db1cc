// The old lines of the unified layout, painted inside their deleted-lines block from the
// old text's own view, and the view's attachment to the old text and the new editor's style.
#include <algorithm>
#include <chrono>

#include "editor/diffview/diff_state.h"
#include "editor/element/line_paint.h"
#include "editor/view/rows.h"

namespace kestrava::editor {

namespace {

using namespace std::chrono_literals;

// Limits the highlighting work of one paint; what is left over asks for another frame at the end
// of paintDeleted.
constexpr Duration highlightBudget = 4ms;

}  // namespace

void DiffState::attachOldView(const editor::Theme& theme) {
  oldView.setTheme(theme);
  oldView.setBuffer(Old);
  oldView.sync([](const changeList&) {});
  oldView.followHighlighter();
  oldView.heights.setLines(int(oldView.text.LineCount()));
}

// Font, tab size, line height and wrapping come from the new editor, because the deleted lines are
// painted in its column. With other values the row counts that unifiedBlocks reads would not fit
// the painted text.
void DiffState::styleOldView(const Editor& ne, float scale) {
  oldView.sys = ne.view.sys;
  oldView.setStyle(ne.view.tabSize, ne.o.lineHeight, scale, ne.o.font);
  oldView.setWrap(ne.view.wrap, ne.view.wrapWidth);
  oldView.heights.setLines(int(oldView.text.LineCount()));
}

// Paints the old lines from b.from up to but not including b.to. Their tops come from
// unifiedBlocks and are relative to r.y; a block whose hunk has no tops paints nothing.
void diffSide::paintDeleted(kit::Painter& p, Editor& e, const block& b, kit::Rect r) {
  if (!d || b.hunk < 0 || size_t(b.hunk) >= d->deletedTops.size()) return;
  editor::view& ov = d->oldView;
  ov.setTheme(e.theme);
  const std::vector<double>& tops = d->deletedTops[size_t(b.hunk)];
  const int lines = b.to - b.from;
  // The tops hold one entry more than there are lines, the last being the bottom edge.
  if (lines <= 0 || int(tops.size()) <= lines) return;
  const kit::Rect vis = p.visibleRect();
  const double visTop = std::max(vis.y, r.y) - r.y, visBottom = std::min(vis.bottom(), r.bottom()) - r.y;
  if (visTop >= visBottom) return;
  const int first = std::max(int(std::upper_bound(tops.begin(), tops.begin() + lines, visTop) - tops.begin()) - 1, 0);
  const int last = std::clamp(int(std::lower_bound(tops.begin(), tops.begin() + lines, visBottom) - tops.begin()) - 1,
                              first, lines - 1);
  bool complete = ov.advanceSyntax(b.from + last, highlightBudget);

  const diffColors& c = colors();
  const float lh = e.view.lineHeight, cw = e.view.charWidth, gw = float(e.gutterW);
  const float textLeft = float(r.x + e.textX - e.scrollX);
  for (int i = first; i <= last; ++i) {
    const int line = b.from + i;
    const float top = float(r.y + tops[size_t(i)]);
    // Text rows only: the room for an annotation below the line is part of the tops but gets no
    // deleted background.
    const float h = float(ov.heights.wraps.rows(line)) * lh;
    if (!d->NoBackground) {
      p.fillRect({r.x + gw, top, r.w - gw, h}, c.deletedLine);
      p.fillRect({r.x, top, gw, h}, c.deletedGutter);
    }
    if (!d->NoLineNumbers && gw > 0) {
      const kit::LayoutPtr n = e.view.shaped.get(std::to_string(oldNumber(line)));
      paintShaped(e, p, *n, r.x + gw - 4 - 0.5f * cw - n->width(), top, c.deleted);
    }
    if (d->Indicators == DiffBar) p.fillRect({r.x, top, 4, h}, c.deleted);
  }

  p.save();
  // Text scrolled sideways must not run over the gutter.
  p.clipRect({r.x + gw, r.y, r.w - gw, r.h});
  runColors runs;
  std::vector<rowRect> rects;
  for (int i = first; i <= last; ++i) {
    const int line = b.from + i;
    const lineLayout& l = ov.line(line);
    complete = complete && l.exact;
    const float top = float(r.y + tops[size_t(i)]);
    if (d->Indicators == DiffSigns) paintSign(p, e, "-", textLeft - 1.5f * cw, top, c.deleted);
    const std::vector<diff::diffRange>* ws = nullptr;
    if (d->Inline != DiffInlineOff) {
      const diff::hunkWords& w = d->model.wordsOf(b.hunk, d->Inline);
      if (auto it = w.oldWords.find(line); it != w.oldWords.end()) ws = &it->second;
    }
    ov.colorsOf(l, runs);
    for (int row = 0; row < int(l.rows.size()); ++row) {
      const float rowTop = top + float(row) * lh;
      if (rowTop >= vis.bottom() || rowTop + lh <= vis.y) continue;
      rects.clear();
      if (ws)
        for (const diff::diffRange& w : *ws) ov.rangeRects(l, row, l.toDisp(w.start, false), l.toDisp(w.end, false), rects);
      for (const rowRect& x : mergeRects(std::move(rects))) p.fillRect({float(textLeft + x.x), rowTop, float(x.w), lh}, c.deletedWord, 3);
      // The contents were moved into mergeRects, so the vector is put back into a known state
      // before its next use.
      rects = {};
      ov.paintRow(p, l, row, runs, nullptr, textLeft, rowTop);
    }
  }
  p.restore();
  // Unfinished highlighting or an inexact line layout asks for another paint. The flag is reset
  // first, so one approximate pass does not keep requesting frames.
  if (!complete || ov.approx) {
    ov.approx = false;
    p.requestFrame();
  }
}

}  // namespace kestrava::editor
