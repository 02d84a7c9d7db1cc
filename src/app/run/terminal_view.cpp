#include "app/run/terminal_view.h"

#include <cmath>
#include <string>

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

// Cells that paint as one text: same attributes, one column each.
bool sameRun(const term::Cell& a, const term::Cell& b) {
  return a.width == 1 && b.width == 1 && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.italic == b.italic &&
         a.underline == b.underline && a.reverse == b.reverse && a.strike == b.strike;
}

void paintRun(kit::Painter& p, const term::Screen& s, int row, int c0, int c1, const termLook& look, const cellMetrics& m) {
  const term::Cell& first = s.at(row, c0);
  kit::Color fg = colourOf(first.fg, look.fg), bg = colourOf(first.bg, look.bg);
  const bool ownBg = first.bg.kind != term::CellColor::Default || first.reverse;
  if (first.reverse) std::swap(fg, bg);
  const float x = float(c0) * m.w, y = float(row) * m.h, w = float(c1 - c0) * m.w;
  if (ownBg) p.fillRect({x, y, w, m.h}, bg);
  std::string text;
  bool blank = true;
  for (int c = c0; c < c1; ++c) {
    const term::Cell& cell = s.at(row, c);
    if (cell.width == 0) continue;
    if (cell.empty()) {
      text += ' ';
    } else {
      text += cell.text();
      blank = false;
    }
  }
  if (!blank) {
    kit::TextStyle st = look.font;
    if (first.bold) st.weight = 700;
    st.italic = first.italic;
    p.drawText(text, st, {x, y + m.ascent}, fg);
  }
  if (first.underline) p.line({x, y + m.ascent + 1.5f}, {x + w, y + m.ascent + 1.5f}, fg, 1);
  if (first.strike) p.line({x, y + m.h / 2}, {x + w, y + m.h / 2}, fg, 1);
}

void paintScreen(kit::Painter& p, const term::Screen& s, const termLook& look, const cellMetrics& m, bool focused) {
  for (int r = 0; r < s.rows; ++r) {
    for (int c = 0; c < s.cols;) {
      int end = c + 1;
      if (s.at(r, c).width == 2) {
        end = std::min(s.cols, c + 2);
      } else {
        while (end < s.cols && sameRun(s.at(r, c), s.at(r, end))) ++end;
      }
      paintRun(p, s, r, c, end, look, m);
      c = end;
    }
  }
  if (!s.cursorVisible || s.cursorRow >= s.rows || s.cursorCol >= s.cols) return;
  const term::Cell& under = s.at(s.cursorRow, s.cursorCol);
  const float w = m.w * float(under.width == 2 ? 2 : 1);
  const kit::Rect r{float(s.cursorCol) * m.w, float(s.cursorRow) * m.h, w, m.h};
  if (!focused) {
    p.strokeRect(r, look.cursor, 1);
    return;
  }
  p.fillRect(r, look.cursor);
  if (!under.empty()) p.drawText(under.text(), look.font, {r.x, r.y + m.ascent}, look.bg);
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
  el.draw([t, look, m, focused, screen = st.screen, input = st.input](kit::Painter& p, kit::Rect r) {
    // The size in cells follows the element; the shell hears of a change (SIGWINCH).
    t->Resize(std::max(1, int(r.h / m.h)), std::max(1, int(r.w / m.w)));
    t->Snapshot(*screen);
    input->caret = {float(screen->cursorCol) * m.w, float(screen->cursorRow) * m.h, m.w, m.h};
    paintScreen(p, *screen, look, m, focused);
  });
  return el;
}

}  // namespace kestrava::app
