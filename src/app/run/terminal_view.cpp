#include "app/run/terminal_view.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "kit/text_input.h"

namespace kestrava::app {
namespace {

// How far the view is scrolled back and what is selected; shared by the input handler and
// the paint, both on the UI thread.
struct termScroll {
  int back = 0;
  uint64_t fed = 0;  // the output counter at the last paint: a change returns to the bottom
  term::CellPos anchor, head;  // the selection, [min, max) of the two
  bool selected = false;       // something is selected
  bool selecting = false;      // the primary button is down over the text
  bool barDrag = false;        // ... or on the scrollbar

  std::pair<term::CellPos, term::CellPos> range() const { return std::minmax(anchor, head); }
};

// What the element keeps between frames: the input method's client and the last screen
// (its cells are reused by each paint, and the cursor's cell places the candidate window).
struct termState {
  struct Input final : kit::TextInputClient {
    std::shared_ptr<term::Terminal> t;
    std::string marked;  // the input method's pre-edit text; the shell sees only commits
    kit::Rect caret;

    int markedLen() const { return int(utf8::UTF16Length(marked)); }
    std::string TextForRange(kit::Utf16Range) override { return marked; }
    kit::Utf16Range Selection() override { return {markedLen(), markedLen()}; }
    kit::Utf16Range MarkedRange() override {
      if (marked.empty()) return {-1, -1};
      return {0, markedLen()};
    }
    void ReplaceText(kit::Utf16Range, const std::string& text) override {
      marked.clear();
      if (t && !text.empty()) t->Text(text);
    }
    void SetMarkedText(const std::string& text, kit::Utf16Range, kit::Utf16Range) override { marked = text; }
    void UnmarkText() override { marked.clear(); }
    kit::Rect BoundsForRange(kit::Utf16Range) override { return caret; }
    int IndexForPoint(kit::Point) override { return 0; }
  };
  std::shared_ptr<Input> input = std::make_shared<Input>();
  std::shared_ptr<term::Screen> screen = std::make_shared<term::Screen>();
  std::shared_ptr<termScroll> view = std::make_shared<termScroll>();
  bool shown = false;
};

struct cellMetrics {
  float w = 8, h = 16, ascent = 12;
};

cellMetrics measure(kit::Frame& f, const kit::TextStyle& font) {
  const kit::FontMetrics m = f.shaper().metrics(font);
  cellMetrics c;
  c.w = std::max(1.f, f.shaper().shape("M", font)->width());
  c.h = std::max(1.f, std::ceil(m.height()));
  c.ascent = m.ascent;
  return c;
}

// The palette's colours for 0 to 15, bright ones for bold text in the first eight.
kit::Color colourOf(const term::CellColor& c, kit::Color fallback, const termLook& look, bool bold) {
  if (c.kind == term::CellColor::Default) return fallback;
  if (c.kind == term::CellColor::Indexed && c.index < 16) return look.palette[size_t(bold && c.index < 8 ? c.index + 8 : c.index)];
  return {c.r, c.g, c.b, 255};
}

// Cells that share their background and lines: same attributes, one column each.
bool sameRun(const term::Cell& a, const term::Cell& b) {
  return a.width == 1 && b.width == 1 && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.italic == b.italic &&
         a.underline == b.underline && a.reverse == b.reverse && a.strike == b.strike;
}

struct cellColours {
  kit::Color fg, bg;
  bool ownBg = false;
};

cellColours coloursOf(const term::Cell& c, const termLook& look) {
  cellColours out{colourOf(c.fg, look.fg, look, c.bold), colourOf(c.bg, look.bg, look, false),
                  c.bg.kind != term::CellColor::Default || c.reverse};
  if (c.reverse) std::swap(out.fg, out.bg);
  return out;
}

// What paints a row: the shaper, the look and the cell size.
struct rowPainter {
  kit::Painter& p;
  kit::Shaper& shaper;
  const termLook& look;
  const cellMetrics& m;

  // Backgrounds, underlines and strikes of [c0, c1), run by run of equal attributes.
  void decorations(const term::Screen& s, int row, int c0, int c1) {
    const float y = float(row) * m.h;
    for (int c = c0; c < c1;) {
      int end = c + 1;
      while (end < c1 && sameRun(s.at(row, c), s.at(row, end))) ++end;
      const term::Cell& first = s.at(row, c);
      const cellColours col = coloursOf(first, look);
      const float x = float(c) * m.w, w = float(end - c) * m.w;
      if (col.ownBg) p.fillRect({x, y, w, m.h}, col.bg);
      if (first.underline) p.line({x, y + m.ascent + 1.5f}, {x + w, y + m.ascent + 1.5f}, col.fg, 1);
      if (first.strike) p.line({x, y + m.h / 2}, {x + w, y + m.h / 2}, col.fg, 1);
      c = end;
    }
  }

