#include "diff/intern.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "diff/lines.h"

namespace kestrava::diff {

namespace {

uint64_t mix(uint64_t h) {
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ULL;
  h ^= h >> 32;
  return h;
}

uint64_t hashBytes(std::string_view s) {
  const char* p = s.data();
  size_t len = s.size();
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ (len * 0xff51afd7ed558ccdULL);
  while (len >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ mix(w)) * 0xc4ceb9fe1a85ec53ULL;
    p += 8, len -= 8;
  }
  if (len) {
    uint64_t w = 0;
    std::memcpy(&w, p, len);
    h = (h ^ mix(w)) * 0xc4ceb9fe1a85ec53ULL;
  }
  return mix(h);
}

// Open addressing with linear probing. A slot holds an id + 1 (0 is free) and the upper
// hash bits, so that most mismatches never touch the values. Memory that is touched for
// the first time is expensive, so the table starts at half the number of values (a diff
// of two versions of one text shares most lines) and doubles when it fills up.
template <class T, class Hash, class Same>
class numbering {
 public:
  numbering(size_t values, Hash h, Same s) : hash(h), same(s) {
    firsts.reserve(values);
    resize(std::bit_ceil(values / 2 + 16));
  }

  uint64_t hashOf(const T& v) const { return hash(v); }
  void prefetch(uint64_t h) const { __builtin_prefetch(&slots[size_t(h) & mask]); }

  // The id of v (whose hash is h), a new one (the count so far) when v was not seen before.
  int32_t id(const T& v, uint64_t h) {
    uint32_t tag = uint32_t(h >> 32);
    for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
      slot& s = slots[i];
      if (s.id == 0) {
        int32_t fresh = int32_t(firsts.size());
        firsts.push_back(v);
        s = {tag, fresh + 1};
        if (firsts.size() * 10 > slots.size() * 7) resize(slots.size() * 2);
        return fresh;
      }
      if (s.tag == tag && same(firsts[size_t(s.id - 1)], v)) return s.id - 1;
    }
  }

  int32_t count() const { return int32_t(firsts.size()); }

 private:
  struct slot {
    uint32_t tag = 0;
    int32_t id = 0;
  };

  void resize(size_t cap) {
    slots.assign(cap, slot{});
    mask = cap - 1;
    for (size_t k = 0; k < firsts.size(); k++) {
      uint64_t h = hash(firsts[k]);
      size_t i = size_t(h) & mask;
      while (slots[i].id != 0) i = (i + 1) & mask;
      slots[i] = {uint32_t(h >> 32), int32_t(k + 1)};
    }
  }

  Hash hash;
  Same same;
  bigVector<slot> slots;
  size_t mask = 0;
  bigVector<T> firsts;  // the first value of each id
};

template <class T, class Hash, class Same>
int32_t number(std::span<const T> a, std::span<const T> b, bigVector<int32_t>& outA, bigVector<int32_t>& outB,
               Hash hash, Same same) {
  numbering<T, Hash, Same> ids(a.size() + b.size(), hash, same);
  // Hashes go ahead in small batches whose slots are fetched early: the lookups are
  // random accesses into a large table, and this lets their cache misses overlap.
  constexpr size_t batch = 16;
  auto walk = [&](std::span<const T> in, bigVector<int32_t>& out) {
    out.resize(in.size());
    uint64_t hs[batch];
    for (size_t i = 0; i < in.size(); i += batch) {
      size_t k = std::min(batch, in.size() - i);
      for (size_t j = 0; j < k; j++) {
        hs[j] = ids.hashOf(in[i + j]);
        ids.prefetch(hs[j]);
      }
      for (size_t j = 0; j < k; j++) out[i + j] = ids.id(in[i + j], hs[j]);
    }
  };
  walk(a, outA);
  walk(b, outB);
  return ids.count();
}

}  // namespace

int32_t denseIds(std::span<const int32_t> a, std::span<const int32_t> b, bigVector<int32_t>& outA,
                 bigVector<int32_t>& outB) {
  return number<int32_t>(
      a, b, outA, outB, [](int32_t v) { return mix(uint64_t(uint32_t(v)) * 0x9e3779b97f4a7c15ULL); },
      [](int32_t x, int32_t y) { return x == y; });
}

int32_t internLines(std::span<const std::string_view> a, std::span<const std::string_view> b,
                    bigVector<int32_t>& outA, bigVector<int32_t>& outB) {
  return number<std::string_view>(a, b, outA, outB, hashBytes,
                                  [](std::string_view x, std::string_view y) { return x == y; });
}

Interned Intern(std::span<const std::string_view> oldLines, std::span<const std::string_view> newLines) {
  bigVector<int32_t> a, b;
  internLines(oldLines, newLines, a, b);
  return Interned{{a.begin(), a.end()}, {b.begin(), b.end()}};
}

Interned Intern(std::span<const std::string> oldLines, std::span<const std::string> newLines) {
  std::vector<std::string_view> a(oldLines.begin(), oldLines.end()), b(newLines.begin(), newLines.end());
  return Intern(a, b);
}

}  // namespace kestrava::diff
