#include "rope/scan.h"

#include "rope/scan_avx2.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrava::rope::scan {

namespace {

using u8 = unsigned char;

inline const u8* bytes(const char* p) { return reinterpret_cast<const u8*>(p); }

// The accepted range of a sequence's second byte, which rules out overlong forms,
// surrogates and values above U+10FFFF.
inline void secondRange(u8 b0, u8& lo, u8& hi) {
  lo = 0x80;
  hi = 0xBF;
  if (b0 == 0xE0)
    lo = 0xA0;
  else if (b0 == 0xED)
    hi = 0x9F;
  else if (b0 == 0xF0)
    lo = 0x90;
  else if (b0 == 0xF4)
    hi = 0x8F;
}

// Declared length of a lead byte, 0 for a byte that leads nothing.
inline int leadLen(u8 b0) {
  if (b0 < 0x80) return 1;
  if (b0 < 0xC2) return 0;
  if (b0 < 0xE0) return 2;
  if (b0 < 0xF0) return 3;
  if (b0 < 0xF5) return 4;
  return 0;
}

#if defined(__SSE2__)
// Byte predicates as vector compares (0xFF where true) and as scalar tests.
struct EqPred {
  u8 c;
  __m128i v(__m128i x) const { return _mm_cmpeq_epi8(x, _mm_set1_epi8(char(c))); }
  bool s(u8 b) const { return b == c; }
};
struct LeadPred {  // not a continuation byte
  __m128i v(__m128i x) const { return _mm_cmpgt_epi8(x, _mm_set1_epi8(-65)); }
  bool s(u8 b) const { return !IsCont(b); }
};

inline __m128i load(const u8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline int64_t hsum(__m128i acc) {
  __m128i s = _mm_sad_epu8(acc, _mm_setzero_si128());
  return _mm_cvtsi128_si64(s) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s));
}

template <typename P>
int64_t countIf(const u8* p, size_t n, P pred) {
  int64_t total = 0;
  size_t i = 0;
  while (n - i >= 16) {
    // Byte lanes count up to 255 before they must be folded into the total.
    size_t chunks = (n - i) / 16;
    if (chunks > 255) chunks = 255;
    __m128i acc = _mm_setzero_si128();
    for (size_t c = 0; c < chunks; c++, i += 16) acc = _mm_sub_epi8(acc, pred.v(load(p + i)));
    total += hsum(acc);
  }
  for (; i < n; i++) total += pred.s(p[i]);
  return total;
}

// Count in one 64-byte block.
template <typename P>
inline int64_t count64(const u8* p, P pred) {
  __m128i acc = _mm_sub_epi8(_mm_setzero_si128(), pred.v(load(p)));
  acc = _mm_sub_epi8(acc, pred.v(load(p + 16)));
  acc = _mm_sub_epi8(acc, pred.v(load(p + 32)));
  acc = _mm_sub_epi8(acc, pred.v(load(p + 48)));
  return hsum(acc);
}

template <typename P>
size_t nthIf(const u8* p, size_t n, P pred, int64_t k) {
  size_t i = 0;
  while (n - i >= 64) {
    int64_t c = count64(p + i, pred);
    if (c > k) break;
    k -= c;
    i += 64;
  }
  for (; i < n; i++)
    if (pred.s(p[i]) && k-- == 0) return i;
  return n;
}

template <typename P>
size_t nthIfBack(const u8* p, size_t n, P pred, int64_t k) {
  size_t i = n;
  while (i >= 64) {
    int64_t c = count64(p + i - 64, pred);
    if (c > k) break;
    k -= c;
    i -= 64;
  }
  while (i-- > 0)
    if (pred.s(p[i]) && k-- == 0) return i;
  return n;
}

size_t firstNonASCII(const u8* p, size_t n) {
  size_t i = 0;
  for (; n - i >= 16; i += 16) {
    int m = _mm_movemask_epi8(load(p + i));
    if (m) return i + size_t(__builtin_ctz(unsigned(m)));
  }
  for (; i < n; i++)
    if (p[i] >= 0x80) return i;
  return n;
}