  // Cells of one column each [c0, c1) as one shaped line, each character in its colour.
  void narrowText(const term::Screen& s, int row, int c0, int c1) {
    std::string text;
    std::vector<int> cellOf;  // per code point
    std::vector<kit::StyleSpan> spans;
    bool blank = true;
    for (int c = c0; c < c1; ++c) {
      const term::Cell& cell = s.at(row, c);
      const int start = int(cellOf.size());
      if (cell.empty()) {
        text += ' ';
        cellOf.push_back(c);
      } else {
        blank = false;
        for (char32_t ch : cell.chars) {
          if (ch == 0) break;
          utf8::AppendRune(text, ch);
          cellOf.push_back(c);
        }
      }
      if (cell.bold || cell.italic) {
        const int weight = cell.bold ? 700 : -1;
        if (!spans.empty() && spans.back().end == start && spans.back().weight == weight && spans.back().italic == cell.italic) {
          spans.back().end = int(cellOf.size());
        } else {
          spans.push_back({.start = start, .end = int(cellOf.size()), .weight = weight, .italic = cell.italic});
        }
      }
    }
    if (blank) return;
    const kit::LayoutPtr l = shaper.shape(text, look.font, spans);
    if (l->lineCount() == 0) return;
    auto colour = [&](int pos) {
      const int c = cellOf[size_t(std::clamp(pos, 0, int(cellOf.size()) - 1))];
      return coloursOf(s.at(row, c), look).fg;
    };
    p.drawLine(*l, 0, float(c0) * m.w, float(row) * m.h + m.ascent, colour);
  }

  // A wide character over its two columns.
  void wideText(const term::Screen& s, int row, int c) {
    const term::Cell& cell = s.at(row, c);
    if (cell.empty()) return;
    kit::TextStyle st = look.font;
    if (cell.bold) st.weight = 700;
    st.italic = cell.italic;
    p.drawText(cell.text(), st, {float(c) * m.w, float(row) * m.h + m.ascent}, coloursOf(cell, look).fg);
  }

  // The selected part of row r over its backgrounds.
  void selection(const term::Screen& s, int r, const termScroll& v) {
    if (!v.selected) return;
    const auto [from, to] = v.range();
    const int64_t line = s.topLine + r;
    if (line < from.line || line > to.line) return;
    const int c0 = line == from.line ? from.col : 0, c1 = line == to.line ? to.col : s.cols;
    if (c1 > c0) p.fillRect({float(c0) * m.w, float(r) * m.h, float(c1 - c0) * m.w, m.h}, look.selection);
  }

  void row(const term::Screen& s, int r, const termScroll& v) {
    decorations(s, r, 0, s.cols);
    selection(s, r, v);
    for (int c = 0; c < s.cols;) {
      if (s.at(r, c).width == 2) {
        wideText(s, r, c);
        c += 2;
        continue;
      }
      int end = c;
      while (end < s.cols && s.at(r, end).width == 1) ++end;
      if (end == c) {  // a right half without its left one
        ++c;
        continue;
      }
      // Blank cells at the end show nothing: shaping them would cost more than the rest.
      int last = end;
      while (last > c && s.at(r, last - 1).empty()) --last;
      if (last > c) narrowText(s, r, c, last);
      c = end;
    }
  }
};

constexpr float kBarWidth = 6;

// Where the scroll-back's bar shows the rows in view; none without scroll-back.
std::optional<kit::Rect> thumbOf(const term::Screen& s, kit::Rect r) {
  if (s.scrollback == 0) return std::nullopt;
  const float total = float(s.scrollback + s.rows);
  const float h = std::max(12.f, r.h * float(s.rows) / total);
  const float y = (r.h - h) * float(s.scrollback - s.back) / float(s.scrollback);
  return kit::Rect{r.w - kBarWidth, y, kBarWidth, h};
}

void paintScreen(rowPainter& rp, const term::Screen& s, const termScroll& v, bool focused, kit::Rect area) {
  for (int r = 0; r < s.rows; ++r) rp.row(s, r, v);
  if (const auto thumb = thumbOf(s, {0, 0, area.w, area.h})) rp.p.fillRect(*thumb, rp.look.scrollbar);
  if (!s.cursorVisible || s.cursorRow >= s.rows || s.cursorCol >= s.cols) return;
  const cellMetrics& m = rp.m;
  const term::Cell& under = s.at(s.cursorRow, s.cursorCol);
  const float w = m.w * float(under.width == 2 ? 2 : 1);
  const kit::Rect r{float(s.cursorCol) * m.w, float(s.cursorRow) * m.h, w, m.h};
  if (!focused) {
    rp.p.strokeRect(r, rp.look.cursor, 1);
    return;
  }
  rp.p.fillRect(r, rp.look.cursor);
  if (!under.empty()) rp.p.drawText(under.text(), rp.look.font, {r.x, r.y + m.ascent}, rp.look.bg);
}

}  // namespace

// The cell under a point of the element (clamped to the screen), as a line and column.
term::CellPos cellAt(const term::Screen& s, const cellMetrics& m, kit::Point p) {
  const int row = std::clamp(int(std::floor(p.y / m.h)), 0, std::max(0, s.rows - 1));
  const int col = std::clamp(int(std::lround(p.x / m.w)), 0, s.cols);
  return {s.topLine + row, col};
}

// What the element does with pointer and key input, beside sending keys and text.
struct termInput {
  std::shared_ptr<term::Terminal> t;
  std::shared_ptr<term::Screen> screen;  // as last painted
  std::shared_ptr<termScroll> v;
  cellMetrics m;
  kit::Services services;
  kit::Rect area;  // the element's last size

