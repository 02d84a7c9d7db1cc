/*
 * Edits a UTF-8 string and finds the offsets where a caret may stop. Typed text passes through
 * fitted into replace, which logs the edit, splices the string, moves the marks and drops the
 * cached grapheme boundaries. The grapheme motions read that cache, which bounds rebuilds on
 * demand, while the word, line and unit conversions walk the string itself. Only reset and replace
 * drop the cache, so text assigned directly would leave old boundaries in use.
 */
#include "kit/field_model.h"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include "base/utf8.h"
#include "kit/shaper.h"

namespace kestrava::kit::detail {

namespace {

// A character class for word motions: 0 space, 1 word, 2 other; CJK characters are words
// of one character each (3).
int classOf(char32_t r) {
  if (r == U' ' || r == U'\t' || r == U'\n' || r == U'\r') return 0;
  // Asked before IsWordChar, so a character that both functions accept still gets class 3 and ends
  // a word motion by itself.
  if (Shaper::IsStandalone(r)) return 3;
  return Shaper::IsWordChar(r) ? 1 : 2;
}

char32_t runeAt(std::string_view s, size_t pos) { return utf8::DecodeRune(s, pos).rune; }

size_t runeBefore(std::string_view s, size_t pos) { return pos - size_t(utf8::DecodeLastRune(s, pos).size); }

}  // namespace

void FieldModel::reset(std::string_view t) {
  text.assign(t);
  boundsValid_ = false;
  caret = std::min(caret, text.size());
  anchor = std::min(anchor, text.size());
  markFrom = markTo = 0;
  // Pending edits hold offsets into the text just dropped, so they could not be replayed onto the
  // new one.
  edits.clear();
}

void FieldModel::replace(size_t from, size_t to, std::string_view s) {
  from = std::min(from, text.size());
  to = std::clamp(to, from, text.size());
  // Recorded after clamping and before the splice, so the offsets fit the text as it stood before
  // this edit. A replay has to keep the order of the list.
  edits.push_back({from, to, std::string(s)});
  text.replace(from, to - from, s);
  boundsValid_ = false;
  caret = anchor = from + s.size();
  // Carries a mark across the edit. Replacing [1, 3) with three bytes moves 5 to 6, and 2, which
  // is inside the range, to 4; a mark at or before 1 stays.
  auto mapPos = [&](size_t p) {
    return p <= from ? p : p >= to ? p - (to - from) + s.size() : from + s.size();
  };
  markFrom = mapPos(markFrom);
  markTo = mapPos(markTo);
}

std::string FieldModel::fitted(std::string_view s) const {
  if (!singleLine) return std::string(s);
  std::string flat;
  for (size_t i = 0; i < s.size(); i++) {
    // The first half of a CR LF pair is dropped and the second becomes the space, so the pair
    // gives one space and not two.
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    flat += s[i] == '\n' || s[i] == '\r' ? ' ' : s[i];
  }
  return flat;
}

void FieldModel::insert(std::string_view s) { replace(selFrom(), selTo(), fitted(s)); }

void FieldModel::moveTo(size_t pos, bool extend) {
  caret = std::min(pos, text.size());
  if (!extend) anchor = caret;
}

const std::vector<size_t>& FieldModel::bounds() {
  if (boundsValid_) return bounds_;
  bounds_.clear();
  // UTF-16 as ICU wants it, each invalid byte one U+FFFD, with the byte offset of every unit.
  icu::UnicodeString u;
  std::vector<size_t> byteAt;
  for (size_t i = 0; i < text.size();) {
    auto d = utf8::DecodeRune(text, i);
    UChar32 r = d.size == 1 && (unsigned char)text[i] >= 0x80 ? 0xFFFD : UChar32(d.rune);
    int before = u.length();
    u.append(r);
    // A character of two UTF-16 units enters its first byte twice. An ASCII letter and a four-byte
    // emoji give 0, 1, 1 and the end 5, so ICU's breaks 0, 1, 3 become bytes 0, 1, 5.
    for (int k = before; k < u.length(); k++) byteAt.push_back(i);
    i += size_t(d.size);
  }
  // ICU also reports the end of the text as a break, so the position after the last unit needs an
  // entry.
  byteAt.push_back(text.size());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without an ICU iterator each decoded character counts as its own cluster, with the end of the
  // text still listed.
  if (U_FAILURE(status) || !it) {
    for (size_t i = 0; i <= text.size();) {
      bounds_.push_back(i);
      if (i == text.size()) break;
      i += size_t(utf8::DecodeRune(text, i).size);
    }
  } else {
    it->setText(u);
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next())
      bounds_.push_back(byteAt[size_t(b)]);
  }
  boundsValid_ = true;
  return bounds_;
}

