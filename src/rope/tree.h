#pragma once
// Building blocks shared by the rope's operations: node construction and the
// balancing join. Not part of the module's interface.
#include <cstddef>
#include <string_view>
#include <vector>

#include "rope/node.h"
#include "rope/rope.h"
#include "rope/scan.h"
#include "rope/slab.h"

namespace kestrava::rope {

// Node blocks come in sizes this many bytes apart.
inline constexpr size_t BlockStep = 64;

struct NodeAlloc {
  static constexpr uint32_t ValidFlag = 1;  // leaf bytes are entirely valid UTF-8
  static constexpr uint32_t SlabFlag = 2;   // the node's block belongs to a slab
  // The block was carved for one large build (a file opened, a text built): freed, it
  // goes back to its slab, whose emptied pages go back to the system, instead of to the
  // freeing thread's idle blocks, so that closing a large document keeps none of it.
  static constexpr uint32_t BuildFlag = 4;
  // Every block is one of a few sizes, BlockStep bytes apart; its class is kept in the
  // flags from this bit up, so that a freed block can serve any node of its class.
  static constexpr uint32_t ClassShift = 3;
  static constexpr size_t Classes = (sizeof(Node) + MaxLeaf + 3 + BlockStep - 1) / BlockStep;
  static constexpr size_t ClassOf(size_t bytes) { return (bytes - 1) / BlockStep; }
  // The bytes of a block of class c, and of the block that a node of `bytes` gets.
  static constexpr size_t ClassBytes(size_t c) { return (c + 1) * BlockStep; }
  static constexpr size_t BlockBytes(size_t bytes) { return ClassBytes(ClassOf(bytes)); }
  static size_t BlockClass(const Node* n) { return n->flags_ >> ClassShift; }

  // A leaf of n bytes whose contents the caller writes through LeafBytes and then
  // seals with the counts. Returns one owned reference. With slabs, the block is
  // carved from them.
  static Node* NewLeaf(size_t n, Slabs* slabs = nullptr);
  static char* LeafBytes(Node* leaf) { return reinterpret_cast<char*>(leaf + 1); }
  static NodePtr Seal(Node* leaf, const scan::Info& info) {
    leaf->sum = info.sum;
    leaf->flags_ = uint16_t((leaf->flags_ & ~ValidFlag) | (info.valid ? ValidFlag : 0));
    return NodePtr::Adopt(leaf);
  }
  // An interior node over two non-null children, adopting their references.
  static NodePtr Branch(NodePtr l, NodePtr r, const Summary& sum, int32_t height, Slabs* slabs = nullptr);
  // A block for a node of `bytes`, carved from the slabs when there are some.
  static Node* NewNode(size_t bytes, Slabs* slabs);
  static bool Valid(const Node* leaf) { return leaf->flags_ & ValidFlag; }
  static bool IsSlab(const Node* n) { return n->flags_ & SlabFlag; }
  static bool IsBuilt(const Node* n) { return n->flags_ & BuildFlag; }
  // The subtree hash a node keeps once computed; 0 while it has none. Any thread may
  // store it: every thread computes the same value.
  static uint64_t KeptHash(const Node* n) { return n->hash_.load(std::memory_order_relaxed); }
  static void KeepHash(const Node* n, uint64_t h) { n->hash_.store(h, std::memory_order_relaxed); }
  static void Free(const Node* n);
};

inline int32_t height(const Node* n) { return n ? n->height : 0; }

// A leaf holding a copy of s, counted from scratch (null for an empty s).
NodePtr leaf(std::string_view s, Slabs* slabs = nullptr);
// A leaf holding a piece of an existing leaf; counts cheaply when that leaf is valid.
NodePtr leafPiece(const Node* from, size_t start, size_t end);
// l followed by r without any rebalancing; returns the other when one is null.
NodePtr branch(NodePtr l, NodePtr r, Slabs* slabs = nullptr);
// branch(l, r) after one rotation step, given that l and r are balanced; does not
// build the node that the rotation would replace.
NodePtr balance(NodePtr l, NodePtr r);
// Join for two ropes whose junction splits no valid multi-byte sequence.
NodePtr joinRaw(NodePtr a, NodePtr b);
std::pair<NodePtr, NodePtr> splitAt(const Node* n, int64_t i);

// The end of the leaf that Build starts at p of s[0, n): whole code points until at
// least `want` bytes (MaxLeaf for Build) are taken. Reads at most three bytes past them.
size_t leafCut(const unsigned char* s, size_t p, size_t n, size_t want);
// The tree Build makes over a list of leaves (halving, no rotations); takes them.
NodePtr buildTree(std::vector<NodePtr>& leaves, size_t i, size_t j);

inline Summary minus(const Summary& a, const Summary& b) {
  return {a.Bytes - b.Bytes, a.Runes - b.Runes, a.Units - b.Units, a.Lines - b.Lines};
}

}  // namespace kestrava::rope
