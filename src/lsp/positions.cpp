/*
 * Converts between byte offsets and line and column positions, in two forms that must give equal
 * answers. The free functions scan the text anew at each call; lineIndex looks line starts up in a
 * table or a rope and then reads within one line. Both leave the column arithmetic to the same two
 * UTF-16 helpers.
 */
#include "lsp/positions.h"

#include <algorithm>
#include <string>

#include "base/utf8.h"

namespace kestrava::lsp {

int64_t UTF16Len(std::string_view s) { return utf8::UTF16Length(s); }

int64_t UTF16ToByte(std::string_view line, int64_t column) {
  if (column <= 0) return 0;
  int64_t units = 0;
  size_t i = 0;
  while (i < line.size()) {
    if (units >= column) return int64_t(i);
    auto d = utf8::DecodeRune(line, i);
    units += utf8::UTF16Len(d.rune);
    // A column between the two halves of a pair lands before the pair.
    if (units > column) return int64_t(i);
    i += size_t(d.size);
  }
  return int64_t(line.size());
}

Position OffsetToPosition(std::string_view text, int64_t offset) {
  size_t end = size_t(std::clamp<int64_t>(offset, 0, int64_t(text.size())));
  auto head = text.substr(0, end);
  size_t lineStart = head.rfind('\n');
  lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
  return {int64_t(std::count(head.begin(), head.end(), '\n')), UTF16Len(head.substr(lineStart))};
}

int64_t PositionToOffset(std::string_view text, Position p) {
  size_t start = 0;
  for (int64_t l = 0; l < p.Line; ++l) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) return int64_t(text.size());
    start = nl + 1;
  }
  // The line is cut before its "\n", so a column past its end lands on the "\n" and not in the
  // next line.
  size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  return int64_t(start) + UTF16ToByte(text.substr(start, end - start), p.Character);
}

lineIndex::lineIndex(std::string_view text) : text_(text) {
  starts_.push_back(0);
  for (size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
    starts_.push_back(int64_t(i) + 1);
  }
}

// starts_ and text_ stay empty here, so the helpers below must test isRope_ first.
lineIndex::lineIndex(rope::Text text) : rope_(std::move(text)), isRope_(true) {}

int64_t lineIndex::len() const { return isRope_ ? rope_.Len() : int64_t(text_.size()); }

int64_t lineIndex::lineCount() const { return isRope_ ? rope_.LineCount() : int64_t(starts_.size()); }

int64_t lineIndex::lineStart(int64_t line) const {
  return isRope_ ? rope_.LineStart(line) : starts_[size_t(line)];
}

int64_t lineIndex::lineEnd(int64_t line) const {
  if (isRope_) return rope_.LineEnd(line);
  return line + 1 < lineCount() ? starts_[size_t(line) + 1] - 1 : len();
}

int64_t lineIndex::lineOf(int64_t offset) const {
  if (isRope_) return rope_.LineOf(offset);
  return int64_t(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
}

std::string_view lineIndex::bytes(int64_t from, int64_t to, std::string& scratch) const {
  if (!isRope_) return text_.substr(size_t(from), size_t(to - from));
  // The returned view points into scratch and dies with its next change.
  scratch = rope_.Slice(from, to);
  return scratch;
}

int64_t lineIndex::Offset(Position p) const {
  if (p.Line < 0) p.Line = 0;
  if (p.Line >= lineCount()) return len();
  int64_t start = lineStart(p.Line);
  int64_t end = lineEnd(p.Line);
  if (p.Character <= 0) return start;
  // No UTF-16 unit takes more than three bytes, and the character that holds the column
  // ends at most four bytes later: the line beyond cannot change the answer.
  if (p.Character < (end - start) / 3) end = start + 3 * p.Character + 4;
  std::string scratch;
  return start + UTF16ToByte(bytes(start, end, scratch), p.Character);
}

Position lineIndex::PositionOf(int64_t offset) const {
  // Clamped first, since a negative offset would make lineOf return -1.
  offset = std::clamp<int64_t>(offset, 0, len());
  int64_t line = lineOf(offset);
  int64_t start = lineStart(line);
  std::string scratch;
  return {line, UTF16Len(bytes(start, offset, scratch))};
}

}  // namespace kestrava::lsp
