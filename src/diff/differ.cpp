/*
 * Marks the lines that differ between two id sequences and turns the marks into hunks. run starts
 * the comparison over both full ranges; hunks reads the flags, so it comes after run.
 */
#include "diff/differ.h"

namespace kestrava::diff {

differ::differ(std::span<const int32_t> oldIds, std::span<const int32_t> newIds, int32_t idCount)
    : a(oldIds), b(newIds), n(int64_t(oldIds.size())), m(int64_t(newIds.size())), occ(size_t(idCount)) {}

void differ::run() { histogram(0, n, 0, m, 0); }

void differ::ensureFlags() {
  if (oldFlags.empty()) {
    // Line i is stored at i + 1, which leaves a spare unmarked entry at each end.
    oldFlags.assign(size_t(n + 2), 0);
    newFlags.assign(size_t(m + 2), 0);
  }
}

void differ::markOld(int64_t from, int64_t to) {
  if (from >= to) return;
  ensureFlags();
  for (int64_t i = from; i < to; i++) oldFlags[size_t(i + 1)] = 1;
}

void differ::markNew(int64_t from, int64_t to) {
  if (from >= to) return;
  ensureFlags();
  for (int64_t i = from; i < to; i++) newFlags[size_t(i + 1)] = 1;
}

std::vector<Hunk> differ::hunks() const {
  std::vector<Hunk> out;
  if (!changed()) return out;
  auto oldAt = [&](int64_t i) { return oldFlags[size_t(i + 1)] != 0; };
  auto newAt = [&](int64_t j) { return newFlags[size_t(j + 1)] != 0; };
  int64_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && !oldAt(i) && !newAt(j)) {
      i++, j++;
      continue;
    }
    int64_t i2 = i, j2 = j;
    while (i2 < n && oldAt(i2)) i2++;
    while (j2 < m && newAt(j2)) j2++;
    // One side has ended and the other's line is unmarked; stepping on keeps the loop from
    // hanging.
    if (i2 == i && j2 == j) {
      if (i < n) i++;
      if (j < m) j++;
      continue;
    }
    out.push_back({i, i2, j, j2});
    i = i2, j = j2;
  }
  return out;
}

}  // namespace kestrava::diff
