#include "i18n/doc_key.h"

#include "base/unicode.h"
#include "base/utf8.h"

namespace kestrava::i18n {
namespace {

struct charAt {
  size_t size;
  bool space;
};

charAt charAtOf(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {1, c == ' ' || (c >= '\t' && c <= '\r')};
  utf8::Decoded d = utf8::DecodeRune(s, i);
  return {size_t(d.size), unicode::IsSpace(d.rune)};
}

}  // namespace

std::string normDocKey(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    charAt ch = charAtOf(text, i);
    if (ch.space) {
      i += ch.size;
      continue;
    }
    // One word, copied whole, after a blank unless it is the first.
    const size_t start = i;
    // Printable ASCII, the bulk of any documentation, without decoding.
    while (i < text.size() && static_cast<unsigned char>(text[i]) > ' ' && static_cast<unsigned char>(text[i]) < 0x80) {
      i++;
    }
    if (i < text.size()) ch = charAtOf(text, i);
    while (i < text.size() && !ch.space) {
      i += ch.size;
      if (i < text.size()) ch = charAtOf(text, i);
    }
    if (!out.empty()) out += ' ';
    out.append(text, start, i - start);
    if (i < text.size()) i += ch.size;
  }
  return out;
}

}  // namespace kestrava::i18n
