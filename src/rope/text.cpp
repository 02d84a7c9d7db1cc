// The read methods of Text.
#include <algorithm>
#include <vector>

#include "rope/rope.h"
#include "rope/tree.h"

namespace kestrava::rope {

namespace {

// Line batches stay below this many bytes and lines unless one line alone is longer.
constexpr int64_t BatchBytes = 65536;
constexpr int64_t BatchLines = 256;

}  // namespace

int64_t Text::LineStart(int64_t line) const { return rope::LineStart(n, line); }

int64_t Text::LineEnd(int64_t line) const {
  // A negative line is line 0, so that the end is never before the text.
  line = std::max<int64_t>(line, 0);
  if (line < LineCount() - 1) return LineStart(line + 1) - 1;  // no overflow for huge lines
  return Len();
}

int64_t Text::LineOf(int64_t offset) const {
  if (!n || offset <= 0) return 0;
  if (offset >= n->sum.Bytes) return n->sum.Lines;
  // Only the line breaks matter, so count them without the other counts.
  const Node* p = n.get();
  int64_t lines = 0;
  while (!p->IsLeaf()) {
    const Node* l = p->left;
    // An offset on the boundary goes left, counting that whole child; ByteAt sends it right, to
    // the byte that follows.
    if (offset <= l->sum.Bytes) {
      p = l;
    } else {
      lines += l->sum.Lines;
      offset -= l->sum.Bytes;
      p = p->right;
    }
  }
  std::string_view t = p->text();
  size_t at = size_t(offset);
  // Scans the shorter side: at 80 in a 100-byte leaf, it counts the breaks in the last 20 bytes
  // and takes them off the leaf's total.
  if (at <= t.size() / 2) return lines + scan::CountByte(t.data(), at, '\n');
  return lines + p->sum.Lines - scan::CountByte(t.data() + at, t.size() - at, '\n');
}

std::string Text::Slice(int64_t from, int64_t to) const {
  int64_t len = Len();
  from = std::clamp<int64_t>(from, 0, len);
  to = std::clamp<int64_t>(to, 0, len);
  std::string out;
  if (from >= to) return out;
  out.reserve(size_t(to - from));
  Read(n, from, to, out);
  return out;
}

std::string Text::Line(int64_t line) const { return Slice(LineStart(line), LineEnd(line)); }

std::string Text::String() const { return Slice(0, Len()); }

unsigned char Text::ByteAt(int64_t offset) const {
  if (offset < 0 || offset >= Len()) return 0;
  const Node* p = n.get();
  while (!p->IsLeaf()) {
    const Node* l = p->left;
    if (offset < l->sum.Bytes) {
      p = l;
    } else {
      offset -= l->sum.Bytes;
      p = p->right;
    }
  }
  return static_cast<unsigned char>(p->text()[size_t(offset)]);
}

RuneSize Text::RuneAt(int64_t offset) const {
  if (offset < 0 || offset >= Len()) return {0, 0};
  unsigned char b = ByteAt(offset);
  if (b < 0x80) return {b, 1};
  // A UTF-8 sequence has at most four bytes; Slice shortens the range near the end.
  return utf8::DecodeRune(Slice(offset, offset + 4));
}

RuneSize Text::RuneBefore(int64_t offset) const {
  // Past the end there is no code point ending at the offset, as at or before 0.
  if (offset <= 0 || offset > Len()) return {0, 0};
  unsigned char b = ByteAt(offset - 1);
  if (b < 0x80) return {b, 1};
  return utf8::DecodeLastRune(Slice(std::max<int64_t>(offset - 4, 0), offset));
}

int64_t Text::UTF16(int64_t offset) const { return Prefix(n, offset).Units; }

int64_t Text::FromUTF16(int64_t units) const { return ByteOfUnit(n, units); }

void Text::EachLine(int64_t from, int64_t to, LineFn fn) const {
  to = std::min(to, LineCount());
  from = std::max<int64_t>(from, 0);
  for (int64_t i = from; i < to;) {
    int64_t b = LineStart(i);
    int64_t c = LineOf(b + BatchBytes);
    // At least one line is taken, or a line longer than BatchBytes would stall the loop.
    c = std::min(std::max(c, i + 1), std::min(to, i + BatchLines));
    // The views given to fn point into batch, which lasts only for this pass, so fn must copy what
    // it keeps.
    std::string batch = Slice(b, LineEnd(c - 1));
    std::string_view rest = batch;
    for (int64_t line = i; line < c; line++) {
      // The batch stops before its last line's break, so there find returns npos and all of rest
      // is the line.
      size_t nl = std::min(rest.find('\n'), rest.size());
      int64_t start = b + int64_t(rest.data() - batch.data());
      if (!fn(line, start, rest.substr(0, nl))) return;
      rest.remove_prefix(std::min(nl + 1, rest.size()));
    }
    i = c;
  }
}

void Text::EachLineBack(int64_t from, int64_t to, LineFn fn) const {
  from = std::min(from, LineCount() - 1);
  to = std::max<int64_t>(to, 0);
  std::vector<size_t> starts;
  for (int64_t i = from; i >= to;) {
    int64_t d = std::max(i - (BatchLines - 1), to);
    int64_t end = LineEnd(i);
    // The line holding the limit may start before it, so the batch begins one line later; the min
    // with i still admits a line longer than BatchBytes.
    if (end > BatchBytes) d = std::max(d, std::min(LineOf(end - BatchBytes) + 1, i));
    int64_t b = LineStart(d);
    std::string batch = Slice(b, end);
    starts.clear();
    starts.push_back(0);
    for (size_t k = batch.find('\n'); k != std::string::npos; k = batch.find('\n', k + 1))
      starts.push_back(k + 1);
    std::string_view v = batch;
    for (int64_t line = i; line >= d; line--) {
      size_t s = starts[size_t(line - d)];
      // Line i has no later start, since the batch stops before its break; other lines end one
      // byte before the next start.
      size_t e = line == i ? batch.size() : starts[size_t(line - d + 1)] - 1;
      if (!fn(line, b + int64_t(s), v.substr(s, e - s))) return;
    }
    i = d - 1;
  }
}

}  // namespace kestrava::rope
