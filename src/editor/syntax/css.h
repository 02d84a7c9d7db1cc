#pragma once
// CSS and the style-sheet dialects mapped to it. State: bits 0-3 the mode (0 code,
// 1 block comment), bits 8-15 the brace depth (0 to 255).
#include "editor/syntax/tokens.h"

namespace kestrava::syntax {

class cssLexer final : public Tokenizer {
 public:
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override;
};

}  // namespace kestrava::syntax
