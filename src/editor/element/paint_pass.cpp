/*
 * Draws one editor frame in a fixed order. The layout step settles gutter, wrap width and line
 * geometry, scrolling is applied next, and the visible lines are picked from the result. Marks
 * such as matches, diagnostics and caret lines are then gathered once and shared by the line,
 * gutter and scrollbar painters. The editor keeps state between frames, including the band last
 * painted, from which the next fit-content build takes its range. Measuring or highlighting that
 * runs out of time is continued by requesting another frame.
 */
#include "editor/element/paint_pass.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "editor/core/autoscroll.h"
#include "editor/core/brackets.h"
#include "editor/core/find.h"
#include "editor/core/replacement_elements.h"
#include "editor/element/find_bar.h"
#include "editor/element/gutter.h"
#include "editor/element/line_paint.h"

namespace kestrava::editor {

namespace {

using namespace std::chrono_literals;

// Length of one phase, on or off, so a full blink takes one second.
constexpr Duration blinkPeriod = 500ms;
// Wrap measuring and highlighting each get this budget, so together they may use about 8 ms of a
// frame.
constexpr Duration frameBudget = 4ms;
constexpr int64_t occurrenceMax = 200;

bool allBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; });
}

// The first line at or after `line` that carries blocks (past the last line when none).
int nextBlockLine(const heights& h, int line) {
  // The binary search needs the blocks sorted by line.
  auto it = std::lower_bound(h.blocks.begin(), h.blocks.end(), line,
                             [](const block& b, int l) { return b.line < l; });
  return it == h.blocks.end() ? std::numeric_limits<int>::max() : it->line;
}

void paintBlocks(Editor& e, kit::Painter& p, const frameMarks& m, kit::Rect r) {
  if (!e.o.decor || e.view.heights.blocks.empty()) return;
  const kit::Rect vis = p.visibleRect();
  eachBlock(e, m.first, m.last, [&](const block& b, double y) {
    const double top = r.y + (y - e.scrollY);
    // Blocks that merely touch the edge of the visible area are skipped too.
    if (top >= vis.bottom() || top + b.height <= vis.y) return;
    e.o.decor->paintBlock(p, e, b, {r.x, float(top), r.w, b.height}, y);
  });
}

}  // namespace

// The steps build on each other: textX adds to gutterW, and the wrap width is what textX and the
// scrollbar track leave over.
void layout(Editor& e, double width, double height, float scale) {
  view& v = e.view;
  v.setStyle(e.tabSize(), e.o.lineHeight, safeScale(scale), e.o.font);
  e.gutterW = e.gutterWidth();
  e.textX = e.gutterW > 0 ? e.gutterW + 4 : 8;
  if (e.o.signs) e.textX += 2 * double(v.charWidth);
  e.viewH = height;
  e.laidW = width;
  const double cw = v.charWidth;
  const double track = e.o.fitContent || e.o.hideScrollbars ? 0 : e.barStyle.trackWidth;
  double wrapW = width - e.textX - track - 4;
  if (e.o.wrapColumn > 0) wrapW = std::min(wrapW, e.o.wrapColumn * cw);
  // At least 8 columns, so a tiny element still wraps sensibly: with 8 px characters, 60 - 28 - 10
  // - 4 = 18 is raised to 64.
  wrapW = std::max(wrapW, 8 * cw);
  // The toggle inverts the option, whichever way the option is set.
  const bool wrapOn = e.o.wrap != e.toggledWrap;
  v.setWrap(wrapOn, float(wrapW));
  if (wrapOn) e.scrollX = 0;
  v.refreshLineHeights();
  v.heights.setLines(int(v.text.LineCount()));
  e.updateHidden();
  v.heights.setBlocks(e.o.decor && e.o.decor->isDiffSide() ? e.o.decor->blocks() : nullptr);
}

