#pragma once
// An allocator for the large scratch lists of one diff, and for the diff model's lists of
// lines that it hands to the diff. Large blocks are mapped and populated in one call:
// faulting fresh memory in page by page can cost more than the diff itself (notably on
// virtual machines), and a diff touches all of it anyway.
#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <vector>

namespace kestrava::diff {

template <class T>
struct bigAlloc {
  using value_type = T;
  static constexpr size_t mapAbove = size_t(1) << 20;
#ifdef MADV_POPULATE_WRITE
  static constexpr int populateWrite = MADV_POPULATE_WRITE;
#else
  static constexpr int populateWrite = 23;  // older headers; older kernels reject it harmlessly
#endif

  bigAlloc() = default;
  template <class U>
  bigAlloc(const bigAlloc<U>&) {}

  T* allocate(size_t n) {
    size_t bytes = n * sizeof(T);
    if (bytes < mapAbove) return static_cast<T*>(::operator new(bytes));
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // A hint: where it is not supported the pages are faulted in on first use.
    madvise(p, bytes, populateWrite);
    return static_cast<T*>(p);
  }

  void deallocate(T* p, size_t n) {
    size_t bytes = n * sizeof(T);
    if (bytes < mapAbove)
      ::operator delete(p);
    else
      munmap(p, bytes);
  }

  template <class U>
  bool operator==(const bigAlloc<U>&) const {
    return true;
  }
};

template <class T>
using bigVector = std::vector<T, bigAlloc<T>>;

}  // namespace kestrava::diff
