#include "files/gb18030.h"

#include <unicode/ucnv.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/utf8.h"

namespace kestrava::files::gb18030 {

namespace {

using u8 = unsigned char;

// Four-byte codes: b1 b2 b3 b4 with b2, b4 in 30..39 and b3 in 81..FE. The BMP part
// starts at 81 30 81 30, the supplementary planes at 90 30 81 30 (U+10000 on, in order).
inline uint32_t fourIndex(u8 b1, u8 b2, u8 b3, u8 b4) {
  return ((uint32_t(b1) * 10 + (b2 - 0x30)) * 126 + (b3 - 0x81)) * 10 + (b4 - 0x30);
}
constexpr uint32_t bmpFourBase = (0x81u * 10 * 126) * 10;  // fourIndex(81, 30, 81, 30)
constexpr uint32_t suppFourBase = (0x90u * 10 * 126) * 10;
constexpr uint32_t bmpFourCount = 39420;  // up to 84 31 A4 39

struct tables {
  uint16_t two[126][191] = {};       // lead 81..FE, trail 40..FE; 0: none
  uint16_t four[bmpFourCount] = {};  // BMP four-byte codes; 0: none
  uint32_t enc[0x10000] = {};        // code point -> two bytes (< 10000 hex) or four
};

// Every BMP code point from 80 hex on, encoded by ICU in one pass; the offsets say
// which bytes belong to which code point.
std::unique_ptr<tables> build() {
  auto t = std::make_unique<tables>();
  std::vector<UChar> units;
  for (uint32_t c = 0x80; c <= 0xFFFF; c++)
    if (c < 0xD800 || c > 0xDFFF) units.push_back(UChar(c));
  UErrorCode err = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open("GB18030", &err);
  if (U_FAILURE(err)) return t;
  ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &err);
  std::vector<char> bytes(units.size() * 4);
  std::vector<int32_t> offsets(bytes.size());
  char* out = bytes.data();
  const UChar* in = units.data();
  ucnv_fromUnicode(cnv, &out, bytes.data() + bytes.size(), &in, units.data() + units.size(), offsets.data(),
                   true, &err);
  ucnv_close(cnv);
  size_t n = size_t(out - bytes.data());
  for (size_t i = 0; i < n;) {
    size_t j = i;
    while (j < n && offsets[j] == offsets[i]) j++;
    uint32_t c = units[size_t(offsets[i])];
    const u8* b = reinterpret_cast<const u8*>(bytes.data() + i);
    if (j - i == 2) {
      t->enc[c] = uint32_t(b[0]) << 8 | b[1];
      t->two[b[0] - 0x81][b[1] - 0x40] = uint16_t(c);
    } else if (j - i == 4) {
      t->enc[c] = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
      uint32_t k = fourIndex(b[0], b[1], b[2], b[3]) - bmpFourBase;
      if (k < bmpFourCount) t->four[k] = uint16_t(c);
    }
    i = j;
  }
  return t;
}

const tables& get() {
  static const std::unique_ptr<tables> t = build();
  return *t;
}

inline char* putUTF8(char* p, uint32_t c) {
  if (c < 0x80) {
    *p++ = char(c);
  } else if (c < 0x800) {
    *p++ = char(0xC0 | c >> 6);
    *p++ = char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *p++ = char(0xE0 | c >> 12);
    *p++ = char(0x80 | (c >> 6 & 0x3F));
    *p++ = char(0x80 | (c & 0x3F));
  } else {
    *p++ = char(0xF0 | c >> 18);
    *p++ = char(0x80 | (c >> 12 & 0x3F));
    *p++ = char(0x80 | (c >> 6 & 0x3F));
    *p++ = char(0x80 | (c & 0x3F));
  }
  return p;
}

// The code point of the sequence at p[0..n), with its length; 0 length when there is none.
inline uint32_t decodeOne(const tables& t, const u8* p, size_t n, size_t& len) {
  len = 0;
  u8 b = p[0];
  if (b < 0x80) {
    len = 1;
    return b;
  }
  if (b == 0x80 || b == 0xFF || n < 2) return 0;
  u8 b2 = p[1];
  if (b2 >= 0x40 && b2 != 0x7F && b2 != 0xFF) {
    uint32_t c = t.two[b - 0x81][b2 - 0x40];
    if (c) len = 2;
    return c;
  }
  if (b2 < 0x30 || b2 > 0x39 || n < 4) return 0;
  u8 b3 = p[2], b4 = p[3];
  if (b3 < 0x81 || b3 == 0xFF || b4 < 0x30 || b4 > 0x39) return 0;
  uint32_t k = fourIndex(b, b2, b3, b4);
  if (k - bmpFourBase < bmpFourCount) {
    uint32_t c = t.four[k - bmpFourBase];
    if (c) len = 4;
    return c;
  }
  if (k >= suppFourBase && k - suppFourBase <= 0xFFFFF) {
    len = 4;
    return 0x10000 + (k - suppFourBase);
  }
  return 0;
}

inline char* putGB(const tables& t, char* p, uint32_t c) {
  if (c < 0x80) {
    *p++ = char(c);
    return p;
  }
  uint32_t v;
  if (c < 0x10000) {
    v = t.enc[c];
    if (v < 0x10000) {
      *p++ = char(v >> 8);
      *p++ = char(v);
      return p;
    }
  } else {
    uint32_t k = c - 0x10000;
    v = uint32_t(0x90 + k / 12600) << 24 | uint32_t(0x30 + k / 1260 % 10) << 16 |
        uint32_t(0x81 + k / 10 % 126) << 8 | (0x30 + k % 10);
  }
  *p++ = char(v >> 24);
  *p++ = char(v >> 16);
  *p++ = char(v >> 8);
  *p++ = char(v);
  return p;
}

// Grows s for a pass that writes at most `most` bytes, runs it, and keeps what it wrote.
// (libstdc++ 12 passes the capacity to the callback, so the bound is kept here.)
template <typename F>
void appendWith(std::string& s, size_t most, F write) {
  size_t at = s.size();
  s.resize_and_overwrite(at + most, [&](char* buf, size_t) { return size_t(write(buf + at) - buf); });
}

}  // namespace

bool decode(std::string_view src, std::string& out) {
  const tables& t = get();
  bool ok = true;
  // One byte gives at most one, two at most three, four at most four.
  appendWith(out, src.size() + src.size() / 2 + 4, [&](char* p) {
    const u8* s = reinterpret_cast<const u8*>(src.data());
    size_t n = src.size(), i = 0;
    while (i < n) {
      if (s[i] < 0x80) {
        *p++ = char(s[i++]);
        continue;
      }
      size_t len;
      uint32_t c = decodeOne(t, s + i, n - i, len);
      if (len == 0) {
        ok = false;
        break;
      }
      p = putUTF8(p, c);
      i += len;
    }
    return p;
  });
  return ok;
}

void encode(std::string_view src, std::string& out) {
  const tables& t = get();
  // A byte that is not UTF-8 becomes four; otherwise no character more than doubles.
  appendWith(out, 4 * src.size() + 4, [&](char* p) {
    for (size_t i = 0; i < src.size();) {
      auto b = static_cast<u8>(src[i]);
      if (b < 0x80) {
        *p++ = char(b);
        i++;
        continue;
      }
      auto d = utf8::DecodeRune(src, i);
      p = putGB(t, p, d.rune);
      i += size_t(d.size);
    }
    return p;
  });
}

}  // namespace kestrava::files::gb18030
