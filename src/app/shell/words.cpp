// Plain-word completions from a document's own text.
#include <algorithm>
#include <set>

#include "app/app.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace kestrava::app {

std::vector<editor::Completion> wordsOf(const editor::Buffer& b, std::string_view prefix) {
  const editor::Snapshot s = b.Snapshot();
  std::set<std::string> words;  // ordered by bytes, each once
  std::string word, carry;
  auto flush = [&] {
    if (word.size() > 2 && word != prefix) words.insert(word);
    word.clear();
  };
  s.Chunks(0, s.Len(), [&](std::string_view leaf) {
    // A character may straddle two leaves: keep its start for the next one.
    std::string joined;
    if (!carry.empty()) {
      joined = carry + std::string(leaf);
      leaf = joined;
      carry.clear();
    }
    size_t i = 0;
    while (i < leaf.size()) {
      const utf8::Decoded r = utf8::DecodeRune(leaf, i);
      if (r.rune == utf8::RuneError && r.size == 1 && leaf.size() - i < 4 &&
          static_cast<unsigned char>(leaf[i]) >= 0xC0) {  // a lead byte whose rest is in the next leaf
        carry = std::string(leaf.substr(i));
        break;
      }
      if (r.rune == '_' || unicode::IsLetter(r.rune) || unicode::IsDigit(r.rune))
        word.append(leaf.substr(i, size_t(r.size)));
      else
        flush();
      i += size_t(r.size);
    }
    return true;
  });
  flush();
  std::vector<editor::Completion> out;
  out.reserve(words.size());
  for (const std::string& w : words) out.push_back({.Label = w, .Detail = "word"});
  return out;
}

}  // namespace kestrava::app
