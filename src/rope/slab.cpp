#include "rope/slab.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "rope/poison.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kestrava::rope {

namespace {

constexpr size_t PageSize = 4096;
constexpr size_t SlabPages = Slabs::SlabSize / PageSize;
// Emptied pages are given back in batches, so that freeing a whole rope page by page
// costs a few system calls, not one per page.
constexpr uint32_t ReleaseBatch = 16;

// At the start of every slab; the nodes follow it. Besides the slab's own count, every
// page counts the nodes that overlap it: a page whose nodes are all freed is given back
// to the system while the rest of the slab lives on, so that a rope edited all over
// does not keep its load's memory.
struct SlabHead {
  std::atomic<uint64_t> live;                   // nodes carved and not yet freed, plus one while carving
  size_t length;                                // bytes mapped
  std::atomic<bool> carving;                    // pages may still receive nodes
  std::atomic<bool> split;                      // some pages were given back
  std::atomic<uint32_t> emptied;                // pages emptied, for the batches
  std::atomic<uint64_t> empty[SlabPages / 64];  // emptied pages not yet given back
  std::atomic<uint16_t> pages[SlabPages];       // nodes overlapping each page
};
constexpr size_t HeadBytes = (sizeof(SlabHead) + 63) & ~size_t(63);
static_assert(HeadBytes < PageSize);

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
  return reinterpret_cast<void*>(a);
}
void unmap(void* p, size_t length) { munmap(p, length); }
// Pages the system may take back; they read as zeros when touched again.
void discard(void* p, size_t length) { madvise(p, length, MADV_DONTNEED); }
void hugePages(void* p, size_t length, bool on) { madvise(p, length, on ? MADV_HUGEPAGE : MADV_NOHUGEPAGE); }
#else
void* mapAligned(size_t length) {
  void* p = std::aligned_alloc(Slabs::SlabSize, Slabs::SlabSize);
  if (!p) throw std::bad_alloc();
  return p;
}
void unmap(void* p, size_t) { std::free(p); }
void discard(void*, size_t) {}
void hugePages(void*, size_t, bool) {}
#endif

// Freed full-size slabs kept for the next large build (a file closed and another
// opened, a reload), which then needs no new mapping. Their pages are given back: a
// kept slab costs address space only.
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
  markHandedOut(h, length);  // the addresses may be mapped again for others
  if (length == Slabs::SlabSize) {
    discard(h, length);
    SlabCache& c = slabCache();
    std::lock_guard lock(c.mu);
    if (c.count < KeepSlabs) {
      c.slabs[c.count++] = h;
      return;
    }
  }
  unmap(h, length);
}

// Gives back the emptied pages of a slab that is no longer carved, in runs.
void releaseEmpty(SlabHead* h) {
  if (!h->split.exchange(true, std::memory_order_relaxed)) hugePages(h, h->length, false);
  char* base = reinterpret_cast<char*>(h);
  for (size_t w = 0; w < SlabPages / 64; w++) {
    uint64_t bits = h->empty[w].exchange(0, std::memory_order_acq_rel);
    // A page emptied while the slab was carved may have been carved again since; no
    // node is carved any more, so a page whose count is 0 now stays empty.
    for (uint64_t b = bits; b; b &= b - 1) {
      int k = __builtin_ctzll(b);
      if (h->pages[w * 64 + size_t(k)].load(std::memory_order_acquire) != 0) bits &= ~(uint64_t(1) << k);
    }
    while (bits) {
      int first = __builtin_ctzll(bits);
      uint64_t run = bits >> first;
      int len = run == ~uint64_t(0) ? 64 - first : __builtin_ctzll(~run);
      discard(base + (w * 64 + size_t(first)) * PageSize, size_t(len) * PageSize);
      bits &= len + first >= 64 ? 0 : ~uint64_t(0) << (first + len);
    }
  }
}

// The slabs whose page release waits for the end of this thread's Bulk, each held by
// one count of its own so that it stays mapped. A full list releases as it goes.
constexpr size_t MaxDeferred = 64;
struct Deferred {
  int depth = 0;
  size_t count = 0;
  SlabHead* slabs[MaxDeferred];
};
thread_local Deferred deferred;

// Whether the release of h's emptied pages was put off to the end of the Bulk.
bool deferRelease(SlabHead* h) {
  Deferred& d = deferred;
  if (d.depth == 0) return false;
  for (size_t i = 0; i < d.count; i++)
    if (d.slabs[i] == h) return true;
  if (d.count == MaxDeferred) return false;
  h->live.fetch_add(1, std::memory_order_relaxed);
  d.slabs[d.count++] = h;
  return true;
}

