#pragma once
// Blocks for the nodes of one large Build. A file load builds thousands of nodes at
// once; carving them in order from a few large aligned slabs (each one huge page
// where the system offers them) costs a handful of page faults instead of one per
// leaf. A slab is returned when the last node carved from it is freed, and each of
// its pages soon after the nodes on it are (in batches; see Bulk).
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "rope/node.h"

namespace kestrava::rope {

class Slabs {
 public:
  // Every slab is aligned to its size, so a node finds its slab by masking.
  static constexpr size_t SlabSize = size_t(2) << 20;

  // total: the bytes of all blocks the caller will ask for (each rounded to 8). With
  // grow, for a caller that cannot tell, each slab is twice the one before, from 64 KiB
  // up to whole slabs.
  explicit Slabs(size_t total, bool grow = false) : left_(total), grow_(grow) {}
  ~Slabs();
  Slabs(const Slabs&) = delete;
  Slabs& operator=(const Slabs&) = delete;

  // A block of `bytes` for one node; the node must be flagged as a slab node.
  void* Alloc(size_t bytes);
  static size_t Round(size_t bytes) { return (bytes + 7) & ~size_t(7); }
  // Called when a node carved from a slab is freed; bytes as given to Alloc.
  static void Release(void* block, size_t bytes);
  // Carves no more from the current slab, whose emptied pages then go back (they wait while
  // it is carved); the next Alloc starts a new one.
  void Retire();

  // While one lives on a thread, the pages that thread empties are given back only
  // when the last one ends, and only in slabs that still hold other nodes: freeing a
  // whole rope (a document closed) then costs no system call per batch of pages, and
  // the slabs it empties go back whole.
  class Bulk {
   public:
    Bulk();
    ~Bulk();
    Bulk(const Bulk&) = delete;
    Bulk& operator=(const Bulk&) = delete;
  };

 private:
  // A thread's slab filled within this time of the one before is carved much at a time.
  static constexpr std::chrono::milliseconds QuickFill{50};
  void next(size_t atLeast);
  char* cur_ = nullptr;
  size_t used_ = 0, cap_ = 0, left_;
  bool grow_;
  std::chrono::steady_clock::time_point started_{};  // of the current slab, with grow
};

}  // namespace kestrava::rope
