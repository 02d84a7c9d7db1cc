#pragma once
// Templates (ERB, Jinja): host text between tags, code inside them, each with its own
// tokenizer, both states packed into one. In host text the state is the host's (which must
// stay below 2^62); inside tag T bits 62-63 hold T's index + 1, bits 40-55 the low 16 bits
// of the host state and bits 0-39 the code state.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/syntax/tokens.h"

namespace kestrava::syntax {

struct templateTag {
  std::string open{};
  std::string close{};
  bool comment = false;  // the inside is comment, not code
};

// Invariants: one to three tags; every opener non-empty and starting with the first tag's
// first byte; a tag whose opener extends another's comes first.
struct templateConfig {
  std::shared_ptr<const Tokenizer> host{};  // null: host text is plain
  std::shared_ptr<const Tokenizer> code{};  // null: code is plain
  std::vector<templateTag> tags{};
  std::string marks{};   // one of these directly after an opener joins it
  std::string trims{};   // one of these directly before a closer joins it
  std::string escape{};  // looks like an opener but is host text; empty for none
};

class templateLexer final : public Tokenizer {
 public:
  explicit templateLexer(templateConfig config) : c_(std::move(config)) {}
  uint64_t Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const override;
  const templateConfig& config() const { return c_; }

  // The offset of the next tag opener at or after pos and its tag's index; (size, 0) when none.
  std::pair<size_t, size_t> opener(std::string_view line, size_t pos) const;

 private:
  templateConfig c_;
};

}  // namespace kestrava::syntax