size_t FieldModel::graphemeBefore(size_t pos) {
  const auto& b = bounds();
  auto it = std::lower_bound(b.begin(), b.end(), pos);
  // The entry before the first boundary at or after pos is strictly smaller, so from inside a
  // cluster the caret goes to that cluster's start.
  return it == b.begin() ? 0 : *(it - 1);
}

size_t FieldModel::graphemeAfter(size_t pos) {
  const auto& b = bounds();
  auto it = std::upper_bound(b.begin(), b.end(), pos);
  return it == b.end() ? text.size() : *it;
}

size_t FieldModel::wordBefore(size_t pos) {
  while (pos > 0 && classOf(runeAt(text, runeBefore(text, pos))) == 0) pos = runeBefore(text, pos);
  if (pos == 0) return 0;
  int cls = classOf(runeAt(text, runeBefore(text, pos)));
  pos = runeBefore(text, pos);
  if (cls == 3) return pos;
  while (pos > 0 && classOf(runeAt(text, runeBefore(text, pos))) == cls) pos = runeBefore(text, pos);
  return pos;
}

size_t FieldModel::wordAfter(size_t pos) {
  auto next = [&](size_t p) { return p + size_t(utf8::DecodeRune(text, p).size); };
  while (pos < text.size() && classOf(runeAt(text, pos)) == 0) pos = next(pos);
  if (pos >= text.size()) return text.size();
  int cls = classOf(runeAt(text, pos));
  pos = next(pos);
  if (cls == 3) return pos;
  while (pos < text.size() && classOf(runeAt(text, pos)) == cls) pos = next(pos);
  return pos;
}

std::pair<size_t, size_t> FieldModel::wordAt(size_t pos) {
  if (text.empty()) return {0, 0};
  size_t at = std::min(pos, text.size());
  // At the end of the text no character follows, so the last one decides which run is selected.
  if (at == text.size()) at = runeBefore(text, at);
  int cls = classOf(runeAt(text, at));
  auto next = [&](size_t p) { return p + size_t(utf8::DecodeRune(text, p).size); };
  if (cls == 3) return {at, next(at)};
  size_t from = at, to = next(at);
  while (from > 0 && classOf(runeAt(text, runeBefore(text, from))) == cls) from = runeBefore(text, from);
  while (to < text.size() && classOf(runeAt(text, to)) == cls) to = next(to);
  return {from, to};
}

size_t FieldModel::lineStart(size_t pos) const {
  if (singleLine) return 0;
  // Searching from pos - 1 leaves out a line break at pos itself, which ends the caret's own line;
  // the test for 0 keeps the subtraction from wrapping.
  size_t nl = pos == 0 ? std::string::npos : text.rfind('\n', pos - 1);
  return nl == std::string::npos ? 0 : nl + 1;
}

size_t FieldModel::lineEnd(size_t pos) const {
  if (singleLine) return text.size();
  size_t nl = text.find('\n', pos);
  return nl == std::string::npos ? text.size() : nl;
}

int FieldModel::codePointOf(size_t pos) const {
  int n = 0;
  // A pos inside a character counts that character in full.
  for (size_t i = 0; i < pos && i < text.size(); n++) i += size_t(utf8::DecodeRune(text, i).size);
  return n;
}

size_t FieldModel::byteOf(int codePoint) const {
  size_t i = 0;
  for (int n = 0; n < codePoint && i < text.size(); n++) i += size_t(utf8::DecodeRune(text, i).size);
  return i;
}

int FieldModel::utf16Of(size_t pos) const {
  int n = 0;
  for (size_t i = 0; i < pos && i < text.size();) {
    auto d = utf8::DecodeRune(text, i);
    n += utf8::UTF16Len(d.rune);
    i += size_t(d.size);
  }
  return n;
}

size_t FieldModel::byteOfUtf16(int unit) const {
  size_t i = 0;
  for (int n = 0; n < unit && i < text.size();) {
    auto d = utf8::DecodeRune(text, i);
    // A unit between the two halves of a surrogate pair ends up after the whole character, so the
    // result never splits it.
    n += utf8::UTF16Len(d.rune);
    i += size_t(d.size);
  }
  return i;
}

}  // namespace kestrava::kit::detail
