/*
 * Converts between UTF-8, single code points and UTF-16, and accepts malformed input. DecodeRune
 * holds the validity rules, and the forward loops advance by the size it returns, so a bad byte
 * moves them on by exactly one. Their conditions keep the position inside the text, which rules
 * out size 0 and with it an endless loop. In the other direction AppendRune does the encoding for
 * both EncodeRune and FromUTF16. IsASCII tests raw words without decoding.
 */
#include "base/utf8.h"

#include <cstring>

namespace kestrava::utf8 {

namespace {
// Size 1 is what marks an error: a real U+FFFD in the text decodes to the same rune with size 3.
constexpr Decoded invalid{RuneError, 1};
}

Decoded DecodeRune(std::string_view s, size_t pos) {
  if (pos >= s.size()) return {RuneError, 0};
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  size_t n = s.size() - pos;
  unsigned char b0 = p[0];
  if (b0 < 0x80) return {b0, 1};
  if (b0 < 0xC2) return invalid;  // continuation byte or overlong two-byte lead
  if (b0 < 0xE0) {
    if (n < 2 || !IsContinuation(p[1])) return invalid;
    // For C3 A9 this is 0x03 << 6 | 0x29, which is 0xE9.
    return {char32_t(b0 & 0x1F) << 6 | (p[1] & 0x3F), 2};
  }
  if (b0 < 0xF0) {
    // The second byte's range excludes overlong forms (E0) and surrogates (ED).
    unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
    if (n < 3 || p[1] < lo || p[1] > hi || !IsContinuation(p[2])) return invalid;
    return {char32_t(b0 & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F), 3};
  }
  if (b0 < 0xF5) {
    // After F0, a second byte below 0x90 would be an overlong form of a value under 0x10000. After
    // F4, one above 0x8F would pass U+10FFFF: F4 90 80 80 would give 0x110000.
    unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (n < 4 || p[1] < lo || p[1] > hi || !IsContinuation(p[2]) || !IsContinuation(p[3])) return invalid;
    return {
        char32_t(b0 & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F),
        4};
  }
  return invalid;
}

Decoded DecodeLastRune(std::string_view s) { return DecodeLastRune(s, s.size()); }

Decoded DecodeLastRune(std::string_view s, size_t end) {
  if (end == 0 || end > s.size()) return {RuneError, 0};
  auto last = static_cast<unsigned char>(s[end - 1]);
  if (last < 0x80) return {last, 1};
  // Walk back over at most three continuation bytes to a lead byte, then check that
  // the sequence decoded from there ends exactly at `end`.
  size_t lim = end >= 4 ? end - 4 : 0;
  size_t start = end - 1;
  while (start > lim && IsContinuation(static_cast<unsigned char>(s[start]))) --start;
  // Cutting the text at end makes a sequence that end splits count as truncated.
  Decoded d = DecodeRune(s.substr(0, end), start);
  // For E4 B8 the walk stops at E4, which decodes as one bad byte; 0 + 1 is not 2, so the last
  // byte is reported alone.
  if (start + d.size != end) return invalid;
  return d;
}

int RuneLen(char32_t r) {
  if (r < 0x80) return 1;
  if (r < 0x800) return 2;
  // AppendRune writes these as U+FFFD, so the length must be that of its three bytes.
  if ((r >= 0xD800 && r <= 0xDFFF) || r > MaxRune) return 3;
  if (r < 0x10000) return 3;
  return 4;
}

void AppendRune(std::string& out, char32_t r) {
  // Replaced before the branches, so that they see only values that can be encoded.
  if ((r >= 0xD800 && r <= 0xDFFF) || r > MaxRune) r = RuneError;
  if (r < 0x80) {
    out.push_back(char(r));
  } else if (r < 0x800) {
    out.push_back(char(0xC0 | (r >> 6)));
    out.push_back(char(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(char(0xE0 | (r >> 12)));
    out.push_back(char(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(char(0x80 | (r & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (r >> 18)));
    out.push_back(char(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(char(0x80 | (r & 0x3F)));
  }
}

std::string EncodeRune(char32_t r) {
  std::string s;
  AppendRune(s, r);
  return s;
}

bool IsASCII(std::string_view s) {
  size_t i = 0;
  uint64_t high = 0;
  for (; i + 32 <= s.size(); i += 32) {
    uint64_t x[4];
    std::memcpy(x, s.data() + i, 32);
    high |= x[0] | x[1] | x[2] | x[3];
  }
  // A tail byte lands in the lowest byte of the word, where the mask's last 0x80 tests it.
  for (; i < s.size(); ++i) high |= uint8_t(s[i]);
  return (high & 0x8080808080808080ull) == 0;
}

bool Valid(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    // Eight ASCII bytes at a time: most text is mostly ASCII.
    uint64_t w;
    if (i + 8 <= s.size() && (std::memcpy(&w, s.data() + i, 8), (w & 0x8080808080808080ull) == 0)) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    Decoded d = DecodeRune(s, i);
    if (d.rune == RuneError && d.size == 1) return false;
    i += d.size;
  }
  return true;
}

int64_t RuneCount(std::string_view s) {
  int64_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    i += static_cast<unsigned char>(s[i]) < 0x80 ? 1 : DecodeRune(s, i).size;
  }
  return n;
}

int64_t UTF16Length(std::string_view s) {
  int64_t n = 0;
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i, ++n;
      continue;
    }
    Decoded d = DecodeRune(s, i);
    n += UTF16Len(d.rune);
    i += d.size;
  }
  return n;
}

std::u16string ToUTF16(std::string_view s) {
  std::u16string out;
  // This is enough for any input, since no sequence yields more units than it has bytes.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    Decoded d = DecodeRune(s, i);
    i += d.size;
    if (d.rune > 0xFFFF) {
      char32_t v = d.rune - 0x10000;
      // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
      // 0x200, give DE00.
      out.push_back(char16_t(0xD800 + (v >> 10)));
      out.push_back(char16_t(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(char16_t(d.rune));
    }
  }
  return out;
}

std::string FromUTF16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      // Skips the low half just used, which would otherwise be read again as a lone surrogate.
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = RuneError;
    }
    AppendRune(out, u);
  }
  return out;
}

}  // namespace kestrava::utf8
