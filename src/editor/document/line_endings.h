#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "rope/batch.h"
#include "rope/load.h"
#include "rope/rope.h"

namespace kestrava::editor {

// Line-end codes, one byte per line break: 'n' LF, 'c' CRLF, 'r' CR.
inline constexpr char codeLF = 'n';
inline constexpr char codeCRLF = 'c';
inline constexpr char codeCR = 'r';

// The form of every line break of a text, in order: codes[i] belongs to the
// break that ends line i.
struct lineEnds {
  rope::Text codes;
  int64_t crlf = 0;  // number of 'c' codes
  int64_t cr = 0;    // number of 'r' codes

  int64_t size() const { return codes.Len(); }
  // Adds sign times the 'c' and 'r' counts of a code string.
  void count(std::string_view s, int sign);
  // The code of break i; 'n' outside the breaks.
  char at(int64_t i) const;
  // Codes [from, to) replaced by s, counts adjusted.
  lineEnds replace(int64_t from, int64_t to, std::string_view s) const;
  // Codes replaced at once by a sorted list of ranges, counts adjusted.
  lineEnds replace(std::span<const rope::Splice> cuts) const;
  // The codes of n new breaks of an edit that removed the breaks
  // [oldLine, oldEndLine); own holds the codes read from the edit's text.
  std::string made(int64_t oldLine, int64_t oldEndLine, int64_t n, std::string_view own) const;
  // "\n", "\r\n" or "\r": the form most breaks have.
  std::string_view dominant() const;
  // Every break with the given code.
  lineEnds convert(char code) const;
};

// The text with "\n" breaks only and its code string (empty when the text
// holds no "\r", meaning every break is LF).
std::pair<std::string, std::string> readEnds(std::string_view s);

// The normalised text and its line-end codes.
std::pair<rope::Text, lineEnds> newLineEnds(std::string_view s);

// The codes of the break forms a file load recorded.
lineEnds endsOf(const rope::BreakForms& forms);

// Writes the text with every break in the form its code gives.
rope::WriteResult writeText(const rope::Text& text, const lineEnds& ends, rope::Writer w);

// Content equality of two ropes, by identity first, then chunk by chunk.
bool sameText(const rope::Text& a, const rope::Text& b);

// Repairs CR breaks followed by an empty LF line for breaks [from, to]: such
// an LF becomes CRLF, so that writing and reading back keeps the lines.
lineEnds fixCR(const rope::Text& text, const lineEnds& ends, int64_t from, int64_t to);

// "\r\n" for 'c', "\r" for 'r', "\n" otherwise.
std::string_view ending(char code);
// 'r' for "\r", 'c' for "\r\n", 'n' for anything else.
char endCode(std::string_view ending);

}  // namespace kestrava::editor
