#pragma once
// Diff and patch text, classified line by line by its first characters; the state is always
// 0. Install it with TokenizerFunc.
#include <cstdint>
#include <string_view>
#include <vector>

#include "editor/syntax/tokens.h"

namespace kestrava::syntax {

uint64_t tokenizeDiff(std::string_view line, uint64_t state, std::vector<Token>& toks);

}  // namespace kestrava::syntax
