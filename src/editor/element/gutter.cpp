/*
 * Paints the gutter beside the visible lines and the scrollbars with their overview marks.
 * paintGutter walks the lines of the frame's marks, skips hidden runs and draws each line's parts
 * in turn: background, number, dots, change marker, bar, chevron. paintScrollbars draws the
 * vertical track first, then marks taken from the whole document, and the thumb on top. The
 * gutter's change markers come from the model that syncGitDiff updates and the scrollbar's from
 * the one shownModel picks, so these must be up to date before painting.
 */
#include "editor/element/gutter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "editor/core/folding.h"
#include "editor/core/hunks.h"
#include "editor/core/wheel.h"
#include "editor/element/line_paint.h"
#include "kit/scroll_thumb.h"

namespace kestrava::editor {

namespace {

// The overview marks are capped so that a huge document's scrollbar costs little.
constexpr size_t maxHunkMarks = 2001, maxFindMarks = 20001, maxDiagMarks = 2001;
// Above this many carets none is marked; the other caps keep the first ones.
constexpr size_t maxCaretMarks = 100;

kit::ScrollbarRecord moved(kit::ScrollbarRecord rec, kit::Rect r) {
  rec.track = rec.track.translated(r.x, r.y);
  rec.thumb = rec.thumb.translated(r.x, r.y);
  return rec;
}

void paintChevron(kit::Painter& p, float cx, float cy, float s, bool folded, kit::Color c) {
  if (folded) {
    const kit::Point pts[] = {{cx - s / 2, cy - s}, {cx + s / 2, cy}, {cx - s / 2, cy + s}};
    p.polyline(pts, c, 1.5f);
  } else {
    const kit::Point pts[] = {{cx - s, cy - s / 2}, {cx, cy + s / 2}, {cx + s, cy - s / 2}};
    p.polyline(pts, c, 1.5f);
  }
}

struct hunkMark {
  double y0 = 0, y1 = 0;  // document y
  kit::Color color;
};

// The change marks of the model the editor shows, from the first to the last line of each
// hunk; all tops are looked up in one walk, as the hunks come in order.
std::vector<hunkMark> hunkMarks(Editor& e) {
  const modelSide shown = shownModel(e);
  if (!shown.model) return {};
  const bool oldSide = shown.oldSide, own = shown.model == e.gitDiff.get();
  const std::vector<diff::Hunk>& hunks = shown.model->hunks();
  const size_t n = std::min(hunks.size(), maxHunkMarks);
  std::vector<hunkMark> marks;
  std::vector<int> lines;
  marks.reserve(n);
  lines.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    const diff::Hunk& h = hunks[i];
    int64_t a = 0, b = 0;
    kit::Color c;
    if (oldSide) {
      if (h.A1 <= h.A0) continue;
      a = h.A0, b = std::max(h.A1, h.A0 + 1), c = e.theme.Deleted;
    } else {
      // Pure deletions have no lines on this side. The editor's own model still marks them, one
      // line high: B0 = B1 = 5 gives a = 5 and b = 6 in the Deleted colour.
      if (h.B1 <= h.B0 && !own) continue;
      a = h.B0, b = std::max(h.B1, h.B0 + 1);
      c = h.A0 == h.A1 ? e.theme.Added : h.B0 == h.B1 ? e.theme.Deleted : e.theme.Modified;
    }
    // Two entries per mark and none for a skipped hunk, so mark k finds its tops at 2k and 2k + 1.
    lines.push_back(int(a));
    lines.push_back(int(b));
    marks.push_back({0, 0, c});
  }
  std::vector<double> tops(lines.size());
  e.view.heights.tops(lines, tops);
  for (size_t k = 0; k < marks.size(); ++k) marks[k].y0 = tops[2 * k], marks[k].y1 = tops[2 * k + 1];
  return marks;
}

void changeMarker(Editor& e, kit::Painter& p, int status, float x, float top, float h) {
  if (status == 1) {
    p.fillRect({x, top, 3, h}, e.theme.Added);
  } else if (status == 2) {
    p.fillRect({x, top, 3, h}, e.theme.Modified);
  } else if (status == 3) {
    // Removed lines have no height here, so a triangle pointing right sits on the line's top edge
    // instead of a bar.
    kit::Path tri;
    tri.moveTo({x - 1, top - 3}).lineTo({x + 5, top}).lineTo({x - 1, top + 3}).close();
    p.fillPath(tri, e.theme.Deleted);
  }
}

}  // namespace

