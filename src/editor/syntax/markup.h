#pragma once
// Tag-based markup (HTML, XML, Svelte). Script and style element content and Svelte's brace
// expressions go to embedded tokenizers whose state rides in bits 16-63 of the state.
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "editor/syntax/tokens.h"

namespace kestrava::syntax {

struct markupConfig {
  bool html = false;                          // script and style elements have content
  std::shared_ptr<const Tokenizer> script{};  // script content and brace expressions
  std::shared_ptr<const Tokenizer> style{};   // style content
  bool braces = false;                        // "{" opens an expression (needs script)
  std::shared_ptr<const Tokenizer> ts{};      // script content with lang="ts"
};

class lexer;

class markupLexer final : public Tokenizer {
 public:
  explicit markupLexer(markupConfig config);
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override;
  const markupConfig& config() const { return c_; }

 private:
  struct scan;
  markupConfig c_;
  // The script tokenizer when it is the generic lexer, which can stop at the "}" that ends
  // a brace expression instead of reading the rest of the line for every expression.
  const lexer* scriptLexer_ = nullptr;
};

// The first offset at which needle occurs in text ignoring case (simple folding), or -1.
int64_t indexFold(std::string_view text, std::string_view needle);

}  // namespace kestrava::syntax
