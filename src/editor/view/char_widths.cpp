/*
 * Answers text widths from a table of character advances for one style and shaper. reset shapes
 * all printable ASCII in a single call, filling the table and looking for an advance common to all
 * of it. A character the table lacks is shaped alone and remembered while there is room, and a
 * common advance spares width the walk over the characters.
 */
#include "editor/view/char_widths.h"

#include <cmath>
#include <string>

#include "base/utf8.h"

namespace kestrava::editor {

namespace {

constexpr int printable = 0x7E - 0x20 + 1;  // space to tilde

}  // namespace

void charWidths::reset(const kit::TextStyle& s, kit::Shaper* shaper) {
  if (other && style == s && sys == shaper) return;
  style = s;
  sys = shaper;
  other.emplace();
  ascii = filled(-1);
  mono = 0;
  if (!sys) return;
  std::string all;
  for (int c = 0x20; c <= 0x7E; c++) all += char(c);
  kit::LayoutPtr l = sys->shape(all, style);
  if (!l || l->lineCount() != 1) return;  // measured one character at a time instead
  float ref = -1;
  bool same = true;
  std::span<const kit::Glyph> glyphs = l->glyphs(0);
  for (const kit::Glyph& g : glyphs) {
    // pos counts characters from the space, so 'a' (0x61) is found at pos 65.
    if (g.pos < 0 || g.pos >= printable) continue;
    ascii[size_t(0x20 + g.pos)] = g.advance;
    if (ref < 0)
      ref = g.advance;
    else if (std::fabs(g.advance - ref) > 0.01f)
      same = false;
  }
  // With ligatures, for instance, there are fewer glyphs than the 95 characters, and equal
  // advances would then not hold for each character.
  if (same && ref > 0 && glyphs.size() == size_t(printable)) mono = ref;
}

float charWidths::of(char32_t c) {
  if (c < 128) {
    if (ascii[c] >= 0) return ascii[c];
    // Unmeasured controls, the tab among them, have no width here; 0x7F goes on to the map.
    if (c < 0x20) return 0;
  }
  if (other) {
    auto it = other->find(c);
    if (it != other->end()) return it->second;
  }
  if (!sys) return 0;
  kit::LayoutPtr l = sys->shape(utf8::EncodeRune(c), style);
  const float w = l ? l->width() : 0;
  if (other && other->size() < maxOther) other->emplace(c, w);
  return w;
}

float charWidths::width(std::string_view s) {
  if (mono > 0 && utf8::IsASCII(s)) return mono * float(s.size());
  float sum = 0;
  for (size_t i = 0; i < s.size();) {
    utf8::Decoded d = utf8::DecodeRune(s, i);
    sum += of(d.rune);
    i += size_t(d.size);
  }
  return sum;
}

}  // namespace kestrava::editor
