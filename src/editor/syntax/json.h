#pragma once
// JSON: the generic lexer, then quoted object keys (a string run followed by ":") become
// properties. The state is the generic lexer's.
#include "editor/syntax/lexer.h"

namespace kestrava::syntax {

class jsonLexer final : public Tokenizer {
 public:
  explicit jsonLexer(lexConfig config) : lex_(std::move(config)) {}
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override;

 private:
  lexer lex_;
};

}  // namespace kestrava::syntax
