// The window re-diff after edits of the new text.
#include <algorithm>

#include "editor/diffmodel/diff_model.h"
#include "editor/diffmodel/window.h"

namespace kestrava::editor {

namespace {

constexpr int64_t context = 3;        // unchanged lines diffed again around the edit
constexpr int64_t maxWindow = 20000;  // larger windows give way to a full diff

// Every hunk ends before the window or starts after it, unless an edit touched it.
void widen(const std::vector<diff::Hunk>& hunks, const std::vector<bool>& touched, int64_t n, int64_t& w0,
           int64_t& w1) {
  for (size_t k = 0; k < hunks.size(); ++k) {
    if (!touched[k]) continue;
    w0 = std::max<int64_t>(0, std::min(w0, hunks[k].B0 - 1));
    w1 = std::min(n, std::max(w1, hunks[k].B1 + 1));
  }
  for (bool moved = true; moved;) {
    moved = false;
    for (size_t k = 0; k < hunks.size(); ++k) {
      const diff::Hunk& h = hunks[k];
      if (touched[k]) continue;
      if (h.B0 < w0 && w0 < h.B1) w0 = h.B0, moved = true;
      if (h.B0 < w1 && w1 < h.B1) w1 = h.B1, moved = true;
    }
  }
}

}  // namespace

void diffModel::redo(int64_t lo, int64_t hi, const std::vector<bool>& touched) {
  const int64_t nNew = count(newText_), nOld = count(oldText_);
  int64_t w0 = std::max<int64_t>(lo - context, 0), w1 = std::min(hi + context + 1, nNew);
  widen(hunks_, touched, nNew, w0, w1);
  if (w1 - w0 > maxWindow) return full(oldText_, newText_, oldVer_, newVer_);

  std::vector<diff::Hunk> before, after;
  int64_t shiftBefore = 0, shiftAfter = 0;
  for (size_t k = 0; k < hunks_.size(); ++k) {
    const diff::Hunk& h = hunks_[k];
    if (touched[k]) continue;
    const int64_t shift = (h.A1 - h.A0) - (h.B1 - h.B0);
    if (h.B1 <= w0 && (h.B0 < w0 || h.B0 == h.B1)) {
      before.push_back(h);
      shiftBefore += shift;
    } else if (h.B0 >= w1) {
      after.push_back(h);
      shiftAfter += shift;
    }
  }
  const int64_t x0 = w0 + shiftBefore, x1 = w1 + (nOld - nNew) - shiftAfter;
  if (x0 < 0 || x1 < x0 || x1 > nOld) return full(oldText_, newText_, oldVer_, newVer_);

  std::vector<diff::Hunk> got = diff::Lines(lines(oldText_, x0, x1), lines(newText_, w0, w1));
  for (diff::Hunk& h : got) h.A0 += x0, h.A1 += x0, h.B0 += w0, h.B1 += w0;
  // A block of lines typed among equal ones could stand at several places; keep it where
  // the edit was.
  for (size_t r = 0; r < got.size(); ++r) {
    diff::Hunk& h = got[r];
    if (h.A0 != h.A1) continue;
    const int64_t size = h.B1 - h.B0;
    const int64_t lowest = r > 0 ? std::max(w0, got[r - 1].B1 + 1) : w0;
    int64_t highest = w1 - size;
    if (r + 1 < got.size()) highest = std::min(highest, got[r + 1].B0 - size - 1);
    int64_t top = h.B0, bottom = h.B0;
    while (top > lowest && sameLine(newText_, top - 1, top + size - 1)) --top;
    while (bottom < highest && sameLine(newText_, bottom, bottom + size)) ++bottom;
    int64_t best = h.B0, most = overlap(h.B0, size, lo, hi);
    for (int64_t p = top; p <= bottom; ++p) {
      const int64_t o = overlap(p, size, lo, hi);
      if (o > most) best = p, most = o;
    }
    const int64_t by = best - h.B0;
    h.A0 += by, h.A1 += by, h.B0 += by, h.B1 += by;
  }
  before.insert(before.end(), got.begin(), got.end());
  before.insert(before.end(), after.begin(), after.end());
  hunks_ = mergeHunks(std::move(before));
  bump();
}

}  // namespace kestrava::editor