// Line breaks, sequence leads and four-byte leads of valid text in one pass.
struct Tally {
  int64_t lines = 0, leads = 0, quads = 0;
};
Tally tallyValid(const u8* p, size_t n) {
  Tally t;
  size_t i = 0;
  const __m128i nl = _mm_set1_epi8('\n'), cont = _mm_set1_epi8(-65), f0 = _mm_set1_epi8(char(0xF0));
  while (n - i >= 16) {
    size_t chunks = (n - i) / 16;
    if (chunks > 255) chunks = 255;
    __m128i a = _mm_setzero_si128(), b = a, c = a;
    for (size_t k = 0; k < chunks; k++, i += 16) {
      __m128i x = load(p + i);
      a = _mm_sub_epi8(a, _mm_cmpeq_epi8(x, nl));
      b = _mm_sub_epi8(b, _mm_cmpgt_epi8(x, cont));
      c = _mm_sub_epi8(c, _mm_cmpeq_epi8(_mm_max_epu8(x, f0), x));
    }
    t.lines += hsum(a);
    t.leads += hsum(b);
    t.quads += hsum(c);
  }
  for (; i < n; i++) {
    t.lines += p[i] == '\n';
    t.leads += !IsCont(p[i]);
    t.quads += p[i] >= 0xF0;
  }
  return t;
}
// Code points and UTF-16 units that start in one 64-byte block of valid text.
struct BlockUnits {
  int64_t leads, units;
};
inline BlockUnits units64(const u8* p) {
  const __m128i cont = _mm_set1_epi8(-65), f0 = _mm_set1_epi8(char(0xF0));
  __m128i a = _mm_setzero_si128(), b = a;
  for (int k = 0; k < 64; k += 16) {
    __m128i x = load(p + k);
    a = _mm_sub_epi8(a, _mm_cmpgt_epi8(x, cont));
    b = _mm_sub_epi8(b, _mm_cmpeq_epi8(_mm_max_epu8(x, f0), x));
  }
  int64_t leads = hsum(a);
  return {leads, leads + hsum(b)};
}
#else
struct Tally {
  int64_t lines = 0, leads = 0, quads = 0;
};
Tally tallyValid(const u8* p, size_t n) {
  Tally t;
  for (size_t i = 0; i < n; i++) {
    t.lines += p[i] == '\n';
    t.leads += !IsCont(p[i]);
    t.quads += p[i] >= 0xF0;
  }
  return t;
}
size_t firstNonASCII(const u8* p, size_t n) {
  size_t i = 0;
  while (i < n && p[i] < 0x80) i++;
  return i;
}
#endif

}  // namespace

int SeqLen(const u8* p, size_t n) {
  u8 b0 = p[0];
  if (b0 < 0x80) return 1;
  int len = leadLen(b0);
  if (len == 0 || size_t(len) > n) return 0;
  u8 lo, hi;
  secondRange(b0, lo, hi);
  if (p[1] < lo || p[1] > hi) return 0;
  for (int k = 2; k < len; k++)
    if (!IsCont(p[k])) return 0;
  return len;
}

bool EndsOpen(const char* s, size_t n) {
  const u8* p = bytes(s);
  size_t lim = n > 3 ? n - 3 : 0;
  for (size_t q = n; q-- > lim;) {
    if (IsCont(p[q])) continue;
    int len = leadLen(p[q]);
    if (len < 2 || q + size_t(len) <= n) return false;
    // The bytes present must be a valid start of that sequence.
    if (q + 1 < n) {
      u8 lo, hi;
      secondRange(p[q], lo, hi);
      if (p[q + 1] < lo || p[q + 1] > hi) return false;
    }
    return true;  // the bytes after the second were checked to be continuations
  }
  return false;
}

int64_t CountByte(const char* p, size_t n, char c) {
#if defined(__SSE2__)
  return countIf(bytes(p), n, EqPred{u8(c)});
#else
  int64_t k = 0;
  for (size_t i = 0; i < n; i++) k += p[i] == c;
  return k;
#endif
}

size_t NthByte(const char* p, size_t n, char c, int64_t k) {
#if defined(__SSE2__)
  return nthIf(bytes(p), n, EqPred{u8(c)}, k);
#else
  for (size_t i = 0; i < n; i++)
    if (p[i] == c && k-- == 0) return i;
  return n;
#endif
}

size_t NthByteBack(const char* p, size_t n, char c, int64_t k) {
#if defined(__SSE2__)
  return nthIfBack(bytes(p), n, EqPred{u8(c)}, k);
#else
  for (size_t i = n; i-- > 0;)
    if (p[i] == c && k-- == 0) return i;
  return n;
#endif
}

size_t NthRuneValid(const char* p, size_t n, int64_t k) {
#if defined(__SSE2__)
  return nthIf(bytes(p), n, LeadPred{}, k);
#else
  for (size_t i = 0; i < n; i++)
    if (!IsCont(u8(p[i])) && k-- == 0) return i;
  return n;
#endif
}

