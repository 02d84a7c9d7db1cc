/*
 * Cuts a line into byte ranges that cover it without gaps or overlaps, since each token starts
 * where the last one ended. Both cutters decode one character at a time and then extend the token:
 * words by the kind of character, characters by the marks that follow. An invalid byte never
 * extends a token.
 */
#include "diff/tokens.h"

#include "base/unicode.h"
#include "base/utf8.h"

namespace kestrava::diff {

namespace {

enum class kind { word, space, other };

kind kindOf(utf8::Decoded d) {
  if (d.size == 1 && d.rune == utf8::RuneError) return kind::other;  // an invalid byte
  char32_t r = d.rune;
  if (r == '_' || unicode::IsLetter(r) || unicode::IsDigit(r)) return kind::word;
  // A line feed is kept out of the blanks, so it forms a token of its own.
  if (r != '\n' && unicode::IsSpace(r)) return kind::space;
  return kind::other;
}

bool extendsCluster(char32_t r) {
  if (r == 0x200D || (r >= 0xFE00 && r <= 0xFE0F)) return true;
  auto c = unicode::CategoryOf(r);
  return c == unicode::Category::Mn || c == unicode::Category::Me;
}

}  // namespace

std::vector<Range> wordTokens(std::string_view line) {
  std::vector<Range> out;
  size_t i = 0;
  while (i < line.size()) {
    utf8::Decoded d = utf8::DecodeRune(line, i);
    kind k = kindOf(d);
    size_t end = i + size_t(d.size);
    if (k != kind::other) {
      // Only words and blanks grow into runs: "ab  c" gives 0 to 2, 2 to 4 and 4 to 5.
      while (end < line.size()) {
        utf8::Decoded nx = utf8::DecodeRune(line, end);
        if (kindOf(nx) != k) break;
        end += size_t(nx.size);
      }
    }
    out.push_back({int64_t(i), int64_t(end)});
    i = end;
  }
  return out;
}

std::vector<Range> charTokens(std::string_view line) {
  std::vector<Range> out;
  size_t i = 0;
  while (i < line.size()) {
    // The first character is taken whatever it is, so a mark at the start of the line still gets a
    // token.
    size_t end = i + size_t(utf8::DecodeRune(line, i).size);
    while (end < line.size()) {
      utf8::Decoded nx = utf8::DecodeRune(line, end);
      bool invalid = nx.size == 1 && nx.rune == utf8::RuneError;
      if (invalid || !extendsCluster(nx.rune)) break;
      end += size_t(nx.size);
    }
    out.push_back({int64_t(i), int64_t(end)});
    i = end;
  }
  return out;
}

}  // namespace kestrava::diff
