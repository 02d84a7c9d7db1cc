#pragma once
// Marks the memory of node blocks for the address sanitizer and for valgrind: a block that
// holds no live node (idle in a thread's cache, given back to its slab, not carved yet)
// reads as an error there, as memory freed to the general allocator would.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define KESTRAVA_ROPE_VALGRIND 1
#endif

namespace kestrava::rope {

#if defined(KESTRAVA_ROPE_VALGRIND)
inline bool askValgrind() { return RUNNING_ON_VALGRIND != 0; }
// Asked once: outside valgrind the client requests are skipped altogether.
inline const bool underValgrind = askValgrind();
#endif

// No node lives in [p, p + n) until it is handed out again.
inline void markIdle(void* p, size_t n) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(p, n);
#endif
#if defined(KESTRAVA_ROPE_VALGRIND)
  if (underValgrind) VALGRIND_MAKE_MEM_NOACCESS(p, n);
#endif
  (void)p, (void)n;
}

// [p, p + n) is handed out: writable, its contents not yet defined.
inline void markHandedOut(void* p, size_t n) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#endif
#if defined(KESTRAVA_ROPE_VALGRIND)
  if (underValgrind) VALGRIND_MAKE_MEM_UNDEFINED(p, n);
#endif
  (void)p, (void)n;
}

}  // namespace kestrava::rope
