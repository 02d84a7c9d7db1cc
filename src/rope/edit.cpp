// Replacing a range of a rope.
#include <algorithm>
#include <cstring>

#include "rope/rope.h"
#include "rope/tree.h"

namespace kestrava::rope {

namespace {

constexpr int MaxDepth = 96;  // far above any balanced tree's height

// Counts of the leaf that results from replacing [lf, lt) of `old` by s, whose bytes
// are already in `fresh`. For a valid leaf only the code points around the edit are
// counted again: every lead or ASCII byte starts a code point wherever decoding began.
scan::Info editedCounts(const Node* old, size_t lf, size_t lt, std::string_view s, const char* fresh,
                        size_t n) {
  if (!NodeAlloc::Valid(old)) return scan::Full(fresh, n);
  std::string_view t = old->text();
  size_t ws = lf, we = lt;
  while (ws > 0 && ws < t.size() && scan::IsCont(static_cast<unsigned char>(t[ws]))) ws--;
  while (we < t.size() && scan::IsCont(static_cast<unsigned char>(t[we]))) we++;
  scan::Info before = scan::OfValidCut(t.data() + ws, we - ws);
  scan::Info after = scan::Full(fresh + ws, (we - ws) - (lt - lf) + s.size());
  return {minus(old->sum, before.sum).add(after.sum), after.valid};
}

// The replacement done inside one leaf with the path above it copied, when the range
// lies in one leaf, the result fits in a leaf and no neighbouring leaf boundary can
// come to split a sequence. Null when that does not apply.
NodePtr editInLeaf(const Node* root, int64_t from, int64_t to, std::string_view s) {
  const Node* path[MaxDepth];
  bool right[MaxDepth];
  int depth = 0;
  const Node* n = root;
  int64_t off = 0;
  while (!n->IsLeaf()) {
    if (depth == MaxDepth) return nullptr;
    int64_t lb = n->left->sum.Bytes;
    path[depth] = n;
    if (to - off <= lb) {
      right[depth++] = false;
      n = n->left;
    } else if (from - off >= lb) {
      right[depth++] = true;
      off += lb;
      n = n->right;
    } else {
      return nullptr;
    }
  }
  size_t len = size_t(n->sum.Bytes), lf = size_t(from - off), lt = size_t(to - off);
  size_t size = len - (lt - lf) + s.size();
  if (size == 0 || size > size_t(MaxLeaf)) return nullptr;

  Node* fresh = NodeAlloc::NewLeaf(size);
  char* p = NodeAlloc::LeafBytes(fresh);
  const char* q = n->text().data();
  std::memcpy(p, q, lf);
  std::memcpy(p + lf, s.data(), s.size());
  std::memcpy(p + lf + s.size(), q + lt, len - lt);
  bool leftSafe = lf >= 3 || off == 0 || !scan::IsCont(static_cast<unsigned char>(p[0]));
  bool rightSafe = len - lt >= 3 || off + int64_t(len) == root->sum.Bytes || !scan::EndsOpen(p, size);
  if (!leftSafe || !rightSafe) {
    NodeAlloc::Free(fresh);
    return nullptr;
  }
  NodePtr child = NodeAlloc::Seal(fresh, editedCounts(n, lf, lt, s, p, size));
  Summary delta = minus(child->sum, n->sum);
  while (depth > 0) {
    const Node* up = path[--depth];
    Summary sum = up->sum.add(delta);
    child = right[depth] ? NodeAlloc::Branch(NodePtr::Share(up->left), std::move(child), sum, up->height)
                         : NodeAlloc::Branch(std::move(child), NodePtr::Share(up->right), sum, up->height);
  }
  return child;
}

}  // namespace

NodePtr ReplaceBytes(const NodePtr& n, int64_t from, int64_t to, std::string_view s) {
  int64_t len = Sum(n).Bytes;
  from = std::clamp<int64_t>(from, 0, len);
  to = std::clamp<int64_t>(to, 0, len);
  if (to < from) to = from;
  if (!n) return Build(s);
  if (from == to && s.empty()) return n;
  if (NodePtr r = editInLeaf(n.get(), from, to, s)) return r;
  auto [head, rest] = splitAt(n.get(), from);
  NodePtr tail = splitAt(rest.get(), to - from).second;
  return Join(Join(std::move(head), Build(s)), std::move(tail));
}

NodePtr Replace(const NodePtr& n, int64_t a, int64_t b, std::string_view s) {
  int64_t runes = Sum(n).Runes;
  int64_t from = std::clamp<int64_t>(std::min(a, b), 0, runes);
  int64_t to = std::clamp<int64_t>(std::max(a, b), 0, runes);
  return ReplaceBytes(n, ByteOfRune(n, from), ByteOfRune(n, to), s);
}

}  // namespace kestrava::rope