// Reads frameNow, so the frame time must be stored first. Without focus it schedules nothing, and
// it reports a caret for the block shape alone.
bool caretBlink(Editor& e, kit::Painter* p) {
  if (!e.focused) return e.o.cursorShape == CursorBlock;
  // A blink start later than the frame time counts as zero instead of giving a negative phase.
  const Duration t = std::max(Duration::zero(), e.frameNow - e.blinkStart);
  const bool on = (t / blinkPeriod) % 2 == 0 || e.gesture.active;
  // The wait is what remains of the current phase: at 700 ms the phase number is 1, so the caret
  // is off, and the next change comes in 500 - 200 = 300 ms.
  if (!e.gesture.active && p) p->requestRepaintAfter(blinkPeriod - t % blinkPeriod);
  return on;
}

void prepare(Editor& e, frameMarks& m) {
  const rope::Text& t = e.view.text;
  m.from = t.LineStart(m.first);
  m.to = t.LineEnd(m.last);
  m.matches = {};
  m.current.reset();
  if (e.find.open) {
    search(e.find, e);
    const std::vector<diffRange>& all = e.find.matches;
    // Relies on matches sorted by both start and end. A match that ends exactly where the band
    // begins is kept.
    auto lo = std::lower_bound(all.begin(), all.end(), m.from,
                               [](const diffRange& d, int64_t x) { return d.end < x; });
    auto hi =
        std::upper_bound(lo, all.end(), m.to, [](int64_t x, const diffRange& d) { return x < d.start; });
    m.matches = {lo, hi};
    // Taken from the full list, so the current match is known even when it lies outside the
    // visible lines.
    if (e.find.current >= 0 && size_t(e.find.current) < all.size()) m.current = all[size_t(e.find.current)];
  }
  m.textBgs.clear();
  for (const TextBackground& b : e.o.textBgs) {
    if (b.Start < b.End && b.Start < m.to && b.End > m.from && b.Color.visible()) m.textBgs.push_back(b);
  }
  // Sorted by Start: those starting after the band end the search; a long one that starts
  // before the band may still reach into it.
  m.diags.clear();
  auto hi = std::upper_bound(e.diags.begin(), e.diags.end(), m.to,
                             [](int64_t x, const Diagnostic& d) { return x < d.Start; });
  for (auto it = e.diags.begin(); it != hi; ++it) {
    // Stores pointers into e.diags, so the marks must not outlive a change to that vector.
    if (it->End >= m.from) m.diags.push_back(&*it);
  }
  m.occurrence.clear();
  const sel& pr = e.sels[e.primary()];
  if (!pr.empty() && pr.end() - pr.start() <= occurrenceMax && t.LineOf(pr.start()) == t.LineOf(pr.end())) {
    std::string s = t.Slice(pr.start(), pr.end());
    if (!allBlank(s)) m.occurrence = std::move(s);
  }
  m.brackets = false;
  if (e.sels.size() == 1 && e.sels[0].empty()) {
    if (auto b = enclosingBrackets(e, e.sels[0].head)) {
      m.brackets = true;
      m.open = b->first;
      m.close = b->second;
    }
  }
  m.caretLines.clear();
  for (const sel& s : e.sels) m.caretLines.push_back(int(t.LineOf(s.head)));
  std::sort(m.caretLines.begin(), m.caretLines.end());
  // Several carets on one line leave a single entry.
  m.caretLines.erase(std::unique(m.caretLines.begin(), m.caretLines.end()), m.caretLines.end());
  m.guide = {};
  if (e.o.indentGuides && e.sels.size() == 1) m.guide = activeGuide(e, m, int(t.LineOf(pr.head)));
}

void eachBlock(Editor& e, int from, int to, FnRef<void(const block&, double)> f) {
  heights& h = e.view.heights;
  // Only the lines that carry blocks: collapsed runs put thousands of lines between them.
  for (int line = nextBlockLine(h, from); line <= to; line = nextBlockLine(h, line + 1)) {
    const lineGeometry g = h.geometry(line);
    const lineBlocks b = h.blocksOf(line);
    double y = g.top;
    for (const block& k : b.above) {
      f(k, y);
      y += k.height;
    }
    // Restarts at the bottom of the text rows, because the blocks above were stacked from the top
    // of the line.
    y = g.textBottom;
    for (const block& k : b.below) {
      f(k, y);
      y += k.height;
    }
  }
}

