// Every tokenizer of the language table over a document of any bytes: the first byte picks
// the row, the rest is split into lines at "\n" and tokenized from state 0, carrying the
// state. Each line's tokens must cover it (ends strictly increasing, the last at the line's
// length, kinds in range), and tokenizing it again from its carried state, after tokens
// already in the list, must give the same tokens and the same next state.
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/fuzz_input.h"
#include "common/languages.h"
#include "editor/syntax/tokens.h"

namespace kestrava::fuzz {
namespace {

using syntax::Token;
using syntax::Tokenizer;

void checkCovers(std::string_view line, const std::vector<Token>& toks, size_t from) {
  int64_t prev = 0;
  for (size_t i = from; i < toks.size(); i++) {
    FUZZ_CHECK(toks[i].End > prev);
    FUZZ_CHECK(toks[i].Kind < syntax::TokenKindCount);
    prev = toks[i].End;
  }
  FUZZ_CHECK(prev == int64_t(line.size()));
}

}  // namespace
}  // namespace kestrava::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrava::fuzz;
  input in(data, size);
  const auto& all = fuzzLanguages();
  const Tokenizer& t = *all[in.byte() % all.size()]->Tokenizer;
  std::string_view doc = in.rest();

  std::vector<Token> toks, again;
  uint64_t state = 0;
  size_t start = 0;
  while (true) {
    size_t nl = doc.find('\n', start);
    std::string_view line =
        doc.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    toks.clear();  // reused storage, as the highlighter reuses it
    uint64_t next = t.Tokenize(line, state, toks);
    checkCovers(line, toks, 0);

    // Resumed from the carried state, after tokens that must stay as they are.
    again.assign({Token{999, kestrava::syntax::TokenKeyword}, Token{1000, kestrava::syntax::TokenPlain}});
    FUZZ_CHECK(t.Tokenize(line, state, again) == next);
    FUZZ_CHECK(again.size() == toks.size() + 2);
    FUZZ_CHECK(again[0] == (Token{999, kestrava::syntax::TokenKeyword}));
    FUZZ_CHECK(again[1] == (Token{1000, kestrava::syntax::TokenPlain}));
    for (size_t i = 0; i < toks.size(); i++) FUZZ_CHECK(again[i + 2] == toks[i]);

    state = next;
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return 0;
}
