#include "rope/slab.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// The sanitizer sees slab memory as one block: mark what is not a live node.
#define POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace kestrava::rope {

namespace {

// At the start of every slab; the nodes follow it.
struct SlabHead {
  std::atomic<uint64_t> live;  // nodes carved and not yet freed, plus one while carving
  size_t length;               // bytes mapped
};
constexpr size_t HeadBytes = 64;
static_assert(sizeof(SlabHead) <= HeadBytes);

SlabHead* headOf(const void* block) {
  return reinterpret_cast<SlabHead*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(Slabs::SlabSize - 1));
}

#if defined(__linux__)
// length bytes at an address aligned to SlabSize: map more and trim the ends.
void* mapAligned(size_t length) {
  size_t span = length + Slabs::SlabSize;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  uintptr_t b = reinterpret_cast<uintptr_t>(raw);
  uintptr_t a = (b + Slabs::SlabSize - 1) & ~uintptr_t(Slabs::SlabSize - 1);
  if (a > b) munmap(raw, a - b);
  if (b + span > a + length) munmap(reinterpret_cast<void*>(a + length), b + span - (a + length));
  if (length == Slabs::SlabSize) madvise(reinterpret_cast<void*>(a), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(a);
}
void unmap(void* p, size_t length) { munmap(p, length); }
#else
void* mapAligned(size_t length) {
  void* p = std::aligned_alloc(Slabs::SlabSize, Slabs::SlabSize);
  if (!p) throw std::bad_alloc();
  return p;
}
void unmap(void* p, size_t) { std::free(p); }
#endif

// Freed full-size slabs kept for the next large build (a file closed and another
// opened, a reload), which then needs neither new mappings nor fresh pages.
constexpr size_t KeepSlabs = 16;
struct SlabCache {
  std::mutex mu;
  void* slabs[KeepSlabs];
  size_t count = 0;
};
SlabCache& slabCache() {
  static SlabCache* c = new SlabCache;  // never destroyed: slabs may be freed at exit
  return *c;
}

void* takeSlab(size_t length) {
  if (length != Slabs::SlabSize) return mapAligned(length);
  SlabCache& c = slabCache();
  {
    std::lock_guard lock(c.mu);
    if (c.count > 0) return c.slabs[--c.count];
  }
  return mapAligned(length);
}

void drop(SlabHead* h) {
  if (h->live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  size_t length = h->length;
  h->~SlabHead();
  if (length == Slabs::SlabSize) {
    SlabCache& c = slabCache();
    std::lock_guard lock(c.mu);
    if (c.count < KeepSlabs) {
      c.slabs[c.count++] = h;
      return;
    }
  }
  UNPOISON(h, length);  // the addresses may be mapped again for others
  unmap(h, length);
}

}  // namespace

Slabs::~Slabs() {
  if (cur_) drop(reinterpret_cast<SlabHead*>(cur_));
}

void Slabs::next(size_t atLeast) {
  if (cur_) drop(reinterpret_cast<SlabHead*>(cur_));
  cur_ = nullptr;
  // Page granularity: a slab of only what the rest of the build needs.
  size_t want = std::min(SlabSize, std::max(HeadBytes + std::max(left_, atLeast), size_t(4096)));
  want = (want + 4095) & ~size_t(4095);
  char* p = static_cast<char*>(takeSlab(want));
  new (p) SlabHead{{1}, want};
  POISON(p + HeadBytes, want - HeadBytes);
  cur_ = p;
  used_ = HeadBytes;
  cap_ = want;
}

void* Slabs::Alloc(size_t bytes) {
  bytes = Round(bytes);
  if (!cur_ || cap_ - used_ < bytes) next(bytes);
  void* p = cur_ + used_;
  UNPOISON(p, bytes);
  used_ += bytes;
  left_ -= std::min(left_, bytes);
  reinterpret_cast<SlabHead*>(cur_)->live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void Slabs::Release(void* block, size_t bytes) {
  POISON(block, Round(bytes));
  drop(headOf(block));
}

}  // namespace kestrava::rope
