#pragma once
// Character classes and word motion: the word, subword and run boundaries on which caret
// motion, double-click selection and word deletion rest; and the normalisation of the
// selection list that every motion ends with. Offsets are byte offsets into the text;
// out-of-range offsets clamp. Nothing here keeps state.
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/document/selection.h"
#include "rope/rope.h"

namespace kestrava::editor {

// The three-way class of a code point used by word motion.
using charClass = uint8_t;
inline constexpr charClass classSpace = 0;
inline constexpr charClass classOther = 1;  // punctuation, symbols, anything else
inline constexpr charClass classWord = 2;

// "_", letters (L*) and decimal digits (Nd).
bool isWordRune(char32_t r);
// A Han, Hiragana or Katakana word character at or above U+2E80, or one of the prolonged
// sound marks U+30FC and U+FF70: each one is a word of its own.
bool isStandalone(char32_t r);
// Closing punctuation before which a typed opener still gets its closer: closing brackets
// and final quotes (Pe, Pf) and the CJK sentence and clause marks; false below U+0080.
bool isCJKAfterPunct(char32_t r);
// Han, Hiragana, Katakana or Hangul.
bool isCJKQuoteRune(char32_t r);

// classWord for word characters and the code points of extra (a language's additional
// word characters), classSpace for white space, classOther for the rest.
charClass classOf(char32_t r, std::string_view extra);
// Whether [start, end) of text stands as a whole word: neither the code point that ends at
// start nor the one that begins at end is a word character (extra: more word characters).
bool isWholeWord(std::string_view text, int64_t start, int64_t end, std::string_view extra);
// A word boundary between a and b although both are of class c: next to a stand-alone
// character.
bool apart(charClass c, char32_t a, char32_t b);

// The subword boundary rules between prev and cur moving right (next is the code point
// at afterCur) and between left and right moving left.
bool subwordBreak(char32_t prev, char32_t cur, const rope::Text& text, int64_t afterCur);
bool subwordBreakBack(char32_t left, char32_t right);

// The next and previous word (or subword) boundary. A line break is a step of its own,
// and white space before a line break stops before it.
int64_t wordRight(const rope::Text& text, int64_t off, std::string_view extra, bool subword);
int64_t wordLeft(const rope::Text& text, int64_t off, std::string_view extra, bool subword);

// The run of one class around off within its line, as [start, end); a caret just after a
// word takes that word. An empty line gives (off, off).
std::pair<int64_t, int64_t> wordAt(const rope::Text& text, int64_t off, std::string_view extra);

// Sorts a selection list by start, then end, and merges selections that overlap, and
// carets that touch a selection or each other; two non-empty selections that only touch
// stay apart. A merged selection takes the larger id and that selection's direction.
std::vector<sel> mergeSels(std::vector<sel> list);
// Makes s a caret at off with no goal, keeping its id.
void collapse(sel& s, int64_t off);

}  // namespace kestrava::editor
