/*
 * Computes SHA-1 by running 64-byte blocks through one of two interchangeable block functions, a
 * portable one and one built on the x86 SHA instructions. Sha1 picks the function on its first
 * call and keeps it for the life of the process. The digest function handles the whole blocks,
 * then the padded tail, through the same function pointer, so both paths share padding and output
 * order. Both block functions update the five state words in place, so blocks must be passed in
 * message order.
 */
#include "base/sha1.h"

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace kestrava::base {

namespace {

// n must be from 1 to 31, because at 0 the right shift would be by 32, which is undefined. The
// callers use 1, 5 and 30.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Reads big-endian, whatever the byte order of the machine or the alignment of p.
inline uint32_t load32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// One 64-byte block; the message schedule is kept in a 16-word ring.
void block(uint32_t h[5], const uint8_t* p) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = load32(p + 4 * i);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  auto step = [&](int i, uint32_t f, uint32_t k) {
    uint32_t wi;
    if (i < 16) {
      wi = w[i];
    } else {
      // Modulo 16 these are the words 3, 8, 14 and 16 rounds back. For round 16 they are slots 13,
      // 8, 2 and 0, and the result replaces slot 0, which no later round needs in its old form.
      wi = rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
      w[i & 15] = wi;
    }
    uint32_t t = rotl(a, 5) + f + e + k + wi;
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = t;
  };
  // The argument f is worked out before step runs, so it sees b, c and d as they were before the
  // round.
  for (int i = 0; i < 20; ++i) step(i, (b & c) | (~b & d), 0x5a827999);
  for (int i = 20; i < 40; ++i) step(i, b ^ c ^ d, 0x6ed9eba1);
  for (int i = 40; i < 60; ++i) step(i, (b & c) | (b & d) | (c & d), 0x8f1bbcdc);
  for (int i = 60; i < 80; ++i) step(i, b ^ c ^ d, 0xca62c1d6);
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

void blocksPortable(uint32_t h[5], const uint8_t* p, size_t n) {
  for (; n; --n, p += 64) block(h, p);
}

#if defined(__x86_64__)
// The SHA extensions do four rounds per instruction: several times the portable speed, which
// matters for hashing documents of many megabytes.
__attribute__((target("sha,sse4.1,ssse3"))) void blocksShaNi(uint32_t h[5], const uint8_t* p, size_t n) {
  // Reverses all 16 bytes, which makes the words big-endian and puts the first one in the top
  // lane, where the SHA instructions expect it.
  const __m128i mask = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
  // The shuffle reverses the four lanes so that h[0] sits on top; the same shuffle undoes it
  // before the store at the end.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
  __m128i e0 = _mm_set_epi32(int(h[4]), 0, 0, 0);
  for (; n; --n, p += 64) {
    const __m128i abcdSave = abcd, eSave = e0;
    __m128i m[4], e[2] = {e0, e0};
    for (int i = 0; i < 4; ++i) {
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), mask);
    }
    // Twenty groups of four rounds; group g uses message block g, kept in m[g % 4], and
    // computes block g + 1 from the three before it (msg1, xor, msg2).
#pragma GCC unroll 20
    for (int g = 0; g < 20; ++g) {
      __m128i& cur = e[g & 1];
      // Group 0 adds the stored e as it is. Later groups get e from the a of four rounds earlier,
      // which sha1nexte rotates by 30, so abcd is saved in the other slot before the rounds change
      // it.
      cur = g == 0 ? _mm_add_epi32(cur, m[0]) : _mm_sha1nexte_epu32(cur, m[g & 3]);
      e[(g + 1) & 1] = abcd;
      // The round function changes every 20 rounds, or five groups. The instruction takes its
      // selector as an immediate, hence a constant in each case.
      switch (g / 5) {
        case 0: abcd = _mm_sha1rnds4_epu32(abcd, cur, 0); break;
        case 1: abcd = _mm_sha1rnds4_epu32(abcd, cur, 1); break;
        case 2: abcd = _mm_sha1rnds4_epu32(abcd, cur, 2); break;
        default: abcd = _mm_sha1rnds4_epu32(abcd, cur, 3); break;
      }
      // A slot goes through the three steps in successive groups: m[0] in groups 1, 2 and 3, ready
      // as block 4 for group 4. The upper bounds end the work once block 19 is made.
      if (g >= 1 && g <= 16) m[(g - 1) & 3] = _mm_sha1msg1_epu32(m[(g - 1) & 3], m[g & 3]);
      if (g >= 2 && g <= 17) m[(g - 2) & 3] = _mm_xor_si128(m[(g - 2) & 3], m[g & 3]);
      if (g >= 3 && g <= 18) m[(g - 3) & 3] = _mm_sha1msg2_epu32(m[(g - 3) & 3], m[g & 3]);
    }
    e0 = _mm_sha1nexte_epu32(e[0], eSave);
    abcd = _mm_add_epi32(abcd, abcdSave);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(abcd, 0x1B));
  h[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

bool haveShaNi() {
  unsigned a, b, c, d;
  // blocksShaNi is compiled for all three extensions, and running it on a processor without one of
  // them would raise an illegal instruction.
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3)) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
}
#endif

using blocksFn = void (*)(uint32_t*, const uint8_t*, size_t);

blocksFn pickBlocks() {
#if defined(__x86_64__)
  if (haveShaNi()) return blocksShaNi;
#endif
  return blocksPortable;
}

Sha1Digest digest(std::string_view data, blocksFn blocks) {
  uint32_t h[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
  auto p = reinterpret_cast<const uint8_t*>(data.data());
  size_t n = data.size();
  size_t full = n / 64 * 64;
  blocks(h, p, full / 64);

  // The tail, the 0x80 marker and the bit length, in one or two blocks.
  uint8_t tail[128] = {};
  size_t rest = n - full;
  // An empty view may have a null pointer, which must not go to memcpy even with length 0.
  if (rest) std::memcpy(tail, p + full, rest);
  tail[rest] = 0x80;
  // The marker and the 8 length bytes must fit after the rest: 55 bytes left over make exactly 64,
  // while 56 need a second block.
  size_t len = rest + 1 + 8 <= 64 ? 64 : 128;
  uint64_t bits = uint64_t(n) * 8;
  for (int i = 0; i < 8; ++i) tail[len - 1 - i] = uint8_t(bits >> (8 * i));
  blocks(h, tail, len / 64);

  Sha1Digest out;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 4; ++j) out[size_t(4 * i + j)] = uint8_t(h[i] >> (24 - 8 * j));
  }
  return out;
}

}  // namespace

Sha1Digest Sha1(std::string_view data) {
  // A function-local static is initialised once even when several threads make the first call.
  static const blocksFn blocks = pickBlocks();
  return digest(data, blocks);
}

Sha1Digest detail::Sha1Portable(std::string_view data) { return digest(data, blocksPortable); }

std::string Sha1Hex(std::string_view data, size_t bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  Sha1Digest d = Sha1(data);
  // Clamped so that the loop below cannot read past the 20 digest bytes.
  if (bytes > d.size()) bytes = d.size();
  std::string out(bytes * 2, '0');
  for (size_t i = 0; i < bytes; ++i) {
    out[2 * i] = digits[d[i] >> 4];
    out[2 * i + 1] = digits[d[i] & 15];
  }
  return out;
}

}  // namespace kestrava::base
