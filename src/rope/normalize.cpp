#include "rope/normalize.h"

#include <cstring>

#include "rope/scan.h"
#include "rope/scan_avx2.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KESTRAVA_NORMALIZE_AVX2 1
#endif

namespace kestrava::rope::normalize {

namespace {

// The portable conversion, also the tail of the vector one: runs without "\r" are
// copied whole and their breaks counted, each "\r" is decided alone.
Step convertRuns(char* dst, size_t want, const char* src, size_t n, bool last, BreakForms* forms, Step at) {
  size_t in = at.in, out = at.out;
  while (out < want && in < n) {
    size_t lim = std::min(n - in, want - out);
    const void* cr = std::memchr(src + in, '\r', lim);
    size_t run = cr ? size_t(static_cast<const char*>(cr) - (src + in)) : lim;
    std::memcpy(dst + out, src + in, run);
    if (forms) forms->add(FormLF, scan::CountByte(src + in, run, '\n'));
    in += run;
    out += run;
    if (out == want || in == n) break;
    char form;
    if (in + 1 < n) {
      form = src[in + 1] == '\n' ? FormCRLF : FormCR;
    } else if (last) {
      form = FormCR;
    } else {
      break;  // the next byte decides, and it is not here yet
    }
    in += form == FormCRLF ? 2 : 1;
    dst[out++] = '\n';
    if (forms) forms->add(form, 1);
  }
  return {in, out};
}

#if KESTRAVA_NORMALIZE_AVX2

#define AVX2 __attribute__((target("avx2,bmi,popcnt")))

// The forms of the breaks of one block, in order: lone marks the "\r" breaks, pair the
// "\r" that a "\n" follows, nl the "\n".
AVX2 void blockForms(uint32_t nl, uint32_t pair, uint32_t lone, BreakForms* forms) {
  if (lone == 0 && pair == 0) {
    forms->add(FormLF, __builtin_popcount(nl));
    return;
  }
  if (lone == 0 && pair << 1 == nl) {
    forms->add(FormCRLF, __builtin_popcount(nl));
    return;
  }
  for (uint32_t brk = nl | lone; brk; brk &= brk - 1) {
    int b = __builtin_ctz(brk);
    if (lone >> b & 1)
      forms->add(FormCR, 1);
    else
      forms->add(b > 0 && (pair >> (b - 1) & 1) ? FormCRLF : FormLF, 1);
  }
}

// 32 source bytes a step while a whole step fits; the "\r" of a "\r\n" is dropped by
// storing the runs between them end to end (each store may run past its run, and the
// next one overwrites that).
AVX2 Step convertAVX2(char* dst, size_t want, const char* src, size_t n, bool last, BreakForms* forms) {
  const __m256i crv = _mm256_set1_epi8('\r'), nlv = _mm256_set1_epi8('\n');
  size_t in = 0, out = 0;
  while (out + 32 <= want && in + 64 <= n) {
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + in));
    uint32_t cr = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, crv)));
    uint32_t nl = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, nlv)));
    if (cr == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + out), x);
      if (forms && nl) forms->add(FormLF, __builtin_popcount(nl));
      in += 32;
      out += 32;
      continue;
    }
    size_t len = 32;
    if (cr >> 31) {  // its partner is in the next block: leave it for the next step
      len = 31;
      cr &= 0x7FFFFFFFu;
    }
    uint32_t pair = cr & (nl >> 1), lone = cr & ~pair;
    size_t o = out, s = 0;
    for (uint32_t drop = pair; drop; drop &= drop - 1) {
      size_t k = size_t(__builtin_ctz(drop));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + o),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + in + s)));
      o += k - s;
      s = k + 1;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + o),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + in + s)));
    o += len - s;
    for (uint32_t l = lone; l; l &= l - 1) {
      int k = __builtin_ctz(l);
      dst[out + size_t(k) - size_t(__builtin_popcount(pair & ((1u << k) - 1)))] = '\n';
    }
    if (forms) blockForms(nl, pair, lone, forms);
    in += len;
    out = o;
  }
  return convertRuns(dst, want, src, n, last, forms, {in, out});
}

#endif

}  // namespace

Step Convert(char* dst, size_t want, const char* src, size_t n, bool last, BreakForms* forms) {
#if KESTRAVA_NORMALIZE_AVX2
  if (scan::HasAVX2()) return convertAVX2(dst, want, src, n, last, forms);
#endif
  return convertRuns(dst, want, src, n, last, forms, {0, 0});
}

}  // namespace kestrava::rope::normalize