namespace {

#if defined(__SSE2__)
// True when p[i..n) is valid UTF-8, given that p[i - 1] (if any) ends a code point.
// Sixteen bytes at a time: every continuation byte must sit exactly where a lead
// byte before it requires one, and the leads with a narrower second-byte range
// (E0, ED, F0, F4) must be followed by a byte in it.
bool validFrom(const u8* p, size_t i, size_t n) {
  uint32_t need = 0, e0 = 0, ed = 0, f0 = 0, f4 = 0;  // carried into the next chunk
  alignas(16) u8 pad[16];
  for (; i < n; i += 16) {
    __m128i x;
    if (n - i >= 16) {
      x = load(p + i);
    } else {
      std::memset(pad, 0, sizeof pad);  // ASCII padding: a pending lead fails on it
      std::memcpy(pad, p + i, n - i);
      x = _mm_load_si128(reinterpret_cast<const __m128i*>(pad));
    }
    uint32_t hi = uint32_t(_mm_movemask_epi8(x));
    if (hi == 0 && need == 0) continue;
    auto ge = [&](int v) {
      return uint32_t(_mm_movemask_epi8(_mm_cmpgt_epi8(x, _mm_set1_epi8(char(v - 1)))));
    };
    auto eq = [&](int v) { return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(char(v))))); };
    // Signed compares: 0x80..0xBF are -128..-65, 0xC0 and up are -64..-1.
    uint32_t geC0 = ge(-64), geC2 = ge(-62), geE0 = ge(-32), geF0 = ge(-16), geF5 = ge(-11);
    uint32_t cont = hi & ~geC0;
    if (hi & ((geC0 & ~geC2) | geF5)) return false;  // C0, C1, F5..FF lead nothing
    uint32_t lead2 = hi & geC0 & ~geE0, lead3 = hi & geE0 & ~geF0, lead4 = hi & geF0;
    uint32_t req = need | lead2 << 1 | lead3 << 1 | lead3 << 2 | lead4 << 1 | lead4 << 2 | lead4 << 3;
    if ((req & 0xFFFF) != cont) return false;
    need = req >> 16;
    uint32_t low9F = cont & ~ge(-96), low8F = cont & ~ge(-112);  // 80..9F and 80..8F
    uint32_t nE0 = eq(0xE0) << 1 | e0, nED = eq(0xED) << 1 | ed, nF0 = eq(0xF0) << 1 | f0,
             nF4 = eq(0xF4) << 1 | f4;
    if (((nE0 & low9F) | (nED & cont & ~low9F) | (nF0 & low8F) | (nF4 & cont & ~low8F)) & 0xFFFF)
      return false;
    e0 = nE0 >> 16;
    ed = nED >> 16;
    f0 = nF0 >> 16;
    f4 = nF4 >> 16;
  }
  return need == 0;
}
#else
bool validFrom(const u8* p, size_t i, size_t n) {
  while (i < n) {
    int len = SeqLen(p + i, n - i);
    if (len == 0) return false;
    i += size_t(len);
  }
  return true;
}
#endif

}  // namespace

namespace {

// Counts a piece known to hold an invalid sequence, decoding from byte i on (the
// bytes before it are ASCII).
Info countInvalid(const u8* p, size_t n, size_t i) {
  Info r;
  r.valid = false;
  r.sum.Bytes = int64_t(n);
  r.sum.Lines = CountByte(reinterpret_cast<const char*>(p), n, '\n');
  int64_t runes = int64_t(i), quads = 0;
  while (i < n) {
    int len = p[i] < 0x80 ? 1 : SeqLen(p + i, n - i);
    if (len == 0) len = 1;
    quads += len == 4;
    runes++;
    i += size_t(len);
  }
  r.sum.Runes = runes;
  r.sum.Units = runes + quads;
  return r;
}

}  // namespace

// Below this size the vector setup costs more than it saves (an edit's few bytes).
constexpr size_t WideScan = 64;

Info CopyCount(char* dst, const char* src, size_t n) {
  if (n >= WideScan && HasAVX2()) {
    Info r;
    if (CopyCountValidAVX2(dst, src, n, r.sum)) return r;
    return countInvalid(bytes(dst), n, 0);
  }
#if defined(__SSE2__)
  const u8* p = bytes(src);
  size_t i = 0;
  int64_t lines = 0;
  const __m128i nl = _mm_set1_epi8('\n');
  bool ascii = true;
  while (ascii && n - i >= 16) {
    size_t chunks = std::min<size_t>((n - i) / 16, 255);
    __m128i acc = _mm_setzero_si128(), high = acc;
    for (size_t c = 0; c < chunks; c++, i += 16) {
      __m128i x = load(p + i);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), x);
      high = _mm_or_si128(high, x);
      acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(x, nl));
    }
    lines += hsum(acc);
    ascii = _mm_movemask_epi8(high) == 0;
  }
  if (ascii) {
    for (; i < n; i++) {
      dst[i] = src[i];
      ascii = ascii && p[i] < 0x80;
      lines += p[i] == '\n';
    }
    if (ascii) return {{int64_t(n), int64_t(n), int64_t(n), lines}, true};
  }
  std::memcpy(dst + i, src + i, n - i);
