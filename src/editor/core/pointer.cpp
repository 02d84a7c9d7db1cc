/*
 * Turns pointer presses, moves and wheel turns into selections, folding, scrolling and hover state
 * on an Editor. A press is sorted by button and region; on text or gutter it may start a gesture,
 * whose mode and origin are kept in e.gesture. While a gesture is active, each move, and each
 * wheel turn that scrolls, works the selections out again from that origin and the pointer's
 * content point instead of adjusting the last result. With neither a scrollbar drag nor a gesture,
 * a move updates just the region, hovered line, link and hover timing. The handlers store
 * e.pointer first, because followPointer and linkAt read it rather than the event.
 */
#include "editor/core/pointer.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "editor/core/editor.h"
#include "editor/core/folding.h"
#include "editor/core/run.h"
#include "editor/core/wheel.h"
#include "editor/document/words.h"
#include "kit/events.h"
#include "kit/keys.h"

namespace kestrava::editor {

namespace {

// How long a shown hover stays after the pointer leaves its range; track adds it to e.frameNow to
// get the deadline.
constexpr auto hoverHide = std::chrono::milliseconds(300);

int lineOf(const Editor& e, int64_t off) {
  return int(e.view.text.LineOf(std::clamp<int64_t>(off, 0, e.view.text.Len())));
}

// The start of the line after `line`; the end of the text after the last line.
int64_t nextLineStart(const Editor& e, int line) {
  const rope::Text& t = e.view.text;
  return line + 1 < t.LineCount() ? t.LineStart(line + 1) : t.Len();
}

// Takes in the line break, so the head lands on the start of the next line; on the last line it
// stops at the end of the text.
sel lineSel(const Editor& e, int line, int64_t id) {
  return {e.view.text.LineStart(line), nextLineStart(e, line), -1, id};
}

sel wordSel(const Editor& e, int64_t off, int64_t id) {
  auto [s, end] = wordAt(e.view.text, off, e.wordChars());
  return {s, end, -1, id};
}

// The whole struct is reset first, so the add flag, saved selections and column start of the
// previous gesture cannot leak into this one.
void startGesture(Editor& e, int mode, sel origin) {
  e.gesture = {};
  e.gesture.active = true;
  e.gesture.mode = mode;
  e.gesture.origin = origin;
}

// In add mode the moving selection is merged with the ones saved at the press, not with e.sels. A
// drag that shrinks again therefore gives back the text it covered a moment ago.
void storeGesture(Editor& e, sel s) {
  if (e.gesture.add) {
    std::vector<sel> list = e.gesture.others;
    list.push_back(s);
    e.sels = mergeSels(std::move(list));
  } else {
    e.sels = {s};
  }
  e.blinkStart = e.frameNow;
}

// A press that touches a selection, ends included, keeps the selections as they are; elsewhere
// they collapse to one caret at the press.
bool secondaryPress(Editor& e, int64_t off) {
  for (const sel& s : e.sels) {
    if (s.start() <= off && off <= s.end()) return false;
  }
  e.setSels({e.newSel(off, off)}, revealNone);
  return false;
}

// Alt+click on one of several carets takes it away; true when it did.
bool removeCaret(Editor& e, int64_t f) {
  // A lone caret is kept, so e.sels does not become empty here.
  if (e.sels.size() < 2) return false;
  auto it =
      std::find_if(e.sels.begin(), e.sels.end(), [&](const sel& s) { return s.empty() && s.head == f; });
  if (it == e.sels.end()) return false;
  std::vector<sel> rest = e.sels;
  rest.erase(rest.begin() + (it - e.sels.begin()));
  e.setSels(std::move(rest), revealNone);
  // The press has already started a gesture whose saved selections still include the removed
  // caret; left active, the next move would bring it back.
  e.gesture.active = false;
  return true;
}

// Blocks and fold placeholders get the press before any gesture starts. After that the order of
// the modifier tests decides: the column test has to come before the plain Alt branch, which would
// also match Alt+Shift.
bool textPress(Editor& e, const kit::InputEvent& ev, const kit::PointerDown& d) {
  const contentPos c = contentPoint(e, d.pos);
  if (e.o.decor) {
    if (std::optional<blockHit> b = blockAt(e, c.y)) {
      if (e.o.decor->blockInput(e, &b->block, ev, b->rect)) return true;
    }
  }
  if (std::optional<int> line = foldPlaceholderAt(e, c.x, c.y)) {
    toggleFoldLine(e, *line);
    return true;
  }
  const int64_t f = e.offsetAt(c.x, c.y);
  endGroup(e);
  e.wholeWord = false;
  startGesture(e, gestureChars, {f, f, -1, ++e.nextID});
  const bool alt = d.mods & kit::ModAlt, shift = d.mods & kit::ModShift;
  if (alt && shift && d.clicks == 1) {
    e.gesture.mode = gestureColumn;
    e.gesture.colStart = {float(c.x), float(c.y)};
    columnSelect(e, c.x, c.y);
    return true;
  }
  // The modifiers are compared for equality, so a further modifier held with the primary one falls
  // through to the branches below. The gesture is ended before the callback, so later moves do not
  // select text.
  if (d.mods == kit::PrimaryModifier() && e.o.onDefinition && !e.o.noDefinitionClick && d.clicks == 1) {
    e.gesture.active = false;
    e.setSels({e.newSel(f, f)}, revealNone);
    e.o.onDefinition(f);
    return true;
  }
  if (alt) {
    e.gesture.add = true;
    e.gesture.others = e.sels;
    if (d.clicks == 1 && removeCaret(e, f)) return true;
  } else if (shift && d.clicks == 1) {
    // The primary selection's anchor becomes an empty origin that later moves extend from. With
    // the anchor at 5, a click at 12 selects 5 to 12, and dragging on to 2 turns that into 5 to 2.
    const sel p = e.sels[e.primary()];
    e.gesture.origin = {p.anchor, p.anchor, -1, p.id};
    e.setSels({{p.anchor, f, -1, p.id}}, revealNone);
    return true;
  }
  // Alt also reaches this point, so Alt with a double click adds a word to the saved selections.
  if (d.clicks == 2) {
    e.gesture.mode = gestureWords;
    e.gesture.origin = wordSel(e, f, e.gesture.origin.id);
  } else if (d.clicks >= 3) {
    e.gesture.mode = gestureLines;
    e.gesture.origin = lineSel(e, lineOf(e, f), e.gesture.origin.id);
  }
  extendGesture(e, f);
  return true;
}

// Hover tracking of a move without a gesture or drag; true when something to redraw changed.
bool track(Editor& e, const kit::PointerMove& m) {
  // The |= operator evaluates its right side even when changed is already true, so each exchange
  // below stores its new value.
  bool changed = false;
  const uint8_t rg = regionAt(e, m.pos.x, m.pos.y);
  changed |= std::exchange(e.region, rg) != rg;
  const contentPos c = contentPoint(e, m.pos);
  // The hovered line is followed only over the gutter or with a decor; elsewhere it stays -1, so
  // moving between lines of text asks for no redraw on its account.
  const int hl = rg == regionGutter || e.o.decor ? e.view.heights.lineAt(m.pos.y + e.scrollY) : -1;
  changed |= std::exchange(e.hoverLine, hl) != hl;
  const auto lk = linkAt(e, m.mods);
  changed |= std::exchange(e.link, lk) != lk;
  int64_t t = textAt(e, m.pos.x, m.pos.y);
  if (t < 0 && rg == regionText && e.overTrailingInlay(c.x, c.y)) t = e.offsetAt(c.x, c.y);
  hover& h = e.hover;
  // Forgetting the rest offset makes a return to the same character start the hover wait afresh.
  if (t < 0) {
    h.pending = false;
    h.restOff = -1;
  }
  if (h.shown) {
    if (t >= h.start && t <= h.end) {
      // A default TimePoint means no deadline. Coming back into the range clears it, and outside
      // it is set once, so moving further away does not postpone the hiding.
      h.hideAt = {};
    } else if (h.hideAt == TimePoint{}) {
      h.hideAt = e.frameNow + hoverHide;
      changed = true;
    }
  }
  // The rest time restarts only when the offset changes, so small movements within one character
  // do not delay the hover.
  if (t >= 0 && !e.o.noPointerHover && (e.o.onHover || !e.diags.empty()) && t != h.restOff) {
    h.restOff = t;
    h.restAt = e.frameNow;
    h.pending = true;
    changed = true;
  }
  return changed;
}

}  // namespace

// With textX 34 and scrollX 4, an element x of 54 gives 54 - 34 + 4 = 24 in the content.
contentPos contentPoint(const Editor& e, kit::Point p) {
  return {p.x - e.textX + e.scrollX, p.y + e.scrollY};
}

// The bars are tested first, so they win over the gutter and text beneath them, and the corner
// where both bars meet counts as the vertical one.
uint8_t regionAt(Editor& e, double x, double y) {
  shownBars bars = scrollbars(e);
  const double tw = e.barStyle.trackWidth;
  if (bars.vertical && x >= e.r.w - tw) return regionVBar;
  if (bars.horizontal && y >= e.hbarY && y < e.hbarY + tw) return regionHBar;
  if (x < e.gutterW) return regionGutter;
  return regionText;
}

bool pointerDown(Editor& e, const kit::InputEvent& ev) {
  const kit::PointerDown& d = *ev.as<kit::PointerDown>();
  e.pointer = d.pos;
  e.pointerIn = true;
  e.region = regionAt(e, d.pos.x, d.pos.y);
  e.hover.close();
  if (d.button == kit::SecondaryButton) {
    const contentPos c = contentPoint(e, d.pos);
    return secondaryPress(e, e.offsetAt(c.x, c.y));
  }
  if (d.button != kit::PrimaryButton) return false;
  switch (e.region) {
    case regionGutter: return gutterPress(e, ev);
    case regionVBar: return scrollbarPress(e, false, d);
    case regionHBar: return scrollbarPress(e, true, d);
    default: return textPress(e, ev, d);
  }
}

bool pointerMove(Editor& e, const kit::InputEvent& ev) {
  const kit::PointerMove& m = *ev.as<kit::PointerMove>();
  e.pointer = m.pos;
  e.pointerIn = m.pos.x >= 0 && m.pos.x < e.r.w && m.pos.y >= 0 && m.pos.y < e.viewH;
  // A scrollbar drag goes before a gesture, and both go on when the pointer has left the element,
  // since neither looks at pointerIn.
  if (e.scrollbar.active) {
    dragScrollbar(e, m.pos);
    return true;
  }
  if (e.gesture.active) {
    followPointer(e);
    return true;
  }
  return track(e, m);
}

int64_t textAt(Editor& e, double x, double y) {
  if (regionAt(e, x, y) != regionText) return -1;
  const contentPos c = contentPoint(e, {float(x), float(y)});
  const int64_t off = e.offsetAt(c.x, c.y);
  const caretBox box = e.caretRect(off);
  if (!box.visible || c.y >= box.y + box.h) return -1;
  // Past the line's end half a character still counts as text: with the caret at x 80 and a
  // character width of 8, x up to 84 gives the offset and anything beyond gives -1.
  if (off == e.view.text.LineEnd(lineOf(e, off)) && c.x > box.x + e.view.charWidth / 2.0) return -1;
  return off;
}

std::pair<int64_t, int64_t> linkAt(Editor& e, Mods mods) {
  if (mods != kit::PrimaryModifier() || !e.o.onDefinition || e.o.noDefinitionClick || e.o.noDefinitionLink ||
      !e.pointerIn || e.gesture.active || e.scrollbar.active) {
    return {0, 0};
  }
  const int64_t t = textAt(e, e.pointer.x, e.pointer.y);
  if (t < 0) return {0, 0};
  auto [s, end] = wordAt(e.view.text, t, e.wordChars());
  // The class of the first rune decides, so a run of blanks or punctuation is not offered as a
  // link.
  if (s >= end || classOf(e.view.text.RuneAt(s).rune, e.wordChars()) != classWord) return {0, 0};
  return {s, end};
}

// In word and line mode the origin stays selected whichever way the drag goes, because the anchor
// switches to its far side. With the origin word at 4 to 7, a drag into a word at 0 to 3 gives
// anchor 7 and head 0; a drag into one at 8 to 12 gives anchor 4 and head 12.
void extendGesture(Editor& e, int64_t a) {
  const gesture& g = e.gesture;
  const int64_t lo = g.origin.start(), hi = g.origin.end();
  sel s{g.origin.anchor, a, -1, g.origin.id};
  if (g.mode == gestureWords) {
    auto [ws, we] = wordAt(e.view.text, a, e.wordChars());
    s.anchor = a < lo ? hi : lo;
    s.head = a < lo ? ws : std::max(we, hi);
  } else if (g.mode == gestureLines) {
    const int line = lineOf(e, a);
    s.anchor = a < lo ? hi : lo;
    s.head = a < lo ? e.view.text.LineStart(line) : std::max(nextLineStart(e, line), hi);
  }
  storeGesture(e, s);
}

void columnSelect(Editor& e, double x, double y) {
  heights& h = e.view.heights;
  const kit::Point from = e.gesture.colStart;
  const int l0 = h.lineAt(from.y), l1 = h.lineAt(y);
  const double m = std::min<double>(from.x, x), half = e.view.charWidth / 2.0;
  const int step = l1 >= l0 ? 1 : -1;
  std::vector<sel> list;
  for (int line = l0;; line += step) {
    if (!h.isHidden(line)) {
      const lineLayout& l = e.view.line(line);
      const int64_t s = l.start + l.fromDisp(e.view.dispAt(l, 0, from.x));
      const int64_t end = l.start + l.fromDisp(e.view.dispAt(l, 0, x));
      // The starting line is kept however short it is; another line needs to reach the column's
      // left edge, less half a character. With that edge at 80 and a width of 8, a line ending at
      // 70 is left out, as 70 < 76.
      if (line == l0 || e.view.xOf(l, 0, l.rows[0].to) >= m - half)
        list.push_back({s, end, float(x), ++e.nextID});
    }
    // Testing after the body includes l1 itself and lets the loop run upwards as well as
    // downwards.
    if (line == l1) break;
  }
  if (list.empty()) return;
  e.sels = mergeSels(std::move(list));
  e.blinkStart = e.frameNow;
}

// Uses the stored pointer position, so the gesture also grows when the content scrolls under a
// pointer at rest.
void followPointer(Editor& e) {
  const contentPos c = contentPoint(e, e.pointer);
  if (e.gesture.mode == gestureColumn) {
    columnSelect(e, c.x, c.y);
  } else {
    extendGesture(e, e.offsetAt(c.x, c.y));
  }
}

bool gutterPress(Editor& e, const kit::InputEvent& ev) {
  const kit::PointerDown& d = *ev.as<kit::PointerDown>();
  const double cy = d.pos.y + e.scrollY;
  const int b = e.view.heights.lineAt(cy);
  const lineGeometry g = e.view.heights.geometry(b);
  // Above or below the line's text the press can only belong to a block; where no block takes it,
  // the result is false and no gesture starts.
  if (cy < g.textTop || cy >= g.textBottom) {
    std::optional<blockHit> hit = blockAt(e, cy);
    return hit && e.o.decor && e.o.decor->blockInput(e, &hit->block, ev, hit->rect);
  }
  if (e.o.decor) {
    kit::Rect at{0, float(g.textTop - e.scrollY), float(e.gutterW), e.view.lineHeight};
    if (e.o.decor->blockInput(e, nullptr, ev, at)) return true;
  }
  const double lh = e.view.lineHeight;
  // The fold strip ends at the gutter's right edge: with a gutter of 50 and a line height of 20 it
  // begins at 50 - 16 - 4 = 30.
  if (e.o.folding && !e.o.decor && d.pos.x >= e.gutterW - 0.8 * lh - 4 &&
      (foldable(e, b) || isFolded(e, b))) {
    toggleFoldLine(e, b);
    return true;
  }
  if (e.o.onGutterClick) {
    e.o.onGutterClick(b);
    return true;
  }
  startGesture(e, gestureLines, lineSel(e, b, ++e.nextID));
  // Shift keeps the primary anchor, even in mid-line, while the head still moves by whole lines.
  // The origin is empty, so both its ends are that anchor.
  if (d.mods & kit::ModShift) {
    const int64_t anchor = e.sels[e.primary()].anchor;
    e.gesture.origin = {anchor, anchor, -1, e.gesture.origin.id};
  }
  extendGesture(e, e.view.text.LineStart(b));
  return true;
}

std::optional<blockHit> blockAt(Editor& e, double cy) {
  heights& h = e.view.heights;
  const int b = h.lineAt(cy);
  const lineGeometry g = h.geometry(b);
  const lineBlocks lb = h.blocksOf(b);
  auto find = [&](std::span<const block> list, double y) -> std::optional<blockHit> {
    for (const block& k : list) {
      // The lower bound is included and the upper one is not, so a point on the border of two
      // stacked blocks belongs to the lower one. The rectangle's y has the scroll taken off,
      // giving element coordinates.
      if (cy >= y && cy < y + k.height) return blockHit{k, {0, float(y - e.scrollY), e.r.w, k.height}};
      y += k.height;
    }
    return std::nullopt;
  };
  if (std::optional<blockHit> above = find(lb.above, g.top)) return above;
  return find(lb.below, g.textBottom);
}

std::optional<int> foldPlaceholderAt(Editor& e, double cx, double cy) {
  const int b = e.view.heights.lineAt(cy);
  if (!isFolded(e, b)) return std::nullopt;
  const lineLayout& l = e.view.line(b);
  const rowLayout& last = l.rows.back();
  const double end = last.indent + last.width, cw = e.view.charWidth;
  // On a wrapped line the placeholder follows the last row, so the top skips the rows before it.
  const double top = e.view.heights.geometry(b).textTop + double(l.rows.size() - 1) * l.rowHeight;
  // With the row ending at 100 and a character width of 8, the placeholder takes x from 104 to
  // 136.
  if (cy >= top && cx >= end + 4 && cx <= end + 4 + 3 * cw + 8) return b;
  return std::nullopt;
}

bool wheel(Editor& e, const kit::Wheel& w) {
  e.hover.close();
  bool changed = false;
  if (w.dy != 0 && !e.o.fitContent) {
    const double before = e.scrollY;
    setScrollShared(e, e.scrollY + w.dy);
    changed |= e.scrollY != before;
  }
  if (w.dx != 0 && !softWrap(e)) {
    const double before = e.scrollX;
    setScrollXShared(e, std::clamp(e.scrollX + w.dx, 0.0, maxScrollX(e)));
    changed |= e.scrollX != before;
  }
  // The pointer has not moved but the content under it has, so the gesture is worked out again
  // after both axes are scrolled.
  if (changed && e.gesture.active) followPointer(e);
  return changed;
}

}  // namespace kestrava::editor
