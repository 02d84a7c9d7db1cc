/*
 * Both functions clamp the range, hand back an existing rope when it covers everything, and
 * otherwise assemble the result with Split and Join.
 */
#include "rope/share.h"

#include <algorithm>

#include "rope/rope.h"

namespace kestrava::rope {

NodePtr SubRope(const NodePtr& n, int64_t from, int64_t to) {
  const int64_t len = Sum(n).Bytes;
  from = std::clamp<int64_t>(from, 0, len);
  to = std::clamp<int64_t>(to, from, len);
  if (from == 0 && to == len) return n;
  // Cutting at to first leaves from valid as an offset into the left part.
  return Split(Split(n, to).first, from).second;
}

NodePtr ReplaceRope(const NodePtr& n, int64_t from, int64_t to, const NodePtr& piece) {
  const int64_t len = Sum(n).Bytes;
  from = std::clamp<int64_t>(from, 0, len);
  to = std::clamp<int64_t>(to, from, len);
  if (from == 0 && to == len) return piece;
  return Join(Join(Split(n, from).first, piece), Split(n, to).second);
}

}  // namespace kestrava::rope
