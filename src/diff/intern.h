#pragma once
// Dense ids for lines and for arbitrary integers. Internal to the diff module.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "diff/scratch.h"

namespace kestrava::diff {

// Renumbers both lists densely (0, 1, 2 ... in order of first appearance, old list
// first); returns the number of distinct values.
int32_t denseIds(std::span<const int32_t> a, std::span<const int32_t> b, bigVector<int32_t>& outA,
                 bigVector<int32_t>& outB);

// The string form of the same; returns the number of distinct strings.
int32_t internLines(std::span<const std::string_view> a, std::span<const std::string_view> b,
                    bigVector<int32_t>& outA, bigVector<int32_t>& outB);

}  // namespace kestrava::diff