void barStripes(FnRef<void(float y, float h)> fill, float top, float height, double contentY) {
  // phase is how far top lies into the 4 px pattern: contentY 5 gives 1, so the first stripe
  // begins 1 px above top and keeps 1 of its 2 px. fmod keeps the sign of a negative contentY, so
  // 4 is added.
  double phase = std::fmod(contentY, 4.0);
  if (phase < 0) phase += 4;
  const float end = top + height;
  for (float s = top - float(phase); s < end; s += 4) {
    const float a = std::max(s, top), b = std::min(s + 2, end);
    if (b > a) fill(a, b - a);
  }
}

void paintBar(Editor& e, kit::Painter& p, kit::Rect bar, const lineLook& look, kit::Rect r) {
  if (!look.stripes) {
    p.fillRect(bar, look.bar);
    return;
  }
  // Stripes cost a fill every 4 px, so only the part of the bar in view is drawn; the pattern does
  // not shift, as contentY is taken from the cut top.
  const kit::Rect vis = p.visibleRect();
  const float top = std::max(bar.y, vis.y), bottom = std::min(bar.bottom(), vis.bottom());
  if (top >= bottom) return;
  barStripes(
      [&](float y, float h) {
        p.fillRect({bar.x, y, bar.w, h}, look.bar);
      },
      top, bottom - top, double(top) - r.y + e.scrollY);
}

void paintGutter(Editor& e, kit::Painter& p, const frameMarks& m, kit::Rect r) {
  if (!(e.gutterW > 0)) return;
  view& v = e.view;
  heights& hs = v.heights;
  const int primaryLine = int(v.text.LineOf(e.sels[e.primary()].head));
  const bool numbers = e.numbersOn(), relative = e.o.lineNumbers == LineNumbersRelative;
  const bool chevrons = e.o.folding && !e.o.decor;
  const float lh = v.lineHeight, cw = v.charWidth, gw = float(e.gutterW);
  const float X = r.x, Y = r.y;
  // Laid out from the right edge. With lh 20, cw 8, gw 46, chevrons and a diff base, numbers end
  // at 46 - 4 - 4 - 16 - 6 = 16 and the marker starts at 46 - 7 - 16 = 23.
  float numberRight = X + gw - 4 - 0.5f * cw;
  float markerX = X + gw - 7;
  if (chevrons) numberRight -= 0.8f * lh, markerX -= 0.8f * lh;
  if (e.o.diffBase) numberRight -= 6;
  const bool overGutter = e.pointerIn && e.pointer.x < gw;

  p.save();
  p.clipRect({X, Y, gw, r.h});
  for (int line = m.first; line <= m.last; ++line) {
    if (hs.isHidden(line)) {
      line = hs.hiddenSpan(line).to;  // a collapsed run at once, not line by line
      continue;
    }
    const lineGeometry g = hs.geometry(line);
    // The scroll is taken off before the cast, as a float can't hold every whole pixel above
    // 16,777,216.
    const float top = float(Y + (g.textTop - e.scrollY)), rowsH = float(g.textBottom - g.textTop);
    const float rh = hs.rowHeight(line);
    float b = top;
    if (rh != lh) {  // a line in another font: its numbers sit on its own baseline
      const lineLayout& l = v.line(line);
      // b is the top at which a row of the editor's font shares this row's baseline. With rh 40,
      // ascent 24 and descent 6 the baseline is at 29; lh 20, ascent 12 and descent 4 put it at
      // 14, so b = top + 15.
      b = top + (rh - (l.descent + l.ascent)) / 2 + l.ascent - (v.ascent + (lh - (v.descent + v.ascent)) / 2);
    }
    const lineLook look = e.o.decor ? e.o.decor->lineStyle(line) : lineLook{};
    if (look.gutter.visible()) p.fillRect({X, top, gw, rowsH}, look.gutter);
    if (numbers) {
      int n = e.o.decor ? e.o.decor->number(line) : line + 1;
      if (relative && line != primaryLine) n = std::abs(line - primaryLine);
      if (n >= 0) {
        kit::Color c = !e.o.decor && m.caretLine(line) ? e.theme.ActiveLineNumber : e.theme.LineNumber;
        if (look.number.visible()) c = look.number;
        const kit::LayoutPtr l = v.shaped.get(std::to_string(n));
        paintShaped(e, p, *l, numberRight - l->width(), b, c);
      }
    }
    for (const GutterMark& gm : e.o.gutterMarks) {
      if (gm.Line != line) continue;
      const float d = 0.45f * lh;
      p.fillRect({X + 3, b + (lh - d) / 2, d, d}, gm.Color, d / 2);
    }
    // gitDiff can be null while a base is set, as syncGitDiff drops it without a buffer or on a
    // side of a diff view.
    if (e.o.diffBase && e.gitDiff) changeMarker(e, p, e.gitDiff->status(line), markerX, top, rowsH);
    if (look.bar.visible()) paintBar(e, p, {X, top, 4, rowsH}, look, r);
    if (chevrons) {
      const bool folded = isFolded(e, line);
      // A folded line shows its chevron wherever the pointer is; foldable is asked only while the
      // pointer is over the gutter.
      if (folded || (overGutter && foldable(e, line))) {
        const kit::Color c =
            overGutter && e.hoverLine == line ? e.theme.ActiveLineNumber : e.theme.LineNumber;
        paintChevron(p, X + gw - 4 - 0.4f * lh, b + 0.5f * lh, 0.16f * lh, folded, c);
      }
    }
  }
  p.restore();
}

