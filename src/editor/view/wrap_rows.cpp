#include "editor/view/wrap_rows.h"

#include <algorithm>

namespace kestrava::editor {

namespace {

// Past this many changes a dependant rebuilds from scratch anyway.
constexpr size_t keptChanges = 1024;

}  // namespace

void wrapRows::reset(int count, bool wrapOn) {
  on = wrapOn;
  if (!on) {
    extra.clear();
    tree.clear();
    return;
  }
  extra.assign(size_t(std::max(count, 0)), unmeasured);
  stale = true;
  known = 0;
  version++;
  forgetChanges();
}

void wrapRows::set(int line, int rows) {
  if (!on || line < 0 || line >= count()) return;
  const int d = std::clamp(rows, 1, maxExtra + 1) - 1;
  int old = extra[size_t(line)];
  if (d == old) return;
  extra[size_t(line)] = uint16_t(d);
  version++;
  if (old == unmeasured) {
    known++;
    old = 0;
  }
  record(line, d - old);
  if (stale) return;
  const int n = count();
  for (int i = line + 1; i <= n; i += i & -i) tree[size_t(i)] += d - old;
}

int wrapRows::before(int line) {
  if (!on) return 0;
  if (stale) build();
  int sum = 0;
  for (int i = std::min(line, count()); i > 0; i -= i & -i) sum += tree[size_t(i)];
  return sum;
}

void wrapRows::build() {
  const int n = count();
  tree.assign(size_t(n) + 1, 0);
  // linear-time construction: each element passes its sum on to its parent
  for (int j = 1; j <= n; j++) {
    const uint16_t e = extra[size_t(j) - 1];
    if (e != unmeasured) tree[size_t(j)] += e;
    const int k = j + (j & -j);
    if (k <= n) tree[size_t(k)] += tree[size_t(j)];
  }
  stale = false;
}

void wrapRows::splice(int at, int removed, int inserted) {
  if (!on) return;
  const int n = count();
  at = std::clamp(at, 0, n);
  const int end = int(std::min<int64_t>(int64_t(at) + std::max(removed, 0), n));
  inserted = std::max(inserted, 0);
  // An edit that keeps the line count (typing on one line, a paste over as many lines)
  // moves no count: its lines become unmeasured in place, updating the tree when that is
  // cheaper than rebuilding it.
  const bool inPlace = end - at == inserted && !stale && int64_t(inserted) * 32 < n;
  for (int i = at; i < end; i++) {
    const uint16_t e = extra[size_t(i)];
    if (e == unmeasured) continue;
    known--;
    if (inPlace && e != 0)
      for (int j = i + 1; j <= n; j += j & -j) tree[size_t(j)] -= e;
  }
  const int kept = std::min(end - at, inserted);
  std::fill_n(extra.begin() + at, kept, unmeasured);
  if (inserted < end - at)
    extra.erase(extra.begin() + at + kept, extra.begin() + end);
  else
    extra.insert(extra.begin() + end, size_t(inserted - kept), unmeasured);
  if (!inPlace) stale = true;
  version++;
  forgetChanges();
}

int wrapRows::rows(int line) const {
  if (!on || line < 0 || line >= count()) return 1;
  uint16_t e = extra[size_t(line)];
  return e == unmeasured ? 1 : e + 1;
}

bool wrapRows::changesSince(uint64_t since, std::span<const rowChange>& out) const {
  if (since < recentFrom_ || since > version) return false;
  out = std::span<const rowChange>(recent_).subspan(size_t(since - recentFrom_));
  return true;
}

void wrapRows::record(int line, int delta) {
  if (recent_.size() >= keptChanges) {
    // older versions can no longer be followed; the version just made still can
    recent_.clear();
    recentFrom_ = version - 1;
  }
  recent_.push_back({line, delta});
}

void wrapRows::forgetChanges() {
  recent_.clear();
  recentFrom_ = version;
}

}  // namespace kestrava::editor
