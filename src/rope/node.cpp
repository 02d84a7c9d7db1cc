#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "rope/general_blocks.h"
#include "rope/poison.h"
#include "rope/rope.h"
#include "rope/tree.h"

namespace kestrava::rope {

namespace {

// Blocks are kept in per-thread stacks by size class, because every edit frees one
// path of nodes and a leaf of up to 4 KiB and allocates their replacements, and an edit
// at thousands of places frees and allocates thousands of each at once; the general
// allocator is slow at that rate and size. A block may be freed on any thread. Classes
// are 64 bytes apart, so a leaf wastes little of its block. The stacks hold the blocks'
// addresses rather than chaining the blocks through their first word: an idle block is
// long out of the processor cache, and a chain would make each take wait for the one
// before it; and an idle block can be marked unreadable for the sanitizers.
//
// A thread whose stack of a class is empty carves new blocks from slabs of its own (huge
// pages once it carves much), which give their emptied pages back to the system: typing at
// thousands of carets grows every leaf alike, so that every 64 keystrokes they all move up
// a class and the blocks of the class they left are idle at once. Past the cache's bound
// those go back to their slabs, whose pages then empty whole, where the general allocator
// would keep them among live blocks.
//
// The bound is what the thread reuses. A window ends with every large free (a version
// dropped after an edit all over the text, a document closed; not the path an edit
// replaces, nor the pieces it cuts and joins, which come and go many times per edit); the
// cache keeps no more than the thread drew from it in the
// window that ended or the one before, plus a little, and nothing when it drew none in
// either: a thread that only drops versions keeps no blocks, and once a document's versions
// are gone, its blocks and the pages they emptied go back (at once with ReleaseIdleBlocks).
constexpr size_t Classes = NodeAlloc::Classes;
// Idle bytes kept per thread at most: enough for the nodes of one edit all over a 32 MiB text.
constexpr size_t CacheBytes = size_t(48) << 20;
// Idle bytes a thread that draws on its cache may keep beyond what it drew, so that edits of
// leaves of slightly different sizes do not give back and carve blocks all the time.
constexpr size_t SlackBytes = size_t(1) << 20;
// A free of at least this many bytes of blocks ends the thread's window.
constexpr size_t WindowBytes = SlackBytes;
// How far ahead of its take an idle block is fetched for writing.
constexpr size_t Ahead = 6;
// The entries of Free's queue that stay allocated between frees.
constexpr size_t KeptQueue = size_t(16) << 10;

struct BlockCache {
  std::vector<void*> idle[Classes];
  size_t bytes = 0;  // idle
  // Of the current window: the idle bytes when it began, the fewest since, the bytes carved.
  size_t start = 0, low = 0, carved = 0;
  size_t drewBefore = 0;  // the bytes drawn in the window before
  Slabs carve{0, true};  // small slabs first: most threads make few nodes
  std::vector<const Node*> queue;  // Free's, kept so that a free allocates nothing
  ~BlockCache();

