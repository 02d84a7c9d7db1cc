#pragma once
// The editing model of a text field: its text (a mirror of the bound string), caret,
// anchor and input-method marks, in byte offsets of the UTF-8 text. Every change is a
// replacement of one byte range, recorded so that it can be replayed onto the bound
// string: an edit touches only its range, so invalid UTF-8 elsewhere stays. Carets move
// by grapheme clusters (ICU) and words by the shaper's character classes. Not for use
// outside src/kit.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::kit::detail {

struct FieldEdit {
  size_t from = 0, to = 0;  // in the text before this edit
  std::string text;
};

class FieldModel {
 public:
  std::string text;
  size_t caret = 0, anchor = 0;
  size_t markFrom = 0, markTo = 0;  // input-method pre-edit; empty when equal
  bool singleLine = true;
  std::vector<FieldEdit> edits;  // not yet replayed onto the bound string

  bool hasSelection() const { return caret != anchor; }
  size_t selFrom() const { return std::min(caret, anchor); }
  size_t selTo() const { return std::max(caret, anchor); }
  bool marked() const { return markFrom != markTo; }

  // Takes a new text from outside: positions are kept inside it, marks dropped.
  void reset(std::string_view t);
  // Replaces [from, to) and puts the caret after the new text.
  void replace(size_t from, size_t to, std::string_view s);
  // Typed or pasted text in place of the selection; a single-line field turns line
  // breaks into spaces.
  void insert(std::string_view s);
  // s as this field takes it: in a single-line field each line break is one space.
  std::string fitted(std::string_view s) const;
  void moveTo(size_t pos, bool extend);
  void selectAll() { anchor = 0, caret = text.size(); }

  // Boundaries around a position.
  size_t graphemeBefore(size_t pos);
  size_t graphemeAfter(size_t pos);
  size_t wordBefore(size_t pos);
  size_t wordAfter(size_t pos);
  size_t lineStart(size_t pos) const;
  size_t lineEnd(size_t pos) const;
  // The word (or run of other characters) around pos, for a double click.
  std::pair<size_t, size_t> wordAt(size_t pos);

  // Code points before a byte offset, and back (positions of the shaped text).
  int codePointOf(size_t pos) const;
  size_t byteOf(int codePoint) const;
  // UTF-16 units before a byte offset, and back (input methods).
  int utf16Of(size_t pos) const;
  size_t byteOfUtf16(int unit) const;

 private:
  const std::vector<size_t>& bounds();  // grapheme boundaries of text
  std::vector<size_t> bounds_;
  std::string boundsFor_;
  bool boundsValid_ = false;
};

}  // namespace kestrava::kit::detail
