// Validation and counting of leaf bytes 32 at a time, for processors with AVX2,
// chosen at run time. Validation is the lookup method of Keiser and Lemire: three
// table lookups on the nibbles of each byte and the one before it classify every
// error of a two-byte window, and a shifted compare checks third and fourth bytes.
#include "rope/scan_avx2.h"

#include <cstdlib>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <cstring>

namespace kestrava::rope::scan {

namespace {

#define AVX2 __attribute__((target("avx2")))

// Error bits of a two-byte window (first byte's high nibble, low nibble, second
// byte's high nibble): a window is wrong when all three lookups share a bit.
constexpr uint8_t TooShort = 1 << 0, TooLong = 1 << 1, Overlong3 = 1 << 2, TooLarge = 1 << 3,
                  Surrogate = 1 << 4, Overlong2 = 1 << 5, TooLarge1000 = 1 << 6, Overlong4 = 1 << 6,
                  TwoConts = 1 << 7;
constexpr uint8_t Carry = TooShort | TooLong | TwoConts;

AVX2 inline __m256i table(const uint8_t (&t)[16]) {
  __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
  return _mm256_broadcastsi128_si256(x);
}
constexpr uint8_t Byte1High[16] = {TooLong,
                                   TooLong,
                                   TooLong,
                                   TooLong,
                                   TooLong,
                                   TooLong,
                                   TooLong,
                                   TooLong,
                                   TwoConts,
                                   TwoConts,
                                   TwoConts,
                                   TwoConts,
                                   TooShort | Overlong2,
                                   TooShort,
                                   TooShort | Overlong3 | Surrogate,
                                   TooShort | TooLarge | TooLarge1000 | Overlong4};
constexpr uint8_t Byte1Low[16] = {Carry | Overlong3 | Overlong2 | Overlong4,
                                  Carry | Overlong2,
                                  Carry,
                                  Carry,
                                  Carry | TooLarge,
                                  Carry | TooLarge | TooLarge1000,
                                  Carry | TooLarge | TooLarge1000,
                                  Carry | TooLarge | TooLarge1000,
                                  Carry | TooLarge | TooLarge1000,
                                  Carry | TooLarge | TooLarge1000,
                                  Carry | TooLarge | TooLarge1000,
                                  Carry | TooLarge | TooLarge1000,
                                  Carry | TooLarge | TooLarge1000,
                                  Carry | TooLarge | TooLarge1000 | Surrogate,
                                  Carry | TooLarge | TooLarge1000,
                                  Carry | TooLarge | TooLarge1000};
constexpr uint8_t Byte2High[16] = {TooShort,
                                   TooShort,
                                   TooShort,
                                   TooShort,
                                   TooShort,
                                   TooShort,
                                   TooShort,
                                   TooShort,
                                   TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge1000 | Overlong4,
                                   TooLong | Overlong2 | TwoConts | Overlong3 | TooLarge,
                                   TooLong | Overlong2 | TwoConts | Surrogate | TooLarge,
                                   TooLong | Overlong2 | TwoConts | Surrogate | TooLarge,
                                   TooShort,
                                   TooShort,
                                   TooShort,
                                   TooShort};

struct Checker {
  __m256i t1h, t1l, t2h, nib, err, prev, incomplete;
  AVX2 Checker()
      : t1h(table(Byte1High)),
        t1l(table(Byte1Low)),
        t2h(table(Byte2High)),
        nib(_mm256_set1_epi8(0x0F)),
        err(_mm256_setzero_si256()),
        prev(_mm256_setzero_si256()),
        incomplete(_mm256_setzero_si256()) {}

