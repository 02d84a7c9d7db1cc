/*
 * Packs a group of edits into one string of variable-length numbers plus shared strings for texts
 * and codes. add() writes the numbers and eachHead() reads them back, so the two must agree on
 * order and flags. Text and code offsets are not stored; they are running sums of the sizes, which
 * is why reading starts at the first edit each time.
 */
#include "editor/document/packed_edits.h"

#include <algorithm>

namespace kestrava::editor {

namespace {

// Low seven bits go first, and a set high bit means more bytes follow: 300 becomes 0xAC 0x02.
void putVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(char(v | 0x80));
    v >>= 7;
  }
  out.push_back(char(v));
}

// `at` must stand on the first byte of a number and is left just past its last one.
uint64_t getVarint(const std::string& in, size_t& at) {
  uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    // Where plain char is signed, a continuation byte would be negative and end the loop too early
    // without this cast.
    const auto b = static_cast<unsigned char>(in[at++]);
    v |= uint64_t(b & 0x7F) << shift;
    if (b < 0x80) return v;
  }
}

// Folds the sign into the lowest bit so that small negatives stay short: 0, -1, 1, -2 become 0, 1,
// 2, 3.
uint64_t zigzag(int64_t v) { return (uint64_t(v) << 1) ^ uint64_t(v >> 63); }
int64_t unzigzag(uint64_t v) { return int64_t(v >> 1) ^ -int64_t(v & 1); }

}  // namespace

packedEdits::packedEdits(const std::vector<Edit>& edits, const std::vector<std::string>& codes, rope::Text held)
    : held_(edits.size() == 1 ? std::move(held) : rope::Text()), hasCodes_(codes.size() == edits.size()) {
  // Three bytes fit a typical caret: {200, 201} after an end of 4 takes two for the distance 196
  // and one for the length.
  heads_.reserve(edits.size() * 3);
  for (size_t i = 0; i < edits.size(); ++i) {
    const Edit& e = edits[i];
    add(e.Start, e.End, e.Text, hasCodes_ ? std::string_view(codes[i]) : std::string_view());
  }
  shrink();
}

void packedEdits::add(int64_t start, int64_t end, std::string_view text, std::string_view code) {
  if (!hasCodes_) code = {};
  const bool sizes = !text.empty() || !code.empty();
  putVarint(heads_, zigzag(start - lastEnd_));
  // A range {10, 12} with a 6-byte text and no code stores 20, 9, 6, 0 as the first edit: length 2
  // zigzags to 4, and 4 * 2 + 1 is 9. Both sizes follow the flag even when one is zero.
  putVarint(heads_, zigzag(end - start) << 1 | uint64_t(sizes));
  if (sizes) {
    putVarint(heads_, text.size());
    putVarint(heads_, code.size());
  }
  texts_ += text;
  codes_ += code;
  lastEnd_ = end;
  ++count_;
}

void packedEdits::shrink() {
  heads_.shrink_to_fit();
  texts_.shrink_to_fit();
  codes_.shrink_to_fit();
}

namespace {

// Walks the heads: fn(start, end, text offset, text size, code offset, code size).
template <typename Fn>
void eachHead(const std::string& heads, Fn fn) {
  size_t at = 0, text = 0, code = 0;
  int64_t prevEnd = 0;
  while (at < heads.size()) {
    const int64_t start = prevEnd + unzigzag(getVarint(heads, at));
    const uint64_t lenAndFlag = getVarint(heads, at);
    const int64_t end = start + unzigzag(lenAndFlag >> 1);
    size_t textSize = 0, codeSize = 0;
    if (lenAndFlag & 1) {
      textSize = size_t(getVarint(heads, at));
      codeSize = size_t(getVarint(heads, at));
    }
    fn(start, end, text, textSize, code, codeSize);
    text += textSize;
    code += codeSize;
    prevEnd = end;
  }
}

}  // namespace

std::vector<Edit> packedEdits::edits(bool copyHeld) const {
  std::vector<Edit> out;
  out.reserve(count_);
  eachHead(heads_, [&](int64_t start, int64_t end, size_t text, size_t textSize, size_t, size_t) {
    out.push_back({start, end, texts_.substr(text, textSize)});
  });
  if (held_.Root() && copyHeld) out[0].Text = held_.String();
  return out;
}

std::optional<std::vector<std::string>> packedEdits::codes() const {
  if (!hasCodes_) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(count_);
  eachHead(heads_, [&](int64_t, int64_t, size_t, size_t, size_t code, size_t codeSize) {
    out.push_back(codes_.substr(code, codeSize));
  });
  return out;
}

std::vector<packedHead> packedEdits::heads() const {
  std::vector<packedHead> out;
  out.reserve(count_);
  eachHead(heads_,
           [&](int64_t start, int64_t end, size_t text, size_t textSize, size_t code, size_t codeSize) {
             out.push_back({start, end, text, textSize, code, codeSize});
           });
  return out;
}

// The lengths sit in heads_, so overwriting the bytes in place leaves each edit's share of codes_
// unchanged.
void packedEdits::fillCodes(char code) { std::fill(codes_.begin(), codes_.end(), code); }

}  // namespace kestrava::editor
