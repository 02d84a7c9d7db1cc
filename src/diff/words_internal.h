#pragma once
// Internal to the diff module.
#include <span>
#include <string>

#include "diff/words.h"

namespace kestrava::diff {

// The highlights of hunk h given exactly its old lines and its new lines.
hunkWords wordsOfLines(const Hunk& h, uint8_t mode, std::span<const std::string> a,
                       std::span<const std::string> b);

}  // namespace kestrava::diff
