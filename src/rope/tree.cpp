// Building, joining and splitting ropes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "rope/rope.h"
#include "rope/tree.h"

namespace kestrava::rope {

namespace {

NodePtr share(const Node* n) { return NodePtr::Share(n); }

// The tree over leaves [i, j), whose byte ranges of s are [cuts[k], cuts[k + 1]).
// Leaves are made in order as the halving reaches them, so that every branch joins
// nodes that are still in the cache.
NodePtr buildRange(std::string_view s, const std::vector<size_t>& cuts, size_t i, size_t j, Slabs* slabs) {
  if (i == j) return nullptr;
  if (j - i == 1) return leaf(s.substr(cuts[i], cuts[i + 1] - cuts[i]), slabs);
  size_t m = (i + j) / 2;
  NodePtr l = buildRange(s, cuts, i, m, slabs);
  NodePtr r = buildRange(s, cuts, m, j, slabs);
  return branch(std::move(l), std::move(r), slabs);
}

// Builds of at least this many leaves (1 MiB) take their nodes from slabs; smaller
// ones, such as a paste, gain little and would each map memory of their own.
constexpr size_t SlabLeaves = 256;

unsigned char firstByte(const Node* n) {
  while (!n->IsLeaf()) n = n->left;
  return static_cast<unsigned char>(n->text().front());
}

unsigned char lastByte(const Node* n) {
  while (!n->IsLeaf()) n = n->right;
  return static_cast<unsigned char>(n->text().back());
}

}  // namespace

size_t leafCut(const unsigned char* s, size_t p, size_t n, size_t want) {
  size_t q = p + want;
  if (q >= n) return n;
  if (!scan::IsCont(s[q])) return q;
  // q is inside a code point only when a valid sequence that starts at most three
  // bytes before it (and not before the leaf) runs past it.
  size_t lim = std::max(p, q - 3);
  size_t l = q - 1;
  while (l > lim && scan::IsCont(s[l])) l--;
  if (scan::IsCont(s[l])) return q;
  int len = scan::SeqLen(s + l, n - l);
  return len > 0 && l + size_t(len) > q ? l + size_t(len) : q;
}

NodePtr buildTree(std::vector<NodePtr>& leaves, size_t i, size_t j) {
  if (i == j) return nullptr;
  if (j - i == 1) return std::move(leaves[i]);
  size_t m = (i + j) / 2;
  NodePtr l = buildTree(leaves, i, m);
  NodePtr r = buildTree(leaves, m, j);
  return branch(std::move(l), std::move(r));
}

NodePtr balance(NodePtr l, NodePtr r) {
  if (!l) return r;
  if (!r) return l;
  int32_t hl = l->height, hr = r->height;
  if (hl - hr > 1) {
    if (height(l->left) < height(l->right)) {
      const Node* lr = l->right;
      l = branch(branch(share(l->left), share(lr->left)), share(lr->right));
    }
    return branch(share(l->left), branch(share(l->right), std::move(r)));
  }
  if (hr - hl > 1) {
    if (height(r->right) < height(r->left)) {
      const Node* rl = r->left;
      r = branch(share(rl->left), branch(share(rl->right), share(r->right)));
    }
    return branch(branch(std::move(l), share(r->left)), share(r->right));
  }
  return branch(std::move(l), std::move(r));
}

NodePtr joinRaw(NodePtr a, NodePtr b) {
  if (!a) return b;
  if (!b) return a;
  if (a->IsLeaf() && b->IsLeaf() && a->sum.Bytes + b->sum.Bytes <= MaxLeaf) {
    size_t na = size_t(a->sum.Bytes), nb = size_t(b->sum.Bytes);
    Node* n = NodeAlloc::NewLeaf(na + nb);
    char* p = NodeAlloc::LeafBytes(n);
    std::memcpy(p, a->text().data(), na);
    std::memcpy(p + na, b->text().data(), nb);
    // The junction splits no sequence, so the counts simply add up.
    return NodeAlloc::Seal(n, {a->sum.add(b->sum), NodeAlloc::Valid(a.get()) && NodeAlloc::Valid(b.get())});
  }
  int32_t ha = a->height, hb = b->height;
  if (ha > hb + 1) {
    const Node* an = a.get();
    return balance(share(an->left), joinRaw(share(an->right), std::move(b)));
  }
  if (hb > ha + 1) {
    const Node* bn = b.get();
    return balance(joinRaw(std::move(a), share(bn->left)), share(bn->right));
  }
  return branch(std::move(a), std::move(b));
}

std::pair<NodePtr, NodePtr> splitAt(const Node* n, int64_t i) {
  if (!n) return {nullptr, nullptr};
  if (i <= 0) return {nullptr, share(n)};
  if (i >= n->sum.Bytes) return {share(n), nullptr};
  if (n->IsLeaf()) return {leafPiece(n, 0, size_t(i)), leafPiece(n, size_t(i), size_t(n->sum.Bytes))};
  int64_t lb = n->left->sum.Bytes;
  if (i < lb) {
    auto [x, y] = splitAt(n->left, i);
    return {std::move(x), joinRaw(std::move(y), share(n->right))};
  }
  auto [x, y] = splitAt(n->right, i - lb);
  return {joinRaw(share(n->left), std::move(x)), std::move(y)};
}

Summary Sum(const NodePtr& n) { return n ? n->sum : Summary{}; }

Summary Summarize(std::string_view s) { return scan::Full(s.data(), s.size()).sum; }

NodePtr Build(std::string_view s) {
  if (s.size() <= size_t(MaxLeaf)) return leaf(s);  // what an edit inserts: one leaf
  const auto* u = reinterpret_cast<const unsigned char*>(s.data());
  std::vector<size_t> cuts{0};
  cuts.reserve(s.size() / MaxLeaf + 2);
  for (size_t p = 0; p < s.size();) cuts.push_back(p = leafCut(u, p, s.size(), MaxLeaf));
  size_t leaves = cuts.size() - 1;
  if (leaves < SlabLeaves) return buildRange(s, cuts, 0, leaves, nullptr);
  // Every leaf block (each rounded up to its class) and the leaves - 1 interior ones.
  const size_t node = NodeAlloc::BlockBytes(sizeof(Node));
  Slabs slabs(leaves * (node + BlockStep) + s.size() + (leaves - 1) * node);
  return buildRange(s, cuts, 0, leaves, &slabs);
}

NodePtr Join(NodePtr a, NodePtr b) {
  if (!a) return b;
  if (!b) return a;
  if (!scan::IsCont(firstByte(b.get())) || lastByte(a.get()) < 0x80)
    return joinRaw(std::move(a), std::move(b));
  // The junction may split a multi-byte sequence. Leaves that split one would count
  // its bytes as invalid, so the bytes of that sequence get a leaf of their own.
  int64_t la = a->sum.Bytes;
  std::string w;
  Read(a, la - 3, la, w);
  size_t t = w.size();
  Read(b, 0, 3, w);
  const auto* u = reinterpret_cast<const unsigned char*>(w.data());
  for (size_t p = 0; p < t; p++) {
    if (scan::IsCont(u[p])) continue;
    int len = scan::SeqLen(u + p, w.size() - p);
    if (size_t(len) <= t - p) continue;
    int64_t at = la - int64_t(t - p);
    NodePtr head = splitAt(a.get(), at).first;
    NodePtr tail = splitAt(b.get(), at + len - la).second;
    return joinRaw(joinRaw(std::move(head), leaf(std::string_view(w).substr(p, size_t(len)))),
                   std::move(tail));
  }
  return joinRaw(std::move(a), std::move(b));
}

std::pair<NodePtr, NodePtr> Split(const NodePtr& n, int64_t i) { return splitAt(n.get(), i); }

}  // namespace kestrava::rope
