#pragma once
// Structural checks of a rope shared by the rope's tests.
#include <string>
#include <vector>

#include "rope/rope.h"

namespace kestrava::rope::testing {

// Largest leaf any operation may leave: Build ends a leaf on a code-point boundary
// up to three bytes past MaxLeaf.
inline constexpr int64_t MaxAnyLeaf = MaxLeaf + 3;

inline void collectLeaves(const Node* n, std::vector<const Node*>& out) {
  if (!n) return;
  if (n->IsLeaf()) {
    out.push_back(n);
    return;
  }
  collectLeaves(n->left, out);
  collectLeaves(n->right, out);
}

inline std::vector<int64_t> LeafSizes(const NodePtr& n) {
  std::vector<const Node*> leaves;
  collectLeaves(n.get(), leaves);
  std::vector<int64_t> sizes;
  for (const Node* l : leaves) sizes.push_back(l->sum.Bytes);
  return sizes;
}

// The first broken invariant below n, or "" when there is none: summaries add up
// (leaves by the counting rule), heights are exact and balanced, leaves are neither
// empty nor too long.
inline std::string checkNode(const Node* n) {
  if (n->IsLeaf()) {
    if (n->left || n->right) return "leaf with children";
    if (n->sum.Bytes < 1 || n->sum.Bytes > MaxAnyLeaf)
      return "leaf of " + std::to_string(n->sum.Bytes) + " bytes";
    if (!(Summarize(n->text()) == n->sum)) return "leaf summary differs from its bytes";
    return "";
  }
  if (!n->left || !n->right) return "interior node with one child";
  if (n->height != 1 + std::max(n->left->height, n->right->height)) return "wrong height";
  int d = n->left->height - n->right->height;
  if (d > 1 || d < -1) return "unbalanced node";
  if (!(n->left->sum.add(n->right->sum) == n->sum)) return "interior summary differs from its children";
  if (std::string e = checkNode(n->left); !e.empty()) return e;
  return checkNode(n->right);
}

inline std::string CheckRope(const NodePtr& n) {
  if (!n) return "";
  if (std::string e = checkNode(n.get()); !e.empty()) return e;
  // Leaf boundaries never split a code point, so the counts depend on the text only.
  if (!(Summarize(Text(n).String()) == n->sum)) return "summary depends on the leaf boundaries";
  return "";
}

}  // namespace kestrava::rope::testing
