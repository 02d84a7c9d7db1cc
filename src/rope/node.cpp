#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "rope/rope.h"
#include "rope/tree.h"

namespace kestrava::rope {

namespace {

// Blocks are kept in per-thread lists by size class, because every edit frees one
// path of nodes and a leaf of up to 4 KiB and allocates their replacements; the
// general allocator is slow at that rate and size. A block may be freed on any thread.
// Classes are 64 bytes apart, so a leaf wastes little of its block; fewer leaf-sized
// blocks are kept idle than node-sized ones.
constexpr size_t Step = 64, SmallLimit = 1024;
constexpr size_t Classes = (sizeof(Node) + MaxLeaf + 3 + Step - 1) / Step;
constexpr int CacheDepth = 32, LargeDepth = 8;

struct BlockCache {
  void* blocks[Classes][CacheDepth];
  int count[Classes] = {};
  ~BlockCache();
};
thread_local BlockCache cache;
// Set once the thread's cache is gone; nodes released later go straight to free.
thread_local bool cacheGone = false;

BlockCache::~BlockCache() {
  for (size_t c = 0; c < Classes; c++)
    for (int i = 0; i < count[c]; i++) std::free(blocks[c][i]);
  cacheGone = true;
}

// The size class of a block, the size that class allocates and how many it keeps.
size_t classOf(size_t bytes) { return (bytes - 1) / Step; }
size_t classSize(size_t c) { return (c + 1) * Step; }
int depthOf(size_t c) { return classSize(c) <= SmallLimit ? CacheDepth : LargeDepth; }

void* allocBlock(size_t bytes) {
  size_t c = classOf(bytes);
  if (!cacheGone && cache.count[c] > 0) return cache.blocks[c][--cache.count[c]];
  void* mem = std::malloc(classSize(c));
  if (!mem) throw std::bad_alloc();
  return mem;
}

void freeBlock(void* mem, size_t bytes) {
  size_t c = classOf(bytes);
  if (!cacheGone && cache.count[c] < depthOf(c)) {
    cache.blocks[c][cache.count[c]++] = mem;
    return;
  }
  std::free(mem);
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

void NodeAlloc::Free(const Node* n) {
  if (n->height >= BulkHeight) {
    Slabs::Bulk bulk;
    n->left->Release();
    n->right->Release();
  } else if (!n->IsLeaf()) {
    n->left->Release();
    n->right->Release();
  }
  bool slab = n->flags_ & SlabFlag;
  size_t bytes = blockSize(n);
  n->~Node();
  if (slab) {
    Slabs::Release(const_cast<Node*>(n), bytes);
  } else {
    freeBlock(const_cast<Node*>(n), bytes);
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