  // The bytes before x's, shifted in from the previous block.
  template <int N>
  AVX2 static __m256i before(__m256i x, __m256i prev) {
    return _mm256_alignr_epi8(x, _mm256_permute2x128_si256(prev, x, 0x21), 16 - N);
  }
  // x is all ASCII.
  AVX2 void addASCII(__m256i x) {
    err = _mm256_or_si256(err, incomplete);  // a sequence left open before ASCII
    incomplete = _mm256_setzero_si256();
    prev = x;
  }
  AVX2 void add(__m256i x) {
    {
      __m256i p1 = before<1>(x, prev);
      __m256i hi1 = _mm256_shuffle_epi8(t1h, _mm256_and_si256(_mm256_srli_epi16(p1, 4), nib));
      __m256i lo1 = _mm256_shuffle_epi8(t1l, _mm256_and_si256(p1, nib));
      __m256i hi2 = _mm256_shuffle_epi8(t2h, _mm256_and_si256(_mm256_srli_epi16(x, 4), nib));
      __m256i special = _mm256_and_si256(_mm256_and_si256(hi1, lo1), hi2);
      __m256i p2 = before<2>(x, prev), p3 = before<3>(x, prev);
      __m256i third = _mm256_subs_epu8(p2, _mm256_set1_epi8(char(0xE0 - 0x80)));
      __m256i fourth = _mm256_subs_epu8(p3, _mm256_set1_epi8(char(0xF0 - 0x80)));
      __m256i must = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
      err = _mm256_or_si256(err, _mm256_xor_si256(must, special));
      // Lead bytes in the last three places that need more bytes than remain.
      const __m256i max =
          _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                           -1, -1, -1, -1, -1, -1, -1, -1, char(0xF0 - 1), char(0xE0 - 1), char(0xC0 - 1));
      incomplete = _mm256_subs_epu8(x, max);
    }
    prev = x;
  }
  AVX2 bool ok() const {
    __m256i e = _mm256_or_si256(err, incomplete);
    return _mm256_testz_si256(e, e);
  }
};

AVX2 inline int64_t hsum(__m256i acc) {
  __m256i s = _mm256_sad_epu8(acc, _mm256_setzero_si256());
  __m128i t = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
  return _mm_cvtsi128_si64(t) + _mm_extract_epi64(t, 1);
}

template <bool Copy>
AVX2 bool run(char* dst, const char* src, size_t n, Summary& sum) {
  Checker check;
  const __m256i nl = _mm256_set1_epi8('\n'), cont = _mm256_set1_epi8(-65), f0 = _mm256_set1_epi8(char(0xF0));
  int64_t lines = 0, leads = 0, quads = 0;
  size_t i = 0;
  alignas(32) char pad[32];
  while (i < n) {
    // Byte lanes count up to 255 before they are folded into the totals.
    __m256i a = _mm256_setzero_si256(), b = a, c = a;
    int k = 0;
    // Two blocks a step while they last; one ASCII test covers both.
    for (; k < 254 && n - i >= 64; k += 2, i += 64) {
      __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
      __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32));
      if constexpr (Copy) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), x);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 32), y);
      }
      a = _mm256_sub_epi8(a, _mm256_cmpeq_epi8(x, nl));
      a = _mm256_sub_epi8(a, _mm256_cmpeq_epi8(y, nl));
      if (_mm256_movemask_epi8(_mm256_or_si256(x, y)) == 0) {
        check.addASCII(y);
        leads += 64;
        continue;
      }
      check.add(x);
      check.add(y);
      b = _mm256_sub_epi8(b, _mm256_cmpgt_epi8(x, cont));
      b = _mm256_sub_epi8(b, _mm256_cmpgt_epi8(y, cont));
      c = _mm256_sub_epi8(c, _mm256_cmpeq_epi8(_mm256_max_epu8(x, f0), x));
      c = _mm256_sub_epi8(c, _mm256_cmpeq_epi8(_mm256_max_epu8(y, f0), y));
    }
    for (; k < 255 && i < n; k++, i += 32) {
      __m256i x;
      size_t rest = n - i;
      if (rest >= 32) {
        x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if constexpr (Copy) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), x);
      } else {
        std::memset(pad, 0, sizeof pad);  // NUL padding: an open sequence fails on it
        std::memcpy(pad, src + i, rest);
        if constexpr (Copy) std::memcpy(dst + i, src + i, rest);
        x = _mm256_load_si256(reinterpret_cast<const __m256i*>(pad));
        leads -= int64_t(32 - rest);  // the padding counts as leads below
      }
      a = _mm256_sub_epi8(a, _mm256_cmpeq_epi8(x, nl));
      if (_mm256_movemask_epi8(x) == 0) {
        check.addASCII(x);
        leads += 32;
        continue;
      }
      check.add(x);
      b = _mm256_sub_epi8(b, _mm256_cmpgt_epi8(x, cont));
      c = _mm256_sub_epi8(c, _mm256_cmpeq_epi8(_mm256_max_epu8(x, f0), x));
    }
    lines += hsum(a);
    leads += hsum(b);
    quads += hsum(c);
  }
  if (!check.ok()) return false;
  sum = {int64_t(n), leads, leads + quads, lines};
  return true;
}

}  // namespace

bool HasAVX2() {
  // Also safe when first asked during static initialisation. KESTRAVA_NO_AVX2 selects the
  // portable scan, so that tests cover it on machines that have AVX2.
  static const bool has =
      (__builtin_cpu_init(), __builtin_cpu_supports("avx2")) && std::getenv("KESTRAVA_NO_AVX2") == nullptr;
  return has;
}

bool CountValidAVX2(const char* p, size_t n, Summary& sum) { return run<false>(nullptr, p, n, sum); }

bool CopyCountValidAVX2(char* dst, const char* src, size_t n, Summary& sum) {
  return run<true>(dst, src, n, sum);
}

}  // namespace kestrava::rope::scan

#else

namespace kestrava::rope::scan {
bool HasAVX2() { return false; }
bool CountValidAVX2(const char*, size_t, Summary&) { return false; }
bool CopyCountValidAVX2(char*, const char*, size_t, Summary&) { return false; }
}  // namespace kestrava::rope::scan

#endif
