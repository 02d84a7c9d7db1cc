/*
 * Decodes UTF-8 into a QString while recording the UTF-16 index at which each code point starts.
 * Both position conversions read that table, whose extra last entry makes the end of the text a
 * valid position.
 */
#include "kit/qt/qt_text.h"

#include <algorithm>

#include "base/utf8.h"

namespace kestrava::kit::qt {

QtText::QtText(std::string_view utf8) {
  text_.reserve(qsizetype(utf8.size()));
  unitOf_.reserve(utf8.size() + 1);
  for (size_t i = 0; i < utf8.size();) {
    const utf8::Decoded d = utf8::DecodeRune(utf8, i);
    unitOf_.push_back(int(text_.size()));
    const char32_t r = d.rune;
    // For example, U+1F44D leaves 0xF44D, which splits into the pair D83D DC4D.
    if (r > 0xFFFF) {
      text_.append(QChar(char16_t(0xD800 + ((r - 0x10000) >> 10))));
      text_.append(QChar(char16_t(0xDC00 + ((r - 0x10000) & 0x3FF))));
    } else {
      text_.append(QChar(char16_t(r)));
    }
    i += size_t(d.size);
  }
  unitOf_.push_back(int(text_.size()));
}

int QtText::toUtf16(int pos) const { return unitOf_[size_t(std::clamp(pos, 0, length()))]; }

int QtText::toCodePoint(int i) const {
  // For "a👍b" the table is 0, 1, 3, 4: index 2, inside the pair, finds entry 3 and steps back to
  // position 1. Negative indexes give 0, and those past the end give length().
  auto it = std::upper_bound(unitOf_.begin(), unitOf_.end(), i);
  return std::max(0, int(it - unitOf_.begin()) - 1);
}

std::string ToUtf8(const QString& s) { return utf8::FromUTF16(s.toStdU16String()); }

QString ToQString(std::string_view utf8) { return QtText(utf8).text(); }

}  // namespace kestrava::kit::qt
