#pragma once
// For benchmarks that weigh the rope's own node blocks against the general allocator.

namespace kestrava::rope {

// While on, nodes made on any thread take their blocks from malloc; nodes made before keep
// theirs. Off by default.
void UseGeneralAllocator(bool on);

}  // namespace kestrava::rope
