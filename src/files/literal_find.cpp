/*
 * Searches a text for a fixed run of bytes, optionally ignoring ASCII case and asking for word
 * boundaries. The literal and its flags are set once in make; next then loops over the starts that
 * candidate confirms through equalAt, dropping those boundedAt refuses. Searches change no state,
 * so a caller resumes by passing the previous match's end as from.
 */
#include "files/literal_find.h"

#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kestrava::files {

namespace {

bool wordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

std::optional<literalFind> literalFind::make(std::string_view find, bool matchCase, bool wholeWord) {
  if (find.empty() || find.find('\n') != std::string_view::npos) return std::nullopt;
  literalFind f;
  f.fold_ = !matchCase;
  // If either end is not a word byte the request is dropped, so "foo(" also matches inside
  // "xfoo(".
  f.words_ = wholeWord && wordByte(find.front()) && wordByte(find.back());
  for (char c : find) {
    if (f.fold_) {
      char l = lower(c);
      if ((unsigned char)c >= 0x80 || l == 'k' || l == 's') return std::nullopt;
      c = l;
    }
    f.lit_.push_back(c);
  }
  return f;
}

// Reads lit_.size() bytes with no bounds check; candidate passes only starts where the literal
// fits.
bool literalFind::equalAt(const char* t) const {
  if (!fold_) return memcmp(t, lit_.data(), lit_.size()) == 0;
  for (size_t j = 0; j < lit_.size(); ++j)
    if (lower(t[j]) != lit_[j]) return false;
  return true;
}

int64_t literalFind::candidate(std::string_view text, int64_t from) const {
  const size_t n = lit_.size(), size = text.size();
  const char* t = text.data();
  size_t i = size_t(from);
#ifdef __SSE2__
  // Sixteen window starts at a time: those whose first and last bytes both fit are checked
  // whole. Ignoring case, a letter's case bit is set on both sides before comparing.
  auto caseBit = [&](char c) { return char(fold_ && c >= 'a' && c <= 'z' ? 0x20 : 0); };
  const __m128i first = _mm_set1_epi8(lit_[0]), last = _mm_set1_epi8(lit_[n - 1]);
  const __m128i firstBit = _mm_set1_epi8(caseBit(lit_[0])), lastBit = _mm_set1_epi8(caseBit(lit_[n - 1]));
  // The second load ends at byte i + n + 14. With n = 3 and size = 20, one block covers starts 0
  // to 15 and the tail loop tries 16 and 17.
  for (; i + n - 1 + 16 <= size; i += 16) {
    __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)), firstBit);
    __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + n - 1)), lastBit);
    unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    // Lowest bit first keeps the result leftmost: mask 0b10100 tries offset 2, then 4.
    for (; mask; mask &= mask - 1) {
      size_t at = i + size_t(__builtin_ctz(mask));
      if (equalAt(t + at)) return int64_t(at);
    }
  }
#endif
  for (; i + n <= size; ++i)
    if (equalAt(t + i)) return int64_t(i);
  return -1;
}

bool literalFind::boundedAt(std::string_view text, int64_t start) const {
  const size_t end = size_t(start) + lit_.size();
  return (start == 0 || !wordByte(text[size_t(start) - 1])) && (end == text.size() || !wordByte(text[end]));
}

std::optional<literalFind::span> literalFind::next(std::string_view text, int64_t from) const {
  while (from >= 0 && size_t(from) + lit_.size() <= text.size()) {
    int64_t at = candidate(text, from);
    if (at < 0) return std::nullopt;
    if (!words_ || boundedAt(text, at)) return span{at, at + int64_t(lit_.size())};
    // Advances one byte, since a refused match may overlap a good one: "a a" in "xa a a" is
    // refused at 1 and accepted at 3.
    from = at + 1;
  }
  return std::nullopt;
}

}  // namespace kestrava::files
