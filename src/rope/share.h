#pragma once
// Ranges of a rope taken and put in as ropes: the leaves inside the range are shared, not
// copied, so an undo step can keep a large old text for the cost of a few nodes.
#include <cstdint>

#include "rope/node.h"

namespace kestrava::rope {

// The rope of bytes [from, to) of n (clamped); n itself for the whole of it.
NodePtr SubRope(const NodePtr& n, int64_t from, int64_t to);
// n with bytes [from, to) (clamped) replaced by the rope piece; piece itself for the whole.
NodePtr ReplaceRope(const NodePtr& n, int64_t from, int64_t to, const NodePtr& piece);

}  // namespace kestrava::rope
