#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "rope/rope.h"
#include "rope/tree.h"

namespace kestrava::rope {

namespace {

// Blocks are kept in per-thread lists by size class, because every edit frees one
// path of nodes and a leaf of up to 4 KiB and allocates their replacements, and an edit
// at thousands of places frees and allocates thousands of each at once; the general
// allocator is slow at that rate and size and hands such runs back to the system only
// to fault them in again. A block may be freed on any thread. Classes are 64 bytes
// apart, so a leaf wastes little of its block. Free blocks are chained through their
// first word.
constexpr size_t Step = 64;
constexpr size_t Classes = (sizeof(Node) + MaxLeaf + 3 + Step - 1) / Step;
// Idle bytes kept per thread: enough for the nodes of one edit all over a 32 MiB text.
constexpr size_t CacheBytes = size_t(48) << 20;

struct BlockCache {
  void* head[Classes] = {};
  size_t bytes = 0;
  ~BlockCache();
};
thread_local BlockCache cache;
// Set once the thread's cache is gone; nodes released later go straight to free.
thread_local bool cacheGone = false;

BlockCache::~BlockCache() {
  for (void*& h : head) {
    while (h) {
      void* next = *static_cast<void**>(h);
      std::free(h);
      h = next;
    }
  }
  cacheGone = true;
}

// The size class of a block and the size that class allocates.
size_t classOf(size_t bytes) { return (bytes - 1) / Step; }
size_t classSize(size_t c) { return (c + 1) * Step; }

void* allocBlock(size_t bytes) {
  size_t c = classOf(bytes);
  if (!cacheGone && cache.head[c]) {
    void* mem = cache.head[c];
    cache.head[c] = *static_cast<void**>(mem);
    cache.bytes -= classSize(c);
    // Idle blocks are cold; the link to the one after the next is read on the next take.
    if (cache.head[c]) __builtin_prefetch(cache.head[c], 1);
    return mem;
  }
  void* mem = std::malloc(classSize(c));
  if (!mem) throw std::bad_alloc();
  return mem;
}

void freeBlock(void* mem, size_t bytes) {
  size_t c = classOf(bytes);
  if (cacheGone) {
    std::free(mem);
    return;
  }
  if (cache.bytes + classSize(c) > CacheBytes) {
    // The block just freed is likely in the processor cache and the next to be taken,
    // so it replaces the class's newest idle one instead of going itself.
    void* top = cache.head[c];
    if (!top) {
      std::free(mem);
      return;
    }
    cache.head[c] = *static_cast<void**>(top);
    cache.bytes -= classSize(c);
    std::free(top);
  }
  *static_cast<void**>(mem) = cache.head[c];
  cache.head[c] = mem;
  cache.bytes += classSize(c);
}

// Freeing a node of this height (a subtree of dozens of leaves) is a bulk free: the slab pages
// it empties are given back once, at its end.
constexpr int32_t BulkHeight = 7;

size_t blockSize(const Node* n) { return sizeof(Node) + (n->IsLeaf() ? size_t(n->sum.Bytes) : 0); }

}  // namespace

Node* NodeAlloc::NewNode(size_t bytes, Slabs* slabs) {
  if (!slabs) return new (allocBlock(bytes)) Node();
  Node* n = new (slabs->Alloc(bytes)) Node();
  n->flags_ = NodeAlloc::SlabFlag;
  return n;
}

Node* NodeAlloc::NewLeaf(size_t n, Slabs* slabs) {
  Node* leaf = NewNode(sizeof(Node) + n, slabs);
  leaf->sum.Bytes = int64_t(n);  // the block's size until the leaf is sealed
  return leaf;
}

NodePtr NodeAlloc::Branch(NodePtr l, NodePtr r, const Summary& sum, int32_t height, Slabs* slabs) {
  Node* n = NewNode(sizeof(Node), slabs);
  n->sum = sum;
  n->height = height;
  n->left = l.Release();
  n->right = r.Release();
  return NodePtr::Adopt(n);
}

namespace {

// Subtrees at least this high are freed through a queue (see Free).
constexpr int32_t QueuedHeight = 5;

void freeBlockOf(const Node* n) {
  bool slab = NodeAlloc::IsSlab(n);
  size_t bytes = blockSize(n);
  n->~Node();
  if (slab) {
    Slabs::Release(const_cast<Node*>(n), bytes);
  } else {
    freeBlock(const_cast<Node*>(n), bytes);
  }
}

}  // namespace

void NodeAlloc::Free(const Node* n) {
  if (n->height < QueuedHeight) {
    if (!n->IsLeaf()) {
      __builtin_prefetch(n->right);
      n->left->Release();
      n->right->Release();
    }
    freeBlockOf(n);
    return;
  }
  // A version dropped after an edit all over the text frees thousands of nodes that are
  // long out of the cache. Each child is prefetched when it is queued and its count read
  // only when the queue reaches it, so the misses overlap instead of coming one by one.
  std::optional<Slabs::Bulk> bulk;
  if (n->height >= BulkHeight) bulk.emplace();
  std::vector<const Node*> queue;
  queue.reserve(256);
  auto children = [&](const Node* x) {
    __builtin_prefetch(x->left, 1);
    __builtin_prefetch(x->right, 1);
    queue.push_back(x->left);
    queue.push_back(x->right);
  };
  children(n);
  freeBlockOf(n);
  for (size_t i = 0; i < queue.size(); ++i) {
    const Node* x = queue[i];
    if (!x->Unref()) continue;
    if (!x->IsLeaf()) children(x);
    freeBlockOf(x);
  }
}

void Node::Destroy(const Node* n) { NodeAlloc::Free(n); }

NodePtr leaf(std::string_view s, Slabs* slabs) {
  if (s.empty()) return nullptr;
  Node* n = NodeAlloc::NewLeaf(s.size(), slabs);
  return NodeAlloc::Seal(n, scan::CopyCount(NodeAlloc::LeafBytes(n), s.data(), s.size()));
}

NodePtr leafPiece(const Node* from, size_t start, size_t end) {
  if (start >= end) return nullptr;
  std::string_view s = from->text().substr(start, end - start);
  Node* n = NodeAlloc::NewLeaf(s.size());
  std::memcpy(NodeAlloc::LeafBytes(n), s.data(), s.size());
  bool valid = NodeAlloc::Valid(from);
  return NodeAlloc::Seal(n, valid ? scan::OfValidCut(s.data(), s.size()) : scan::Full(s.data(), s.size()));
}

NodePtr branch(NodePtr l, NodePtr r, Slabs* slabs) {
  if (!l) return r;
  if (!r) return l;
  Summary sum = l->sum.add(r->sum);
  int32_t h = 1 + std::max(l->height, r->height);
  return NodeAlloc::Branch(std::move(l), std::move(r), sum, h, slabs);
}

}  // namespace kestrava::rope
