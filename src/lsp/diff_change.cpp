#include "lsp/diff_change.h"

#include <algorithm>
#include <cstring>

#include "base/utf8.h"

namespace kestrava::lsp {
namespace {

using utf8::DecodeLastRune;
using utf8::DecodeRune;
using utf8::IsContinuation;

// Ropes are read in windows of this size, with room for one more character.
constexpr int64_t kWindow = 4096;
constexpr int64_t kMargin = 4;

bool sameChar(std::string_view a, size_t i, utf8::Decoded x, std::string_view b, size_t k, utf8::Decoded y) {
  return x.size == y.size && std::memcmp(a.data() + i, b.data() + k, size_t(x.size)) == 0;
}

// A position before p (inside the agreed prefix) where both texts start a character and
// before which every character lies wholly in the agreed bytes: a byte that is no
// continuation, or a continuation that no lead byte within reach could own. Decoding the
// characters before it reads no byte at or past p.
int64_t charStartBefore(const rope::Text& t, int64_t p) {
  for (int64_t q = p - 1; q > 0; q--) {
    if (!IsContinuation(t.ByteAt(q))) return q;
    bool lead = false;
    for (int64_t k = std::max<int64_t>(0, q - 3); k < q; k++) lead = lead || !IsContinuation(t.ByteAt(k));
    if (!lead) return q;
  }
  return 0;
}

// A character start at or after x whose neighbourhood lies in the agreed suffix: the first
// byte that is no continuation, or that no lead within reach could own (at most 3 steps).
int64_t charStartFrom(const rope::Text& t, int64_t x) {
  for (; x < t.Len(); x++) {
    if (!IsContinuation(t.ByteAt(x))) return x;
    bool lead = false;
    for (int64_t k = x - 3; k < x; k++) lead = lead || !IsContinuation(t.ByteAt(k));
    if (!lead) return x;
  }
  return t.Len();
}

// The common prefix walk from q (a character start of both) on; stops at stop.
int64_t prefixFrom(const rope::Text& a, const rope::Text& b, int64_t q, int64_t stop) {
  std::string wa, wb;
  for (;;) {
    wa = a.Slice(q, q + kWindow + kMargin);
    wb = b.Slice(q, q + kWindow + kMargin);
    size_t i = 0;
    while (i < size_t(kWindow)) {
      if (q + int64_t(i) >= stop) return q + int64_t(i);
      const auto x = DecodeRune(wa, i), y = DecodeRune(wb, i);
      if (!sameChar(wa, i, x, wb, i, y)) return q + int64_t(i);
      i += size_t(x.size);
    }
    q += int64_t(i);
  }
}

// The common suffix walk back from ea and eb, never below p.
std::pair<int64_t, int64_t> suffixFrom(const rope::Text& a, const rope::Text& b, int64_t p, int64_t ea,
                                       int64_t eb) {
  std::string wa, wb;
  while (ea > p && eb > p) {
    const int64_t na = std::min(kWindow + kMargin, ea - p), nb = std::min(kWindow + kMargin, eb - p);
    wa = a.Slice(ea - na, ea);
    wb = b.Slice(eb - nb, eb);
    // A window that does not start at p must keep a whole character's reach before i.
    const bool fullA = ea - na == p, fullB = eb - nb == p;
    size_t i = size_t(na), k = size_t(nb);
    while (i > 0 && k > 0) {
      if ((!fullA && i <= size_t(kMargin)) || (!fullB && k <= size_t(kMargin))) break;
      const auto x = DecodeLastRune(wa, i), y = DecodeLastRune(wb, k);
      if (!sameChar(wa, i - size_t(x.size), x, wb, k - size_t(y.size), y))
        return {ea - (na - int64_t(i)), eb - (nb - int64_t(k))};
      i -= size_t(x.size);
      k -= size_t(y.size);
    }
    ea -= na - int64_t(i);
    eb -= nb - int64_t(k);
  }
  return {ea, eb};
}

}  // namespace

textChange DiffChange(std::string_view old, std::string_view now) {
  if (old == now) return {};
  size_t p = 0;
  while (p < old.size() && p < now.size()) {
    const auto x = DecodeRune(old, p), y = DecodeRune(now, p);
    if (!sameChar(old, p, x, now, p, y)) break;
    p += size_t(x.size);
  }
  size_t a = old.size(), b = now.size();
  while (a > p && b > p) {
    const auto x = DecodeLastRune(old.substr(p, a - p)), y = DecodeLastRune(now.substr(p, b - p));
    if (!sameChar(old, a - size_t(x.size), x, now, b - size_t(y.size), y)) break;
    a -= size_t(x.size);
    b -= size_t(y.size);
  }
  return {OffsetToPosition(old, int64_t(p)), OffsetToPosition(old, int64_t(a)), std::string(now.substr(p, b - p)),
          true};
}

textChange DiffRopes(const rope::Text& old, const rope::Text& now, int64_t prefix, int64_t suffix) {
  const int64_t la = old.Len(), lb = now.Len();
  const int64_t common = std::min(la, lb);
  prefix = std::clamp<int64_t>(prefix, 0, common);
  suffix = std::clamp<int64_t>(suffix, 0, common);
  if (old.Same(now) || (la == lb && prefix + suffix >= la)) return {};
  // With equal lengths, a prefix that reaches the agreed suffix covers everything.
  const int64_t stop = la == lb ? la - suffix : common;
  const int64_t p = prefixFrom(old, now, prefix > 0 ? charStartBefore(old, prefix) : 0, stop);
  if (la == lb && p >= la - suffix) return {};
  // The suffix walk from the ends reaches, unchanged, a character start inside the agreed
  // suffix that lies far enough from p in both texts for p not to bear on its decoding.
  int64_t ea = la, eb = lb;
  const int64_t x = std::max({la - suffix + 3, p + kMargin, p + kMargin + la - lb});
  if (x < la) {
    ea = charStartFrom(old, x);
    eb = ea - la + lb;
  }
  std::tie(ea, eb) = suffixFrom(old, now, p, ea, eb);
  const lineIndex at(old);
  return {at.PositionOf(p), at.PositionOf(ea), now.Slice(p, eb), true};
}

Position PositionAt(const rope::Text& text, int64_t offset) { return lineIndex(text).PositionOf(offset); }

}  // namespace kestrava::lsp