  // The bytes drawn in this window: taken from the idle ones, and carved.
  size_t drew() const { return start - low + carved; }
  void take(size_t n) {
    bytes -= n;
    low = std::min(low, bytes);
  }
  void trim(size_t keep);
  void endWindow();
};
// Made on a thread's first allocation; null until then, and once the thread's cache is gone
// (blocks freed on the thread later go straight back).
constinit thread_local BlockCache* ownCache = nullptr;
constinit thread_local bool cacheGone = false;
// Set by UseGeneralAllocator.
std::atomic<bool> generalBlocks{false};

size_t classSize(size_t c) { return NodeAlloc::ClassBytes(c); }

// A block that is not kept: back to its slab, or to the system when it has none.
void giveBack(void* mem, size_t c, bool slab) {
  if (slab) {
    Slabs::Release(mem, classSize(c));
  } else {
    std::free(mem);
  }
}

BlockCache::~BlockCache() {
  ownCache = nullptr;
  cacheGone = true;
  trim(0);
}

// Gives back idle blocks, the largest first, until at most keep bytes are idle.
void BlockCache::trim(size_t keep) {
  Slabs::Bulk bulk;  // the emptied pages go back once, at the end
  for (size_t c = Classes; c-- > 0 && bytes > keep;) {
    std::vector<void*>& v = idle[c];
    for (; !v.empty() && bytes > keep; bytes -= classSize(c)) {
      Slabs::Release(v.back(), classSize(c));
      v.pop_back();
    }
  }
}

void BlockCache::endWindow() {
  const size_t now = drew();
  // An edit may free pieces before it takes blocks, so one window without a take is no sign
  // that the thread is done; two in a row are.
  const bool idle = now == 0 && drewBefore == 0;
  const size_t keep = idle ? 0 : std::min(std::max(now, drewBefore), CacheBytes) + SlackBytes;
  if (bytes > keep) trim(keep);
  // The slab being carved may hold freed pages, which go back once it is carved no more.
  if (idle) carve.Retire();
  drewBefore = now;
  start = low = bytes;
  carved = 0;
  if (queue.capacity() > KeptQueue) queue = {};
}

[[gnu::noinline]] BlockCache* makeCache() {
  static thread_local BlockCache c;
  ownCache = &c;
  return &c;
}

// The thread's cache, made now unless it is gone.
BlockCache* threadCache() {
  BlockCache* c = ownCache;
  if (c || cacheGone) return c;
  return makeCache();
}

// A block of class c, and whether it belongs to a slab.
std::pair<void*, bool> allocBlock(size_t c) {
  BlockCache* cache = generalBlocks.load(std::memory_order_relaxed) ? nullptr : threadCache();
  if (!cache) {
    void* mem = std::malloc(classSize(c));
    if (!mem) throw std::bad_alloc();
    return {mem, false};
  }
  std::vector<void*>& v = cache->idle[c];
  if (v.empty()) {
    cache->carved += classSize(c);
    return {cache->carve.Alloc(classSize(c)), true};
  }
  void* mem = v.back();
  v.pop_back();
  cache->take(classSize(c));
  if (v.size() >= Ahead) __builtin_prefetch(v[v.size() - Ahead], 1);
  markHandedOut(mem, classSize(c));
  return {mem, true};
}

void freeBlock(void* mem, size_t c, bool slab) {
  // Only slab blocks are kept: a kept block may later be given back from another thread.
  // Past the bound the block just freed goes itself: its slab's counts are likely still
  // in the processor cache, where an idle block's are not.
  BlockCache* cache = ownCache;
  if (!cache || !slab) {
    giveBack(mem, c, slab);
    return;
  }
  const size_t drew = std::max(cache->drew(), cache->drewBefore);
  if (drew == 0 || cache->bytes + classSize(c) > std::min(drew, CacheBytes) + SlackBytes) {
    giveBack(mem, c, slab);
    return;
  }
  markIdle(mem, classSize(c));
  cache->idle[c].push_back(mem);
  cache->bytes += classSize(c);
}

// Freeing a node of this height (a subtree of dozens of leaves) is a bulk free: the slab pages
// it empties are given back once, at its end.
constexpr int32_t BulkHeight = 7;

}  // namespace

void ReleaseIdleBlocks() {
  BlockCache* c = ownCache;
  if (!c) return;
  c->trim(0);
  c->carve.Retire();
  c->start = c->low = c->carved = c->drewBefore = 0;
}

void UseGeneralAllocator(bool on) { generalBlocks.store(on, std::memory_order_relaxed); }

Node* NodeAlloc::NewNode(size_t bytes, Slabs* slabs) {
  const size_t c = ClassOf(bytes);
  void* mem;
  bool slab = true;
  if (slabs) {
    mem = slabs->Alloc(classSize(c));
  } else {
    std::tie(mem, slab) = allocBlock(c);
  }
  Node* n = new (mem) Node();
  n->flags_ = uint16_t((slab ? SlabFlag : 0) | (slabs ? BuildFlag : 0) | (c << ClassShift));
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

// Frees n's block; returns its bytes.
size_t freeBlockOf(const Node* n) {
  const bool slab = NodeAlloc::IsSlab(n), built = NodeAlloc::IsBuilt(n);
  const size_t c = NodeAlloc::BlockClass(n);
  n->~Node();
  if (built) {
    giveBack(const_cast<Node*>(n), c, true);
  } else {
    freeBlock(const_cast<Node*>(n), c, slab);
  }
  return classSize(c);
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
  BlockCache* cache = threadCache();
  std::vector<const Node*> gone;  // only once the thread's cache is gone
  std::vector<const Node*>& queue = cache ? cache->queue : gone;
  auto children = [&](const Node* x) {
    __builtin_prefetch(x->left, 1);
    __builtin_prefetch(x->right, 1);
    queue.push_back(x->left);
    queue.push_back(x->right);
  };
  children(n);
  size_t freed = freeBlockOf(n);
  for (size_t i = 0; i < queue.size(); ++i) {
    const Node* x = queue[i];
    if (!x->Unref()) continue;
    if (!x->IsLeaf()) children(x);
    freed += freeBlockOf(x);
  }
  queue.clear();
  if (cache && freed >= WindowBytes) cache->endWindow();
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