void paintScrollbars(Editor& e, kit::Painter& p, const frameMarks&, kit::Rect r) {
  const shownBars shown = scrollbars(e);
  const bool dragV = e.scrollbar.active && !e.scrollbar.horizontal;
  const bool dragH = e.scrollbar.active && e.scrollbar.horizontal;
  const bool thumbs = e.pointerIn || e.scrollbar.active || e.o.keepScrollbars;
  if (shown.vertical) {
    kit::ScrollbarRecord rec = moved(kit::RecordOf(bar(e, false)), r);
    p.scrollbarTrack(rec);
    heights& hs = e.view.heights;
    const rope::Text& t = e.view.text;
    // With total 200,000 and H 200, a 20 px line is 0.02 px of the bar; extent raises it to 2.
    const double total = e.scrollMax() + e.viewH, H = r.h;
    const float tw = e.barStyle.trackWidth, trackX = r.x + r.w - tw;
    auto map = [&](double c) { return float(r.y + c / total * H); };
    auto extent = [&](double c) { return float(std::max(c / total * H, 2.0)); };
    const double lh = e.view.lineHeight;

    const std::vector<hunkMark> marks = hunkMarks(e);
    for (const hunkMark& k : marks) p.fillRect({trackX, map(k.y0), 3, extent(k.y1 - k.y0)}, k.color);

    if (e.find.open) {
      // Marks closer than 2 px to the last one are dropped; the matches are sorted, so the
      // ones that would be dropped are skipped by a search instead of one by one.
      const std::vector<diffRange>& all = e.find.matches;
      const size_t n = std::min(all.size(), maxFindMarks);
      const float h = extent(lh);
      double last = -10;
      for (size_t i = 0; i < n;) {
        const int line = int(t.LineOf(all[i].start));
        const double off = hs.top(line) / total * H;
        if (off < last + 2) {
          int next = hs.lineAt((last + 2) * total / H);
          if (hs.top(next) / total * H < last + 2) ++next;
          const int64_t from = t.LineStart(next);
          auto it = std::lower_bound(all.begin() + ptrdiff_t(i) + 1, all.begin() + ptrdiff_t(n), from,
                                     [](const diffRange& d, int64_t x) { return d.start < x; });
          i = size_t(it - all.begin());
          continue;
        }
        p.fillRect({trackX + 3, float(r.y + off), 4, h}, e.theme.CurrentMatch);
        last = off;
        ++i;
      }
    }

    const size_t nd = std::min(e.diags.size(), maxDiagMarks);
    for (size_t i = 0; i < nd; ++i) {
      const Diagnostic& d = e.diags[i];
      const int line = int(t.LineOf(std::clamp<int64_t>(d.Start, 0, t.Len())));
      p.fillRect({trackX + tw - 3, map(hs.top(line)), 3, extent(lh)}, e.theme.SeverityColor(d.Severity));
    }
    // The horizontal bar needs thumbs too, so returning here skips nothing of it.
    if (!thumbs) return;

    if (e.sels.size() <= maxCaretMarks) {
      const kit::Color c = e.theme.Text.withAlpha(0.5);
      for (const sel& s : e.sels) p.fillRect({trackX, map(hs.top(int(t.LineOf(s.head)))), tw, extent(2)}, c);
    }
    rec.hovered = e.pointerIn && e.region == regionVBar;
    rec.active = dragV;
    p.scrollbarThumb(rec);
  }
  if (shown.horizontal && thumbs) {
    kit::ScrollbarRecord rec = moved(kit::RecordOf(bar(e, true)), r);
    rec.hovered = e.pointerIn && e.region == regionHBar;
    rec.active = dragH;
    p.scrollbar(rec);
  }
}

}  // namespace kestrava::editor