void blocksInView(Editor& e, FnRef<void(const block&, double)> f) {
  heights& h = e.view.heights;
  const int n = int(e.view.text.LineCount());
  if (h.blocks.empty() || n == 0) return;
  // A fit-content editor uses the band its build covered, not the scroll position.
  const auto band = e.o.fitContent ? e.builtY : std::pair{e.scrollY, e.scrollY + e.viewH};
  eachBlock(e, h.lineAt(band.first), std::min(h.lineAt(band.second), n - 1), f);
}

std::pair<double, double> fitRange(Editor& e) {
  // Until a paint has followed the latest build, shownY belongs to an older one, so the whole text
  // is returned.
  if (e.paintedBuild != e.builds) return {0, e.view.heights.top(int(e.view.text.LineCount()))};
  return {e.shownY.first - e.pad, e.shownY.second + e.pad};
}

void paint(Editor& e, kit::Painter& p, kit::Rect r) {
  e.frameNow = p.frameTime();
  e.r = r;
  layout(e, r.w, r.h, p.scale());
  if (e.viewH != e.builtViewH && !e.o.fitContent) {
    // Stored at once, so one height change asks for one rebuild.
    e.builtViewH = e.viewH;
    e.services.redraw();
  }
  if (e.find.open && findBarClass(e.laidW) != findBarClass(e.find.builtW)) e.services.redraw();
  const bool measured = e.view.measureWraps(e.anchorLine, frameBudget);
  if (!e.o.sharedScroll) {
    e.restoreScroll();
    e.doReveal();
  }
  if (autoscroll(e)) p.requestFrame();

  const kit::Rect vis = p.visibleRect();
  const double visTop = std::max(0.0, double(vis.y) - r.y),
               visBottom = std::min(double(r.h), double(vis.bottom()) - r.y);
  const double top = visTop + e.scrollY, bottom = visBottom + e.scrollY;
  e.hbarY = std::max(0.0, visBottom) - e.barStyle.trackWidth;
  frameMarks m;
  std::tie(m.first, m.last) = e.visibleLines(top, bottom);
  e.shown = {m.first, m.last};
  // std::minmax and std::clamp return references, here partly to temporaries, so the values must
  // be copied into shownY within this statement; an auto variable would dangle.
  e.shownY = std::minmax(std::clamp(top, 0.0, double(r.h)), std::clamp(bottom, 0.0, double(r.h)));
  e.pad = std::max(bottom - top, 400.0);
  e.paintedBuild = e.builds;
  if (e.o.fitContent && (e.shownY.first < e.builtY.first || e.shownY.second > e.builtY.second)) {
    e.services.redraw();
  }
  const bool lexed = e.view.advanceSyntax(m.last + 1, frameBudget);
  // Cleared before painting and read after it to decide whether another frame is needed.
  e.view.approx = false;

  if (e.theme.Background.visible()) p.fillRect(r, e.theme.Background);
  prepare(e, m);
  m.caretOn = caretBlink(e, &p);
  if (replacementsMoved(e)) e.services.redraw();
  paintBlocks(e, p, m, r);
  p.save();
  // Keeps sideways-scrolled text out of the gutter. It must be restored before the gutter is
  // painted, or the gutter would be clipped away.
  p.clipRect({float(r.x + e.gutterW), r.y, float(r.w - e.gutterW), r.h});
  paintLines(e, p, m, r);
  p.restore();
  paintGutter(e, p, m, r);
  paintScrollbars(e, p, m, r);
  if (e.view.approx || !lexed || !measured) p.requestFrame();
  e.view.endFrame();
  if (e.o.decor) e.o.decor->endFrame();
}

}  // namespace kestrava::editor