#else
  std::memcpy(dst, src, n);
#endif
  return Full(dst, n);
}

Info Full(const char* s, size_t n) {
  const u8* p = bytes(s);
  Info r;
  if (n >= WideScan && HasAVX2()) {
    if (CountValidAVX2(s, n, r.sum)) return r;
    return countInvalid(p, n, 0);
  }
  r.sum.Bytes = int64_t(n);
  size_t i = firstNonASCII(p, n);
  if (i == n) {
    r.sum.Runes = r.sum.Units = int64_t(n);
    r.sum.Lines = CountByte(s, n, '\n');
    return r;
  }
  if (validFrom(p, i, n)) {
    Tally t = tallyValid(p, n);
    r.sum.Runes = t.leads;
    r.sum.Units = t.leads + t.quads;
    r.sum.Lines = t.lines;
    return r;
  }
  return countInvalid(p, n, i);
}

Info OfValidCut(const char* s, size_t n) {
  const u8* p = bytes(s);
  size_t head = 0;
  while (head < n && head < 3 && IsCont(p[head])) head++;
  size_t tail = 0;
  if (n > head && EndsOpen(s + head, n - head)) {
    size_t q = n;
    while (IsCont(p[q - 1])) q--;
    tail = n - (q - 1);
  }
  Tally t = tallyValid(p + head, n - head - tail);
  Info r;
  int64_t broken = int64_t(head + tail);
  r.valid = broken == 0;
  r.sum.Bytes = int64_t(n);
  r.sum.Runes = t.leads + broken;
  r.sum.Units = r.sum.Runes + t.quads;
  r.sum.Lines = t.lines;
  return r;
}

UnitPos OfUnitValid(const char* s, size_t n, int64_t u) {
  const u8* p = bytes(s);
  UnitPos r{0, 0};
  size_t i = 0;
#if defined(__SSE2__)
  // Skip whole blocks whose code points all fit; units are counted at lead bytes.
  while (n - i >= 64) {
    BlockUnits b = units64(p + i);
    if (b.units > u) break;
    u -= b.units;
    r.runes += b.leads;
    i += 64;
  }
#endif
  for (; i < n; i++) {
    if (IsCont(p[i])) continue;
    int w = p[i] >= 0xF0 ? 2 : 1;
    if (w > u) return {i, r.runes};
    u -= w;
    r.runes++;
  }
  return {n, r.runes};
}

UnitPos OfUnitValidBack(const char* s, size_t n, int64_t u, const Summary& sum) {
  const u8* p = bytes(s);
  int64_t want = sum.Units - u;  // units from the answer's code point to the end
  if (want <= 0) return {n, sum.Runes};
  int64_t acc = 0, after = 0, candAfter = 0;
  size_t i = n, cand = n;
#if defined(__SSE2__)
  // A block whose code points all start fewer than `want` units before the end holds
  // only candidates; the earliest one is its first lead byte.
  while (i >= 64) {
    BlockUnits b = units64(p + i - 64);
    if (acc + b.units >= want) break;
    acc += b.units;
    after += b.leads;
    i -= 64;
    cand = i;
    while (IsCont(p[cand])) cand++;
    candAfter = after;
  }
#endif
  while (i-- > 0) {
    if (IsCont(p[i])) continue;
    if (acc >= want) break;
    acc += p[i] >= 0xF0 ? 2 : 1;
    cand = i;
    candAfter = ++after;
  }
  return {cand, sum.Runes - candAfter};
}

size_t NthRuneValidBack(const char* p, size_t n, int64_t k) {
#if defined(__SSE2__)
  return nthIfBack(bytes(p), n, LeadPred{}, k);
#else
  for (size_t i = n; i-- > 0;)
    if (!IsCont(u8(p[i])) && k-- == 0) return i;
  return n;
#endif
}

UnitPos OfUnitAny(const char* s, size_t n, int64_t u) {
  const u8* p = bytes(s);
  size_t i = 0;
  int64_t runes = 0;
  while (i < n) {
    int len = SeqLen(p + i, n - i);
    if (len == 0) len = 1;
    int w = len == 4 ? 2 : 1;
    if (w > u) return {i, runes};
    u -= w;
    runes++;
    i += size_t(len);
  }
  return {n, runes};
}

}  // namespace kestrava::rope::scan