  void scrollBy(int lines) {
    v->back = std::clamp(v->back + lines, 0, screen->scrollback);
    services.redraw();
  }
  void toBottom() {
    if (v->back == 0) return;
    v->back = 0;
    services.redraw();
  }
  void copy() const {
    if (!v->selected) return;
    const auto [from, to] = v->range();
    services.writeClipboard(t->Text(from, to));
  }
  void paste() {
    const std::string text = services.readClipboard();
    if (text.empty()) return;
    toBottom();
    t->Paste(text);
  }
  // The screen cell for a program's mouse reports.
  std::pair<int, int> screenCell(kit::Point p) const {
    return {std::clamp(int(p.y / m.h), 0, std::max(0, screen->rows - 1)), std::clamp(int(p.x / m.w), 0, std::max(0, screen->cols - 1))};
  }
  // The thumb's middle to y, as the bar draws it (thumbOf).
  void barTo(float y) {
    const auto thumb = thumbOf(*screen, area);
    if (!thumb || area.h <= thumb->h) return;
    const float f = std::clamp((y - thumb->h / 2) / (area.h - thumb->h), 0.f, 1.f);
    v->back = screen->scrollback - int(std::lround(f * float(screen->scrollback)));
    services.redraw();
  }

  bool key(const kit::KeyDown& k) {
    const kit::Mods ctrlShift = kit::Mods(kit::ModCtrl | kit::ModShift);
    if (k.mods == ctrlShift && k.key == kit::Key::C) return copy(), true;
    if ((k.mods == ctrlShift && k.key == kit::Key::V) || (k.mods == kit::ModShift && k.key == kit::Key::Insert)) return paste(), true;
    if (k.mods == kit::ModShift && (k.key == kit::Key::PageUp || k.key == kit::Key::PageDown) && !screen->altScreen) {
      scrollBy((k.key == kit::Key::PageUp ? 1 : -1) * std::max(1, screen->rows - 1));
      return true;
    }
    if (!t->Key(k.key, k.mods)) return false;
    toBottom();
    return true;
  }
  bool pointer(const kit::InputEvent& e) {
    const bool shift = [&] {
      if (const auto* d = e.as<kit::PointerDown>()) return (d->mods & kit::ModShift) != 0;
      if (const auto* u = e.as<kit::PointerUp>()) return (u->mods & kit::ModShift) != 0;
      if (const auto* mv = e.as<kit::PointerMove>()) return (mv->mods & kit::ModShift) != 0;
      if (const auto* w = e.as<kit::Wheel>()) return (w->mods & kit::ModShift) != 0;
      return false;
    }();
    if (screen->mouse && !shift && !v->selecting) return report(e);
    if (const auto* w = e.as<kit::Wheel>()) {
      if (screen->altScreen || w->dy == 0) return false;
      scrollBy(-int(std::lround(w->dy / m.h)));
      return true;
    }
    if (const auto* d = e.as<kit::PointerDown>()) {
      if (d->button != kit::PrimaryButton) return false;
      if (screen->scrollback > 0 && d->pos.x >= area.w - kBarWidth) {
        v->barDrag = true;
        barTo(d->pos.y);
        return true;
      }
      const term::CellPos at = cellAt(*screen, m, d->pos);
      v->selecting = true;
      if (d->clicks == 1) {
        v->anchor = v->head = at;
        v->selected = false;
      } else {
        const auto [from, to] = d->clicks == 2 ? t->WordAt({at.line, std::min(int(d->pos.x / m.w), screen->cols - 1)}) : t->LineAt(at);
        v->anchor = from, v->head = to;
        v->selected = true;
      }
      services.redraw();
      return true;
    }
    if (const auto* mv = e.as<kit::PointerMove>()) {
      if (v->barDrag) return barTo(mv->pos.y), true;
      if (!v->selecting) return false;
      // Past the top or the bottom, the view follows the drag.
      if (mv->pos.y < 0) scrollBy(1);
      if (mv->pos.y >= area.h) scrollBy(-1);
      v->head = cellAt(*screen, m, mv->pos);
      v->selected = v->head != v->anchor;
      services.redraw();
      return true;
    }
    if (e.as<kit::PointerUp>()) {
      const bool was = v->selecting || v->barDrag;
      v->selecting = v->barDrag = false;
      return was;
    }
    return false;
  }
  // The pointer as the program's mouse reports.
  bool report(const kit::InputEvent& e) {
    auto mods = [](kit::Mods m) { return kit::Mods(m & ~kit::ModShift); };
    if (const auto* w = e.as<kit::Wheel>()) {
      if (w->dy == 0) return false;
      const auto [row, col] = screenCell(w->pos);
      t->MouseMove(row, col, mods(w->mods));
      t->MouseButton(w->dy < 0 ? 4 : 5, true, mods(w->mods));
      return true;
    }
    if (const auto* d = e.as<kit::PointerDown>()) {
      const auto [row, col] = screenCell(d->pos);
      t->MouseMove(row, col, mods(d->mods));
      t->MouseButton(d->button == kit::PrimaryButton ? 1 : 3, true, mods(d->mods));
      return true;
    }
    if (const auto* u = e.as<kit::PointerUp>()) {
      const auto [row, col] = screenCell(u->pos);
      t->MouseMove(row, col, mods(u->mods));
      t->MouseButton(u->button == kit::PrimaryButton ? 1 : 3, false, mods(u->mods));
      return true;
    }
    if (const auto* mv = e.as<kit::PointerMove>()) {
      const auto [row, col] = screenCell(mv->pos);
      t->MouseMove(row, col, mods(mv->mods));
      return true;
    }
    return false;
  }
};

kit::Element terminalElement(kit::Frame& f, const std::shared_ptr<term::Terminal>& t, const termLook& look) {
  auto el = f.custom().focusable().focusRing(false);
  auto& st = el.state<termState>();
  st.input->t = t;
  if (!st.shown) {
    st.shown = true;
    el.requestFocus();
  }
  const cellMetrics m = measure(f, look.font);
  const bool focused = el.focused();
  el.cursor(kit::CursorShape::TextBeam).background(look.bg).clip();
  el.role(kit::Role::TextField).accessible([t](kit::AccessibleNode& n) {
    n.value = t->Snapshot().text();
    n.states |= kit::access::MultiLine | kit::access::ReadOnly;
  });
  el.textInput(st.input.get());
  const kit::Rect last = el.lastRect();
  auto in = std::make_shared<termInput>(termInput{t, st.screen, st.view, m, f.services(), {0, 0, last.w, last.h}});
  el.onInput([in](const kit::InputEvent& e) {
    if (const auto* k = e.as<kit::KeyDown>()) return in->key(*k);
    if (const auto* s = e.as<kit::TextInput>()) {
      in->toBottom();
      in->t->Text(s->text);
      return true;
    }
    return e.isPointer() && in->pointer(e);
  });
  kit::Shaper* shaper = &f.shaper();  // the window's, which outlives its draw callbacks
  el.draw([t, look, m, focused, shaper, screen = st.screen, input = st.input, view = st.view](kit::Painter& p, kit::Rect r) {
    // The size in cells follows the element; the shell hears of a change (SIGWINCH).
    t->Resize(std::max(1, int(r.h / m.h)), std::max(1, int(r.w / m.w)));
    t->Snapshot(*screen, view->back);
    if (screen->fed != view->fed) {
      // New output: back to the bottom.
      view->fed = screen->fed;
      if (view->back > 0) t->Snapshot(*screen, view->back = 0);
    }
    view->back = screen->back;
    input->caret = {float(screen->cursorCol) * m.w, float(screen->cursorRow) * m.h, m.w, m.h};
    rowPainter rp{p, *shaper, look, m};
    paintScreen(rp, *screen, *view, focused, r);
  });
  return el;
}

}  // namespace kestrava::app
