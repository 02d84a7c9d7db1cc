/*
 * Classifies code points and finds word, subword and selection boundaries by byte offset. The
 * walks compare classes from classOf, which draws on isWordRune and the extra list; apart and the
 * subword rules then split runs that share one class. wordRight and wordLeft step through the rope
 * one code point at a time, while wordAt works on a copy of a single line. mergeSels does not look
 * at the text: it sorts and folds a selection list in place.
 */
#include "editor/document/words.h"

#include <algorithm>
#include <string>

#include "base/unicode.h"
#include "base/utf8.h"

namespace kestrava::editor {

namespace {

bool inExtra(char32_t r, std::string_view extra) {
  // Decoding extra code point by code point, rather than comparing bytes, lets it hold multi-byte
  // characters; an empty list matches nothing.
  for (size_t i = 0; i < extra.size();) {
    utf8::Decoded d = utf8::DecodeRune(extra, i);
    if (d.rune == r) return true;
    i += d.size;
  }
  return false;
}

bool isCJKScript(char32_t r) { return unicode::IsHan(r) || unicode::IsHiragana(r) || unicode::IsKatakana(r); }

// The lone code points of the CJK closing marks (the ranges are tested separately).
constexpr char32_t cjkClosers[] = {
    0xFF0C, 0x3002, 0x3001, 0xFF1B, 0xFF1A, 0xFF1F, 0xFF01, 0x2026, 0x2025, 0x2014, 0x2013, 0x2015, 0x00B7,
    0x2027, 0xFF5E, 0x301C, 0x3030, 0xFF0E, 0xFE30, 0xFF61, 0xFF64, 0xFF65, 0x203C, 0x2047, 0x2048, 0x2049,
};

}  // namespace

bool isWordRune(char32_t r) {
  if (r < 0x80) {
    // Setting bit 0x20 folds the ASCII capitals onto the small letters: 'Z' (0x5A) becomes 'z'
    // (0x7A), while '@' becomes 0x60 and '[' 0x7B, just outside the range.
    return r == '_' || (r >= '0' && r <= '9') || ((r | 0x20) >= 'a' && (r | 0x20) <= 'z');
  }
  return unicode::IsLetter(r) || unicode::IsDigit(r);
}

bool isStandalone(char32_t r) {
  if (r < 0x2E80) return false;
  if (r == 0x30FC || r == 0xFF70) return true;
  return isWordRune(r) && isCJKScript(r);
}

bool isCJKAfterPunct(char32_t r) {
  // Has to precede the category test, since ')' and ']' are Pe as well.
  if (r < 0x80) return false;
  unicode::Category c = unicode::CategoryOf(r);
  if (c == unicode::Category::Pe || c == unicode::Category::Pf) return true;
  if (std::ranges::find(cjkClosers, r) != std::end(cjkClosers)) return true;
  return (r >= 0xFE10 && r <= 0xFE16) || r == 0xFE19 || (r >= 0xFE50 && r <= 0xFE58);
}

bool isCJKQuoteRune(char32_t r) { return isCJKScript(r) || unicode::IsHangul(r); }

charClass classOf(char32_t r, std::string_view extra) {
  if (isWordRune(r) || inExtra(r, extra)) return classWord;
  return unicode::IsSpace(r) ? classSpace : classOther;
}

bool isWholeWord(std::string_view text, int64_t start, int64_t end, std::string_view extra) {
  const auto n = int64_t(text.size());
  if (start > 0 && start <= n && classOf(utf8::DecodeLastRune(text, size_t(start)).rune, extra) == classWord) {
    return false;
  }
  return end < 0 || end >= n || classOf(utf8::DecodeRune(text, size_t(end)).rune, extra) != classWord;
}

bool apart(charClass c, char32_t a, char32_t b) {
  return c == classWord && (isStandalone(a) || isStandalone(b));
}

bool subwordBreak(char32_t prev, char32_t cur, const rope::Text& text, int64_t afterCur) {
  if ((prev == '_') != (cur == '_')) return true;
  if (unicode::IsLower(prev) && unicode::IsUpper(cur)) return true;
  // Ends a run of capitals before its last one when a small letter follows: in "XMLParser" the
  // pair L, P with 'a' next breaks at 3, yet X, M does not.
  return unicode::IsUpper(prev) && unicode::IsUpper(cur) && unicode::IsLower(text.RuneAt(afterCur).rune);
}

bool subwordBreakBack(char32_t left, char32_t right) {
  if ((left == '_') != (right == '_')) return true;
  return unicode::IsLower(left) && unicode::IsUpper(right);
}

int64_t wordRight(const rope::Text& text, int64_t off, std::string_view extra, bool subword) {
  const int64_t n = text.Len();
  off = std::clamp<int64_t>(off, 0, n);
  rope::RuneSize r = text.RuneAt(off);
  // A break directly at off is crossed alone. In "foo   \nbar" a call from 3 skips the spaces and
  // returns 6, and the next call, from 6, returns 7.
  if (off < n && r.rune == '\n') return off + 1;
  while (off < n && r.rune != '\n' && unicode::IsSpace(r.rune)) {
    off += r.size;
    r = text.RuneAt(off);
  }
  if (off >= n || r.rune == '\n') return off;
  const charClass c = classOf(r.rune, extra);
  char32_t prev = r.rune;
  int64_t p = off + r.size;
  while (p < n) {
    rope::RuneSize d = text.RuneAt(p);
    // c is never classSpace here, so a break normally ends the run by its class; the separate test
    // matters when extra lists the break as a word character.
    if (classOf(d.rune, extra) != c || d.rune == '\n' || apart(c, prev, d.rune) ||
        (subword && c == classWord && subwordBreak(prev, d.rune, text, p + d.size))) {
      return p;
    }
    prev = d.rune;
    p += d.size;
  }
  return p;
}

int64_t wordLeft(const rope::Text& text, int64_t off, std::string_view extra, bool subword) {
  off = std::clamp<int64_t>(off, 0, text.Len());
  rope::RuneSize r = text.RuneBefore(off);
  if (off > 0 && r.rune == '\n') return off - 1;
  while (off > 0 && r.rune != '\n' && unicode::IsSpace(r.rune)) {
    off -= r.size;
    r = text.RuneBefore(off);
  }
  if (off <= 0 || r.rune == '\n') return off;
  const charClass c = classOf(r.rune, extra);
  char32_t cur = r.rune;
  int64_t p = off - r.size;
  while (p > 0) {
    rope::RuneSize d = text.RuneBefore(p);
    // Both rules take their arguments in text order, so the code point further left goes first,
    // although the walk meets it second.
    if (classOf(d.rune, extra) != c || d.rune == '\n' || apart(c, d.rune, cur) ||
        (subword && c == classWord && subwordBreakBack(d.rune, cur))) {
      return p;
    }
    cur = d.rune;
    p -= d.size;
  }
  return p;
}

std::pair<int64_t, int64_t> wordAt(const rope::Text& text, int64_t off, std::string_view extra) {
  off = std::clamp<int64_t>(off, 0, text.Len());
  const int64_t line = text.LineOf(off);
  const int64_t ls = text.LineStart(line);
  const std::string t = text.Line(line);
  const auto len = int64_t(t.size());
  const int64_t i = std::min(off - ls, len);
  auto at = [&](int64_t p) { return utf8::DecodeRune(t, size_t(p)); };
  auto before = [&](int64_t p) { return utf8::DecodeLastRune(t, size_t(p)); };
  auto cls = [&](char32_t r) { return classOf(r, extra); };

  charClass c;
  if (i < len) {
    c = cls(at(i).rune);
    // Lets a caret right after a word win over the space or punctuation that follows: in "x.,y"
    // offset 1 gives [0, 1).
    if (c != classWord && i > 0 && cls(before(i).rune) == classWord) c = classWord;
  } else {
    if (i == 0) return {off, off};
    c = cls(before(i).rune);
  }
  int64_t p = i;
  while (p < len) {
    utf8::Decoded d = at(p);
    if (cls(d.rune) != c || (p > i && apart(c, before(p).rune, d.rune))) break;
    p += d.size;
  }
  int64_t q = i;
  while (q > 0) {
    utf8::Decoded b = before(q);
    // With nothing taken to the right (q == p), the code point before the caret starts the run
    // unconditionally; otherwise a stand-alone neighbour stays out.
    if (cls(b.rune) != c || (q < p && apart(c, b.rune, at(q).rune))) break;
    q -= b.size;
  }
  return {ls + q, ls + p};
}

std::vector<sel> mergeSels(std::vector<sel> list) {
  if (list.size() < 2) return list;
  const auto before = [](const sel& a, const sel& b) {
    return a.start() != b.start() ? a.start() < b.start() : a.end() < b.end();
  };
  // Most lists come sorted (every caret moved alike), and a sort would copy them all.
  if (!std::ranges::is_sorted(list, before)) std::ranges::stable_sort(list, before);
  // k indexes the last kept selection and stays below i, so ++k reaches i at most and no unread
  // entry is overwritten.
  size_t k = 0;
  for (size_t i = 1; i < list.size(); i++) {
    sel& kept = list[k];
    const sel& n = list[i];
    bool joins = n.start() < kept.end() || (n.start() == kept.end() && (kept.empty() || n.empty()));
    if (!joins) {
      list[++k] = n;
      continue;
    }
    // newer may be kept itself, so start, end and the direction are read before kept is changed.
    // Merging (2 to 6, id 1) with (10 to 4, id 5) gives anchor 10, head 2, id 5.
    const int64_t start = kept.start();
    const int64_t end = std::max(kept.end(), n.end());
    const sel& newer = n.id > kept.id ? n : kept;
    const bool backward = newer.anchor > newer.head;
    kept.id = newer.id;
    kept.anchor = backward ? end : start;
    kept.head = backward ? start : end;
    kept.goal = -1;
  }
  list.resize(k + 1);
  return list;
}

void collapse(sel& s, int64_t off) {
  s.anchor = s.head = off;
  s.goal = -1;
}

}  // namespace kestrava::editor
