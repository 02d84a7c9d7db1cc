#pragma once
// The working record of one diff, shared by the histogram search, the Myers search,
// the sliding step and the hunk collector. Internal to the diff module.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "diff/lines.h"
#include "diff/scratch.h"

namespace kestrava::diff {

class differ {
 public:
  // Ids must be dense: every id lies in [0, idCount).
  differ(std::span<const int32_t> a, std::span<const int32_t> b, int32_t idCount);

  // Flags every element that differs.
  void run();
  // True once any element was flagged.
  bool changed() const { return !oldFlags.empty(); }
  // Moves the blocks of both sides to their expected places (reads only ids and the
  // indentation of the given strings).
  void slide(std::span<const std::string_view> oldLines, std::span<const std::string_view> newLines);
  std::vector<Hunk> hunks() const;

 private:
  struct record {
    int32_t first = -1;
    int32_t count = 0;
  };
  struct commonRun {
    int64_t as = 0, ae = 0, bs = 0, be = 0;
    bool tooCommon = false;
  };

  void markOld(int64_t from, int64_t to);
  void markNew(int64_t from, int64_t to);
  void ensureFlags();

  void histogram(int64_t a0, int64_t a1, int64_t b0, int64_t b1, int depth);
  commonRun longestRun(int64_t s, int64_t e, int64_t f, int64_t l);
  void indexOld(int64_t s, int64_t e);
  void forgetOld(int64_t s, int64_t e);

  void myers(int64_t a0, int64_t a1, int64_t b0, int64_t b1);
  struct split {
    int64_t i1, i2;
    bool lowMin, highMin;
  };
  split splitAt(int64_t o1, int64_t l1, int64_t o2, int64_t l2, bool needMin);

  std::span<const int32_t> a, b;
  int64_t n, m;
  // One flag per element with a zero sentinel before and after each list, so that
  // flags[-1] and flags[len] read as unchanged.
  bigVector<uint8_t> oldFlags, newFlags;

  bigVector<int32_t> nextOcc, occCount;
  bigVector<record> occ;  // indexed by id; only the current old region's ids are set

  bigVector<int64_t> diag;  // forward then backward diagonal tables
  int64_t costLimit = 0;
};

}  // namespace kestrava::diff
