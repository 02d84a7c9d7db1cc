#pragma once
// Cutting a line into the tokens of the word diff and the character diff. Internal.
#include <string_view>
#include <vector>

#include "diff/words.h"

namespace kestrava::diff {

std::vector<Range> wordTokens(std::string_view line);
std::vector<Range> charTokens(std::string_view line);

}  // namespace kestrava::diff
