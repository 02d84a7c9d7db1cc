/*
 * Sorts characters into word classes and writes style spans as text, without needing a font
 * engine.
 */
#include "kit/shaper.h"

#include <fmt/format.h>

#include "base/unicode.h"

namespace kestrava::kit {

bool Shaper::IsWordChar(char32_t r) {
  if (r == U'_') return true;
  using unicode::Category;
  Category c = unicode::CategoryOf(r);
  // Needs the letter categories to come first in the enum, with Lo the last of them.
  return c <= Category::Lo || c == Category::Nd;
}

bool Shaper::IsStandalone(char32_t r) {
  if (r < 0x2E80) return false;
  // Accepted before the script tests, whatever those say of these two.
  if (r == 0x30FC || r == 0xFF70) return true;
  return IsWordChar(r) && (unicode::IsHan(r) || unicode::IsHiragana(r) || unicode::IsKatakana(r));
}

bool Shaper::IsCombiningMark(char32_t r) { return unicode::IsMark(r); }

std::string Shaper::EncodeSpans(std::span<const StyleSpan> spans) {
  std::string out;
  for (const StyleSpan& s : spans) {
    // An italic span from 0 to 5 of weight 700 gives "0-5:700i;". An object's sizes are added too,
    // so spans that differ only there get different texts.
    fmt::format_to(std::back_inserter(out), "{}-{}:{}{}", s.start, s.end, s.weight, s.italic ? "i" : "");
    if (s.hasObject)
      fmt::format_to(std::back_inserter(out), "o{}/{}/{}", s.object.width, s.object.ascent, s.object.descent);
    out += ';';
  }
  return out;
}

}  // namespace kestrava::kit
