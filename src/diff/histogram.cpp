// Histogram search: anchor on the rarest common run, recurse on both sides of it.
#include <algorithm>

#include "diff/differ.h"

namespace kestrava::diff {

namespace {
// Depth grows by one per anchor, for the side handled in the loop as well as for the recursive
// call.
constexpr int maxDepth = 256;
constexpr int32_t maxChain = 64;  // ids occurring more often than this are too common to anchor on
}  // namespace

// Recurses into the smaller side and loops on the larger, so each nested call gets at most half of
// the lines and the stack stays shallow even when there are many anchors.
void differ::histogram(int64_t a0, int64_t a1, int64_t b0, int64_t b1, int depth) {
  for (;;) {
    while (a0 < a1 && b0 < b1 && a[size_t(a0)] == b[size_t(b0)]) a0++, b0++;
    while (a0 < a1 && b0 < b1 && a[size_t(a1 - 1)] == b[size_t(b1 - 1)]) a1--, b1--;
    if (a0 == a1 || b0 == b1) {
      markOld(a0, a1);
      markNew(b0, b1);
      return;
    }
    if (depth > maxDepth) {
      myers(a0, a1, b0, b1);
      return;
    }
    commonRun r = longestRun(a0, a1, b0, b1);
    if (r.tooCommon) {
      myers(a0, a1, b0, b1);
      return;
    }
    // An empty run that is not too common means the two regions share no id, so everything is
    // replaced.
    if (r.ae == r.as) {
      markOld(a0, a1);
      markNew(b0, b1);
      return;
    }
    int64_t before = (r.as - a0) + (r.bs - b0);
    int64_t after = (a1 - r.ae) + (b1 - r.be);
    depth++;
    if (before < after) {
      histogram(a0, r.as, b0, r.bs, depth);
      a0 = r.ae, b0 = r.be;
    } else {
      histogram(r.ae, a1, r.be, b1, depth);
      a1 = r.as, b1 = r.bs;
    }
  }
}

// Links each old position to the next occurrence of its id and counts every id, walking
// back so that each record ends up holding the id's first position.
void differ::indexOld(int64_t s, int64_t e) {
  size_t len = size_t(e - s);
  if (nextOcc.size() < len) {
    nextOcc.resize(len);
    occCount.resize(len);
  }
  for (int64_t i = e - 1; i >= s; i--) {
    record& r = occ[size_t(a[size_t(i)])];
    // The last occurrence stores -1, which ends the chain: ids 5 7 5 from position 0 give links 2,
    // -1, -1 and counts 2, 1, 2.
    nextOcc[size_t(i - s)] = r.first;
    r.first = int32_t(i);
    r.count++;
  }
  for (int64_t i = s; i < e; i++) occCount[size_t(i - s)] = occ[size_t(a[size_t(i)])].count;
}

// Resets only the ids of this region, which is cheaper than clearing the table and leaves it blank
// for the next region's indexOld.
void differ::forgetOld(int64_t s, int64_t e) {
  for (int64_t i = s; i < e; i++) occ[size_t(a[size_t(i)])] = record{};
}

differ::commonRun differ::longestRun(int64_t s, int64_t e, int64_t f, int64_t l) {
  indexOld(s, e);
  commonRun best{s, s, f, f, false};
  // Starting at 65 lets an id with 65 occurrences be tried, but unless something rarer turns up
  // the region is still reported as too common.
  int32_t bestRarity = maxChain + 1;
  bool commonSeen = false;
  int64_t j = f;
  while (j < l) {
    const record& rec = occ[size_t(b[size_t(j)])];
    if (rec.count == 0) {
      j++;
      continue;
    }
    commonSeen = true;
    if (rec.count > bestRarity) {
      j++;
      continue;
    }
    int64_t nextJ = j + 1;
    int64_t p = rec.first;
    for (;;) {
      int64_t as = p, bs = j, ae = p + 1, be = j + 1;
      int32_t rarity = rec.count;
      while (as > s && bs > f && a[size_t(as - 1)] == b[size_t(bs - 1)]) {
        as--, bs--;
        // A run is as rare as its rarest line; at 1 it cannot get lower.
        if (rarity > 1) rarity = std::min(rarity, occCount[size_t(as - s)]);
      }
      while (ae < e && be < l && a[size_t(ae)] == b[size_t(be)]) {
        if (rarity > 1) rarity = std::min(rarity, occCount[size_t(ae - s)]);
        ae++, be++;
      }
      nextJ = std::max(nextJ, be);
      // A longer run wins even if it is no rarer, and a rarer one even if it is shorter; on a tie
      // the earlier stays.
      if (ae - as > best.ae - best.as || rarity < bestRarity) {
        best = commonRun{as, ae, bs, be, false};
        bestRarity = rarity;
      }
      int64_t np = nextOcc[size_t(p - s)];
      while (np >= 0 && np < ae) np = nextOcc[size_t(np - s)];
      if (np < 0) break;
      p = np;
    }
    j = nextJ;
  }
  forgetOld(s, e);
  if (commonSeen && bestRarity > maxChain) best.tooCommon = true;
  return best;
}

}  // namespace kestrava::diff
