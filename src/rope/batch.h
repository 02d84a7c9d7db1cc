#pragma once
// Replacing many ranges of a rope at once, as typing at many carets does.
#include <cstdint>
#include <span>
#include <string_view>

#include "rope/node.h"

namespace kestrava::rope {

// One replacement of a batch: bytes [From, To) of the rope become Text.
struct Splice {
  int64_t From = 0;
  int64_t To = 0;
  std::string_view Text;
};

// n with every range of a list sorted by From replaced at once: the text that ReplaceBytes
// gives applied splice by splice, each at its range shifted by the ones before it. One walk
// copies each touched leaf once and shares every untouched subtree. Ranges clamp as in
// ReplaceBytes, and one that starts before the end of the one before it starts at that end.
// With dropped, adds to it the bytes of the leaves of n that the result no longer holds
// (the ones a splice touched), which an old version keeps alive on its own. With lines
// (two per splice), gives for each splice the lines of n holding its clamped From and To,
// as Text::LineOf would, counted in the leaves the walk copies anyway.
NodePtr ReplaceBatch(const NodePtr& n, std::span<const Splice> splices, int64_t* dropped = nullptr,
                     std::span<int64_t> lines = {});

}  // namespace kestrava::rope
