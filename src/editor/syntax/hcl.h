#pragma once
// HCL: the generic lexer, then keywords that root a reference ("data.x") become variables,
// and "<<WORD" / "<<-WORD" at a line's end starts a here-document. Inside one the state is
// 0xFE in the low byte and the delimiter's hclHash in bits 8-39; else the generic state.
#include <cstdint>
#include <string_view>

#include "editor/syntax/lexer.h"

namespace kestrava::syntax {

inline constexpr uint64_t hclHeredocMode = 0xFE;

// 32-bit FNV-1a.
uint32_t hclHash(std::string_view text);

class hclLexer final : public Tokenizer {
 public:
  explicit hclLexer(lexConfig config) : lex_(std::move(config)) {}
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override;

 private:
  lexer lex_;
};

}  // namespace kestrava::syntax
