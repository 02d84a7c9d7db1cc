#pragma once
// Test helpers shared by the diff tests: applying hunks and checking their shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diff/lines.h"

namespace kestrava::diff::testing {

// The old lines with every hunk's old range replaced by its new range.
inline std::vector<std::string> applyHunks(const std::vector<std::string>& a,
                                           const std::vector<std::string>& b, const std::vector<Hunk>& hs) {
  std::vector<std::string> out;
  int64_t i = 0;
  for (const Hunk& h : hs) {
    for (; i < h.A0; i++) out.push_back(a[size_t(i)]);
    for (int64_t j = h.B0; j < h.B1; j++) out.push_back(b[size_t(j)]);
    i = h.A1;
  }
  for (; i < int64_t(a.size()); i++) out.push_back(a[size_t(i)]);
  return out;
}

// Sorted, within bounds, each hunk non-empty, and separated by unchanged lines that
// match one to one.
inline ::testing::AssertionResult wellFormed(const std::vector<Hunk>& hs, int64_t n, int64_t m) {
  int64_t pa = 0, pb = 0;
  for (size_t k = 0; k < hs.size(); k++) {
    const Hunk& h = hs[k];
    if (h.A0 > h.A1 || h.B0 > h.B1 || h.A1 > n || h.B1 > m || (h.A0 == h.A1 && h.B0 == h.B1))
      return ::testing::AssertionFailure() << "bad hunk " << k;
    if (h.A0 - pa != h.B0 - pb) return ::testing::AssertionFailure() << "unpaired gap before hunk " << k;
    if (k > 0 && h.A0 - pa < 1)
      return ::testing::AssertionFailure() << "hunk " << k << " touches its predecessor";
    pa = h.A1, pb = h.B1;
  }
  if (n - pa != m - pb) return ::testing::AssertionFailure() << "unpaired tail";
  return ::testing::AssertionSuccess();
}

}  // namespace kestrava::diff::testing

namespace kestrava::diff {
inline void PrintTo(const Hunk& h, std::ostream* os) {
  *os << "{" << h.A0 << ", " << h.A1 << ", " << h.B0 << ", " << h.B1 << "}";
}
}  // namespace kestrava::diff
