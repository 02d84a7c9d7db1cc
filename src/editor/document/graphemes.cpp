#include "editor/document/graphemes.h"

#include <algorithm>

#include "base/unicode.h"
#include "base/utf8.h"

namespace kestrava::editor {

namespace {

constexpr char32_t zwj = 0x200D;

bool isRegional(char32_t r) { return r >= 0x1F1E6 && r <= 0x1F1FF; }

// A "\n", or a CR LF pair, starts at off.
bool lineBreakAt(const rope::Text& text, int64_t off) {
  char32_t r = text.RuneAt(off).rune;
  return r == '\n' || (r == '\r' && text.RuneAt(off + 1).rune == '\n');
}

}  // namespace

bool extends(char32_t r) {
  if (r < 0x300) return false;  // no marks below the combining diacritics
  // Nor among the Han ideographs and Hangul syllables, most of CJK text.
  if ((r >= 0x3400 && r <= 0x9FFF) || (r >= 0xAC00 && r <= 0xD7A3)) return false;
  if ((r >= 0xFE00 && r <= 0xFE0F) || (r >= 0x1F3FB && r <= 0x1F3FF) || (r >= 0xE0020 && r <= 0xE007F)) {
    return true;
  }
  unicode::Category c = unicode::CategoryOf(r);
  return c == unicode::Category::Mn || c == unicode::Category::Me || c == unicode::Category::Mc;
}

bool clusterScan::next(char32_t r) {
  // An odd run of indicators before r leaves a flag for r to complete.
  const bool joins = !first_ && (extends(r) || r == zwj || prev_ == zwj ||
                                 (isRegional(r) && isRegional(prev_) && regionals_ % 2 == 1));
  regionals_ = isRegional(r) ? regionals_ + 1 : 0;
  prev_ = r;
  first_ = false;
  return !joins;
}

bool graphemeBoundary(std::string_view s, int64_t i) {
  if (i <= 0 || i >= int64_t(s.size())) return true;
  const char32_t next = utf8::DecodeRune(s, size_t(i)).rune;
  const char32_t prev = utf8::DecodeLastRune(s, size_t(i)).rune;
  if (extends(next) || next == zwj || prev == zwj) return false;
  if (!isRegional(prev) || !isRegional(next)) return true;
  int64_t count = 0;  // an even number of indicators before i pairs up
  for (int64_t j = i; j > 0;) {
    const utf8::Decoded d = utf8::DecodeLastRune(s, size_t(j));
    if (!isRegional(d.rune)) break;
    ++count;
    j -= d.size;
  }
  return count % 2 == 0;
}

int64_t regionalBefore(const rope::Text& text, int64_t off) {
  off = std::clamp<int64_t>(off, 0, text.Len());
  int64_t count = 0;
  while (off > 0) {
    rope::RuneSize r = text.RuneBefore(off);
    if (!isRegional(r.rune)) break;
    count++;
    off -= r.size;
  }
  return count;
}

int64_t graphemeRight(const rope::Text& text, int64_t off) {
  const int64_t n = text.Len();
  off = std::max<int64_t>(off, 0);
  if (off >= n) return n;
  if (lineBreakAt(text, off)) return off + (text.RuneAt(off).rune == '\r' ? 2 : 1);
  rope::RuneSize r = text.RuneAt(off);
  int64_t end = off + r.size;
  if (isRegional(r.rune) && regionalBefore(text, off) % 2 == 0) {
    // An even count before it makes r the first half of a flag.
    rope::RuneSize next = text.RuneAt(end);
    if (isRegional(next.rune)) end += next.size;
  }
  while (end < n) {
    rope::RuneSize d = text.RuneAt(end);
    if (d.rune == zwj) {
      end += d.size;
      // The joiner takes whatever follows it, except a line break.
      if (end < n && !lineBreakAt(text, end)) end += text.RuneAt(end).size;
    } else if (extends(d.rune)) {
      end += d.size;
    } else {
      break;
    }
  }
  return end;
}

int64_t graphemeLeft(const rope::Text& text, int64_t off) {
  off = std::min(off, text.Len());
  if (off <= 0) return 0;
  const int64_t from = off;
  while (off > 0) {
    rope::RuneSize r = text.RuneBefore(off);
    const int64_t p = off - r.size;
    if (r.rune == '\n') {
      // Marks or a joiner after a line break start a cluster of their own.
      if (off < from) return off;
      return text.RuneBefore(p).rune == '\r' ? p - 1 : p;
    }
    if (extends(r.rune)) {
      off = p;
      continue;
    }
    rope::RuneSize before = text.RuneBefore(p);
    if (before.rune == zwj) {
      off = p - before.size;  // the code point before the joiner joins the cluster
      continue;
    }
    if (isRegional(r.rune) && regionalBefore(text, p) % 2 == 1) return p - before.size;
    return p;
  }
  return 0;
}

}  // namespace kestrava::editor
