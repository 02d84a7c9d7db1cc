// The content hash of a rope: the polynomial sum of (byte + 1) * B^(bytes after it) modulo
// the prime 2^61 - 1, which joins over a concatenation as H(a b) = H(a) * B^|b| + H(b), so
// that a node's hash follows from its children's whatever the leaf cuts.
#include <array>

#include "rope/rope.h"
#include "rope/tree.h"

namespace kestrava::rope {

namespace {

using u128 = unsigned __int128;

constexpr uint64_t P = (uint64_t(1) << 61) - 1;
constexpr uint64_t B = 0x0A3B5C7D9E1F2468ull % P;  // any base that is not small will do

// x mod P for x below 7 * 2^122.
constexpr uint64_t reduce(u128 x) {
  uint64_t r = uint64_t(x & P) + uint64_t(x >> 61);  // below 2^64: 2^61 is 1 mod P
  r = (r & P) + (r >> 61);
  return r >= P ? r - P : r;
}

// x below 2^64 brought below 2^61 + 8, which is all a product needs.
constexpr uint64_t fold(uint64_t x) { return (x & P) + (x >> 61); }

constexpr uint64_t mul(uint64_t a, uint64_t b) { return reduce(u128(a) * b); }

struct Tables {
  std::array<uint64_t, 64> square{};  // B^(2^k)
  // For 8 bytes at once: digit[j][byte] = (byte + 1) * B^(7 - j).
  std::array<std::array<uint64_t, 256>, 8> digit{};
  std::array<uint64_t, 4> step{};  // B^8, B^16, B^24, B^32
};

constexpr Tables makeTables() {
  Tables t;
  uint64_t p = B;
  for (uint64_t& s : t.square) {
    s = p;
    p = mul(p, p);
  }
  uint64_t w = 1;
  for (int j = 7; j >= 0; j--) {
    for (int c = 0; c < 256; c++) t.digit[size_t(j)][size_t(c)] = mul(uint64_t(c + 1), w);
    w = mul(w, B);
  }
  uint64_t p8 = 1;
  for (uint64_t& s : t.step) {
    p8 = mul(p8, w);
    s = p8;
  }
  return t;
}

constexpr Tables tables = makeTables();

// B^n, one multiplication per set bit of n.
uint64_t power(uint64_t n) {
  uint64_t r = 1;
  for (int k = 0; n; k++, n >>= 1)
    if (n & 1) r = mul(r, tables.square[size_t(k)]);
  return r;
}

// Eight digits below 2^61 each sum below 2^64.
uint64_t digits8(const unsigned char* p) {
  const auto& d = tables.digit;
  return d[0][p[0]] + d[1][p[1]] + d[2][p[2]] + d[3][p[3]] + d[4][p[4]] + d[5][p[5]] + d[6][p[6]] +
         d[7][p[7]];
}

uint64_t hashBytes(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  const auto& st = tables.step;
  uint64_t h = 0;
  size_t i = 0;
  // 32 bytes a step, so that the chain through h waits for one multiplication per step.
  for (; i + 32 <= n; i += 32) {
    h = reduce(u128(h) * st[3] + u128(fold(digits8(p + i))) * st[2] + u128(fold(digits8(p + i + 8))) * st[1] +
               u128(fold(digits8(p + i + 16))) * st[0] + fold(digits8(p + i + 24)));
  }
  for (; i + 8 <= n; i += 8) h = reduce(u128(h) * st[0] + digits8(p + i));
  for (; i < n; i++) h = reduce(u128(h) * B + p[i] + 1);
  return h;
}

uint64_t hashOf(const Node* n) {
  if (uint64_t kept = NodeAlloc::KeptHash(n)) return kept;
  const uint64_t h =
      n->IsLeaf() ? hashBytes(n->text())
                  : reduce(u128(hashOf(n->left)) * power(uint64_t(n->right->sum.Bytes)) + hashOf(n->right));
  NodeAlloc::KeepHash(n, h);  // a hash of 0 is computed again each time: harmless
  return h;
}

}  // namespace

uint64_t Hash(const NodePtr& n) { return n ? hashOf(n.get()) : 0; }

}  // namespace kestrava::rope
