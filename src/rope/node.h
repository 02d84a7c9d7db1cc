#pragma once
// The rope's tree node and its owning handle. Nodes are immutable once built and are
// shared between versions and threads; ownership is an intrusive atomic count.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrava::rope {

// Counts of a piece of text. Code points follow the one decoding rule of base/utf8.h
// (every byte of an invalid or truncated sequence is one code point and one unit).
struct Summary {
  int64_t Bytes = 0;
  int64_t Runes = 0;  // code points
  int64_t Units = 0;  // UTF-16 code units
  int64_t Lines = 0;  // "\n" bytes

  Summary add(const Summary& o) const {
    return {Bytes + o.Bytes, Runes + o.Runes, Units + o.Units, Lines + o.Lines};
  }
  friend bool operator==(const Summary&, const Summary&) = default;
};

class NodePtr;

// One tree node. A leaf (height 1) holds its own copy of 1..4099 bytes, stored right
// after the node in the same allocation; an interior node has both children.
class Node {
 public:
  Summary sum;                  // of the whole subtree
  const Node* left = nullptr;   // interior nodes only
  const Node* right = nullptr;  // interior nodes only
  int16_t height = 1;           // 1 for a leaf

  bool IsLeaf() const { return height == 1; }
  // The leaf's bytes; empty for an interior node.
  std::string_view text() const {
    return IsLeaf() ? std::string_view(bytes(), size_t(sum.Bytes)) : std::string_view();
  }

  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

 private:
  friend class NodePtr;
  friend struct NodeAlloc;
  Node() = default;
  const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }

  uint16_t flags_ = 0;  // see NodeAlloc
  mutable std::atomic<uint32_t> refs_{1};
  // The subtree's content hash once asked for (0: not yet); see Hash.
  mutable std::atomic<uint64_t> hash_{0};

  void Retain() const { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference, true when it was the last (the node is then the caller's to free).
  bool Unref() const {
    // A sole owner needs no read-modify-write: nobody else can gain a reference.
    return refs_.load(std::memory_order_acquire) == 1 || refs_.fetch_sub(1, std::memory_order_acq_rel) == 1;
  }
  void Release() const {
    if (Unref()) Destroy(this);
  }
  static void Destroy(const Node* n);
};
// A leaf's bytes follow its node; a node fills one 64-byte block class exactly.
static_assert(sizeof(Node) == 64);

// Shared ownership of a node; null is the empty rope.
class NodePtr {
 public:
  NodePtr() = default;
  NodePtr(std::nullptr_t) {}  // NOLINT: null is the empty rope
  NodePtr(const NodePtr& o) : p_(o.p_) {
    if (p_) p_->Retain();
  }
  NodePtr(NodePtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  NodePtr& operator=(const NodePtr& o) {
    NodePtr(o).swap(*this);
    return *this;
  }
  NodePtr& operator=(NodePtr&& o) noexcept {
    NodePtr(std::move(o)).swap(*this);
    return *this;
  }
  ~NodePtr() {
    if (p_) p_->Release();
  }

  // Takes over one reference that the caller already holds.
  static NodePtr Adopt(const Node* n) {
    NodePtr r;
    r.p_ = n;
    return r;
  }
  // Shares n: adds a reference.
  static NodePtr Share(const Node* n) {
    if (n) n->Retain();
    return Adopt(n);
  }
  // Gives up ownership without releasing.
  const Node* Release() {
    const Node* n = p_;
    p_ = nullptr;
    return n;
  }

  const Node* get() const { return p_; }
  const Node* operator->() const { return p_; }
  const Node& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void swap(NodePtr& o) noexcept {
    const Node* t = p_;
    p_ = o.p_;
    o.p_ = t;
  }
  friend bool operator==(const NodePtr& a, const NodePtr& b) { return a.p_ == b.p_; }
  friend bool operator==(const NodePtr& a, std::nullptr_t) { return a.p_ == nullptr; }

 private:
  const Node* p_ = nullptr;
};

}  // namespace kestrava::rope
