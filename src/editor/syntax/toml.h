#pragma once
// TOML: the generic lexer, then table headers become types and bare or dotted keys
// before "=" become properties. The state is the generic lexer's.
#include "editor/syntax/lexer.h"

namespace kestrava::syntax {

class tomlLexer final : public Tokenizer {
 public:
  explicit tomlLexer(lexConfig config) : lex_(std::move(config)) {}
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override;

 private:
  lexer lex_;
};

}  // namespace kestrava::syntax