// The pages that a block of `bytes` at `offset` in its slab overlaps.
std::pair<size_t, size_t> pagesOf(size_t offset, size_t bytes) {
  return {offset / PageSize, (offset + bytes - 1) / PageSize};
}

}  // namespace

Slabs::~Slabs() { Retire(); }

void Slabs::Retire() {
  if (!cur_) return;
  auto* h = reinterpret_cast<SlabHead*>(cur_);
  h->carving.store(false, std::memory_order_release);
  // The pages emptied while it was carved wait no longer.
  if (h->emptied.load(std::memory_order_relaxed) != 0 && !deferRelease(h)) releaseEmpty(h);
  drop(h);
  cur_ = nullptr;
}

void Slabs::next(size_t atLeast) {
  Retire();
  // A large build faults its slab in as one huge page, and so does a thread that carves much
  // at a time (an edit at thousands of carets), for which one fault costs far less than 512.
  // A thread that carves a block or two a keystroke gets its pages one at a time: a huge
  // page's fault (zeroing 2 MiB, compacting memory first if it must) would fall inside one
  // keystroke.
  bool quick = false;
  if (grow_) {
    const auto now = std::chrono::steady_clock::now();
    quick = now - started_ < QuickFill;
    started_ = now;
  }
  if (grow_) left_ = std::max(2 * cap_, size_t(64) << 10);
  // Page granularity: a slab of only what the rest of the build needs, unless that is
  // most of a slab: a whole one is faulted in as one huge page and can be kept.
  size_t want = std::min(SlabSize, std::max(HeadBytes + std::max(left_, atLeast), size_t(4096)));
  want = want >= SlabSize / 4 * 3 ? SlabSize : (want + 4095) & ~size_t(4095);
  char* p = static_cast<char*>(takeSlab(want));
  if (want == SlabSize) hugePages(p, want, !grow_ || quick);
  std::memset(p, 0, HeadBytes);
  auto* h = new (p) SlabHead;
  h->live.store(1, std::memory_order_relaxed);
  h->length = want;
  h->carving.store(true, std::memory_order_relaxed);
  markIdle(p + HeadBytes, want - HeadBytes);
  cur_ = p;
  used_ = HeadBytes;
  cap_ = want;
}

void* Slabs::Alloc(size_t bytes) {
  bytes = Round(bytes);
  if (!cur_ || cap_ - used_ < bytes) next(bytes);
  void* p = cur_ + used_;
  markHandedOut(p, bytes);
  auto* h = reinterpret_cast<SlabHead*>(cur_);
  auto [first, last] = pagesOf(used_, bytes);
  for (size_t i = first; i <= last; i++) h->pages[i].fetch_add(1, std::memory_order_relaxed);
  used_ += bytes;
  left_ -= std::min(left_, bytes);
  h->live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

void Slabs::Release(void* block, size_t bytes) {
  bytes = Round(bytes);
  markIdle(block, bytes);
  SlabHead* h = headOf(block);
  size_t offset = size_t(static_cast<char*>(block) - reinterpret_cast<char*>(h));
  auto [first, last] = pagesOf(offset, bytes);
  bool emptied = false, batch = false;
  // The page that holds the head stays.
  for (size_t i = std::max<size_t>(first, 1); i <= last; i++) {
    if (h->pages[i].fetch_sub(1, std::memory_order_acq_rel) != 1) continue;
    h->empty[i / 64].fetch_or(uint64_t(1) << (i % 64), std::memory_order_acq_rel);
    emptied = true;
    batch |= (h->emptied.fetch_add(1, std::memory_order_relaxed) + 1) % ReleaseBatch == 0;
  }
  // A slab still being carved may put new nodes on an emptied page; its pages wait. Within
  // a Bulk every emptied page goes at its end, not only whole batches.
  if (emptied && !h->carving.load(std::memory_order_acquire) && !deferRelease(h) && batch) releaseEmpty(h);
  drop(h);  // last: it may unmap the slab
}

Slabs::Bulk::Bulk() { deferred.depth++; }

Slabs::Bulk::~Bulk() {
  Deferred& d = deferred;
  if (--d.depth > 0) return;
  for (size_t i = 0; i < d.count; i++) {
    SlabHead* h = d.slabs[i];
    // Only the hold taken above left: the whole slab goes back at once.
    if (h->live.load(std::memory_order_acquire) > 1) releaseEmpty(h);
    drop(h);
  }
  d.count = 0;
}

}  // namespace kestrava::rope
