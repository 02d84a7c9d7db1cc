// Myers' O(ND) search with a bidirectional middle-snake split. Past the cost limit a
// split settles for the furthest-reaching path, so the result stays correct but may not
// be minimal on very different inputs.
#include <algorithm>
#include <limits>

#include "diff/differ.h"

namespace kestrava::diff {

namespace {
// A quarter of the type's range leaves room for the sums and differences taken from this sentinel,
// so they cannot overflow.
constexpr int64_t huge = std::numeric_limits<int64_t>::max() / 4;  // above every position
constexpr int64_t minCostLimit = 256;
}  // namespace

void differ::myers(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
  // One buffer serves every split. Each half has n + m + 3 slots, for diagonals -m - 1 to n + 1,
  // so the sentinels beside the outermost diagonals still fit.
  if (diag.empty()) {
    diag.assign(size_t(2 * (n + m + 3)), 0);
    // Finds the smallest power of two whose square reaches n + m + 3: a total of 100000 gives 512,
    // since 256 squared is only 65536.
    int64_t g = 1;
    while (g * g < n + m + 3) g *= 2;
    costLimit = std::max(g, minCostLimit);
  }
  struct box {
    int64_t o1, l1, o2, l2;
    bool needMin;
  };
  // An explicit stack: uneven cut-off splits could otherwise nest very deep. The boxes
  // are disjoint, so the order they are done in does not matter.
  std::vector<box> todo{{a0, a1, b0, b1, false}};
  while (!todo.empty()) {
    box x = todo.back();
    todo.pop_back();
    while (x.o1 < x.l1 && x.o2 < x.l2 && a[size_t(x.o1)] == b[size_t(x.o2)]) x.o1++, x.o2++;
    while (x.o1 < x.l1 && x.o2 < x.l2 && a[size_t(x.l1 - 1)] == b[size_t(x.l2 - 1)]) x.l1--, x.l2--;
    if (x.o1 == x.l1 || x.o2 == x.l2) {
      markOld(x.o1, x.l1);
      markNew(x.o2, x.l2);
      continue;
    }
    split s = splitAt(x.o1, x.l1, x.o2, x.l2, x.needMin);
    todo.push_back({s.i1, x.l1, s.i2, x.l2, s.highMin});
    todo.push_back({x.o1, s.i1, x.o2, s.i2, s.lowMin});
  }
}

differ::split differ::splitAt(int64_t o1, int64_t l1, int64_t o2, int64_t l2, bool needMin) {
  int64_t* F = diag.data() + m + 1;
  int64_t* B = diag.data() + (n + m + 3) + m + 1;
  const int64_t dmin = o1 - l2, dmax = l1 - o2;
  const int64_t fmid = o1 - o2, bmid = l1 - l2;
  const bool odd = ((fmid - bmid) & 1) != 0;
  int64_t fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
  F[fmid] = o1;
  B[bmid] = l1;
  for (int64_t cost = 1;; cost++) {
    // Each round widens the range by one diagonal and plants a losing sentinel beyond it. At the
    // box's edge the range shrinks instead, which keeps the parity that the steps of 2 rely on.
    if (fmin > dmin)
      F[--fmin - 1] = -1;
    else
      ++fmin;
    if (fmax < dmax)
      F[++fmax + 1] = -1;
    else
      --fmax;
    for (int64_t d = fmax; d >= fmin; d -= 2) {
      // F[d] is the furthest old position on diagonal d = i1 - i2. Coming from d - 1 uses up an
      // old line, coming from d + 1 a new one.
      int64_t i1 = F[d - 1] >= F[d + 1] ? F[d - 1] + 1 : F[d + 1];
      int64_t i2 = i1 - d;
      while (i1 < l1 && i2 < l2 && a[size_t(i1)] == b[size_t(i2)]) i1++, i2++;
      F[d] = i1;
      // When the two lengths differ by an odd number, so does the cost of the shortest path, and
      // only the forward pass can complete it. Even costs are caught in the backward pass.
      if (odd && bmin <= d && d <= bmax && B[d] <= i1) return {i1, i2, true, true};
    }

    if (bmin > dmin)
      B[--bmin - 1] = huge;
    else
      ++bmin;
    if (bmax < dmax)
      B[++bmax + 1] = huge;
    else
      --bmax;
    for (int64_t d = bmax; d >= bmin; d -= 2) {
      int64_t i1 = B[d - 1] < B[d + 1] ? B[d - 1] : B[d + 1] - 1;
      int64_t i2 = i1 - d;
      while (i1 > o1 && i2 > o2 && a[size_t(i1 - 1)] == b[size_t(i2 - 1)]) i1--, i2--;
      B[d] = i1;
      if (!odd && fmin <= d && d <= fmax && i1 <= F[d]) return {i1, i2, true, true};
    }

    if (needMin || cost < costLimit) continue;

    int64_t fbest = -1, fbest1 = -1;
    for (int64_t d = fmax; d >= fmin; d -= 2) {
      // A step may overshoot the box, so the point is pulled back along its diagonal before it is
      // compared.
      int64_t i1 = std::min(F[d], l1);
      int64_t i2 = i1 - d;
      if (i2 > l2) i1 = l2 + d, i2 = l2;
      if (i1 + i2 > fbest) fbest = i1 + i2, fbest1 = i1;
    }
    int64_t bbest = huge, bbest1 = huge;
    for (int64_t d = bmax; d >= bmin; d -= 2) {
      int64_t i1 = std::max(o1, B[d]);
      int64_t i2 = i1 - d;
      if (i2 < o2) i1 = o2 + d, i2 = o2;
      if (i1 + i2 < bbest) bbest = i1 + i2, bbest1 = i1;
    }
    // The search that got further from its own corner supplies the split; a tie goes to the
    // backward one.
    if ((l1 + l2) - bbest < fbest - (o1 + o2)) return {fbest1, fbest - fbest1, true, false};
    return {bbest1, bbest - bbest1, false, true};
  }
}

}  // namespace kestrava::diff
