#pragma once
// Markdown: block structure per line, inline structure with mdInline, and fenced code
// coloured by the language its info string names. State: bits 0-39 the fenced language's
// state, bit 40 inside a fence, bit 41 tilde fence, bits 42-45 fence length (3-15),
// bits 46-53 the language's 1-based table position, bit 54 inside an HTML comment.
#include <cstdint>
#include <string_view>
#include <vector>

#include "editor/syntax/tokens.h"

namespace kestrava::syntax {

class markdownLexer final : public Tokenizer {
 public:
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override;
};

// Appends the inline tokens of line[from:], merging with the line's tokens from index base
// on; true when the line ends inside an HTML comment that it opened.
bool mdInline(std::string_view line, size_t from, std::vector<Token>& toks, size_t base);

}  // namespace kestrava::syntax
