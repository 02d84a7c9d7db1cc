/*
 * Works out where replacement ranges with content belong and builds a child element at each of
 * those places. A build records its placements in e.placed and its scroll position in
 * e.placedScroll; replacementsMoved repeats the calculation into e.placeScratch and compares the
 * two. Both take their band from placingBand, so a difference comes from layout, text or
 * scrolling. Placements are in content coordinates and the scroll is taken off only while
 * building, which is why it has to be compared separately.
 */
#include "editor/core/replacement_elements.h"

#include <optional>
#include <string>

#include "editor/core/editor.h"
#include "kit/frame.h"

namespace kestrava::editor {

namespace {

struct yBand {
  double top = 0, bottom = 0;
};

// The band whose elements are placed; none while there is nothing to place or the element
// has not been laid out.
std::optional<yBand> placingBand(const Editor& e) {
  if (e.view.contents <= 0) return std::nullopt;
  // Comes before the width test, so this mode gets its band even while the element's width is
  // zero.
  if (e.o.fitContent) return yBand{e.builtY.first, e.builtY.second};
  // Written as a negation so that a NaN width also counts as not laid out.
  if (!(e.r.w > 0)) return std::nullopt;
  return yBand{e.scrollY, e.scrollY + e.viewH};
}

bool samePlacement(const placement& a, const placement& b) {
  // compared field by field, so that a NaN coordinate never compares equal
  return a.start == b.start && a.rect.x == b.rect.x && a.rect.y == b.rect.y && a.rect.w == b.rect.w &&
         a.rect.h == b.rect.h;
}

}  // namespace

void placeReplacements(Editor& e, std::vector<placement>& out, double top, double bottom) {
  view& v = e.view;
  if (v.contents <= 0 || v.text.LineCount() == 0) return;
  const int lastLine = int(v.text.LineCount()) - 1;
  const int first = v.heights.lineAt(top);
  const int last = std::min(v.heights.lineAt(bottom), lastLine);
  if (first > last) return;
  for (const Replacement& r : replsIn(v, v.text.LineStart(first), v.text.LineEnd(last))) {
    if (!r.Content) continue;
    const int g = int(v.text.LineOf(r.Start));
    // A range can reach into the band from an earlier line, but its element sits on the line where
    // the range starts, so it is skipped here.
    if (g < first || v.heights.isHidden(g)) continue;
    const lineLayout& l = v.line(g);
    const int64_t d = l.toDisp(r.Start - l.start, false);
    const int row = l.rowOf(d);
    const double x = v.xOf(l, row, d);
    const double y = v.heights.geometry(g).textTop + row * double(l.rowHeight);
    // Without a width of its own the element is as wide as the line height, taken from the line's
    // owner when it has one.
    const float w = r.Width > 0 ? r.Width : (l.owner ? l.owner->lineHeight : v.lineHeight);
    out.push_back({r.Start, {float(x), float(y), w, l.rowHeight}});
  }
}

void buildReplacements(Editor& e, kit::Frame& f, std::function<bool(const kit::Wheel&)> wheel) {
  // Cleared before the early return, so a pass without a band leaves no placements of an earlier
  // one behind.
  e.placed.clear();
  std::optional<yBand> band = placingBand(e);
  if (!band) return;
  placeReplacements(e, e.placed, band->top, band->bottom);
  e.placedScroll = {e.scrollY, e.scrollX};
  if (e.placed.empty()) return;
  const double height = e.o.fitContent ? e.view.heights.top(int(e.view.text.LineCount())) : e.viewH;
  // The children sit in a box that starts at the gutter's edge, so the gutter is taken off here.
  // With textX 34, gutter 30 and scrollX 4 this is 0, and a placement at 24 lands at 54 in the
  // editor element.
  const float left = float(e.textX - e.gutterW - e.scrollX);
  f.key("code replacements")
      .box([&] {
        for (const placement& p : e.placed) {
          const Replacement* r = replacementAt(e.view, p.start);
          if (!r) continue;
          const float x = left + p.rect.x, y = float(p.rect.y - e.scrollY);
          kit::Element child = f.key("replacement " + std::to_string(p.start))
                                   .box()
                                   .absolute({.left = x, .top = y, .width = p.rect.w, .height = p.rect.h});
          // the toolkit has no group or image role yet: the element carries its name alone
          if (!r->Label.empty()) child.accessibleName(r->Label);
          if (r->Interactive) {
            // in the editor element's coordinates, as its own wheel handling expects
            const float dx = float(e.gutterW) + x, dy = y;
            child.cursor(kit::CursorShape::Arrow)
                .keepFocusOnClick()
                .onInput([wheel, dx, dy](const kit::InputEvent& ev) {
                  const kit::Wheel* w = ev.as<kit::Wheel>();
                  if (!w || !wheel) return false;
                  // The copy gets the child's offset added: a turn at x 5 in a child placed at 24
                  // beside a gutter of 30 is passed on as 59.
                  kit::Wheel at = *w;
                  at.pos = {at.pos.x + dx, at.pos.y + dy};
                  return wheel(at);
                });
          }
          if (r->Content) r->Content(f, child, *r);
        }
      })
      .absolute({.left = float(e.gutterW),
                 .top = 0,
                 .width = float(std::max(e.laidW - e.gutterW, 0.0)),
                 .height = float(height)})
      .clip()
      .passThrough();
}

bool replacementsMoved(Editor& e) {
  if (e.view.contents <= 0 && e.placed.empty()) return false;
  e.placeScratch.clear();
  if (std::optional<yBand> band = placingBand(e))
    placeReplacements(e, e.placeScratch, band->top, band->bottom);
  if (e.placeScratch.size() != e.placed.size()) return true;
  for (size_t i = 0; i < e.placed.size(); ++i) {
    if (!samePlacement(e.placed[i], e.placeScratch[i])) return true;
  }
  // Scrolling alone moves the children even when the same ranges remain in the band; with none
  // placed it makes no difference.
  return !e.placed.empty() && (e.placedScroll.y != e.scrollY || e.placedScroll.x != e.scrollX);
}

}  // namespace kestrava::editor
