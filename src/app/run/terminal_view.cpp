#include "app/run/terminal_view.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "kit/text_input.h"

namespace kestrava::app {
namespace {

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

kit::Color colourOf(const term::CellColor& c, kit::Color fallback) {
  if (c.kind == term::CellColor::Default) return fallback;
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
  cellColours out{colourOf(c.fg, look.fg), colourOf(c.bg, look.bg), c.bg.kind != term::CellColor::Default || c.reverse};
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

  void row(const term::Screen& s, int r) {
    decorations(s, r, 0, s.cols);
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

void paintScreen(rowPainter& rp, const term::Screen& s, bool focused) {
  for (int r = 0; r < s.rows; ++r) rp.row(s, r);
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
  el.onInput([t](const kit::InputEvent& e) {
    if (const auto* k = e.as<kit::KeyDown>()) return t->Key(k->key, k->mods);
    if (const auto* s = e.as<kit::TextInput>()) {
      t->Text(s->text);
      return true;
    }
    return false;
  });
  kit::Shaper* shaper = &f.shaper();  // the window's, which outlives its draw callbacks
  el.draw([t, look, m, focused, shaper, screen = st.screen, input = st.input](kit::Painter& p, kit::Rect r) {
    // The size in cells follows the element; the shell hears of a change (SIGWINCH).
    t->Resize(std::max(1, int(r.h / m.h)), std::max(1, int(r.w / m.w)));
    t->Snapshot(*screen);
    input->caret = {float(screen->cursorCol) * m.w, float(screen->cursorRow) * m.h, m.w, m.h};
    rowPainter rp{p, *shaper, look, m};
    paintScreen(rp, *screen, focused);
  });
  return el;
}

}  // namespace kestrava::app
