#include "rope/line_cursor.h"

#include <algorithm>
#include <cstring>

#include "rope/scan.h"

namespace kestrava::rope {

LineCursor::LineCursor(Text t) : t_(std::move(t)) {
  if (const Node* root = t_.Root().get()) {
    path_.reserve(size_t(root->height));
    path_.push_back({root, 0, 0});
    // down to the first leaf: the path always ends at a leaf
    seek([](const frame&) { return true; }, [](const frame&, const Node*) { return true; });
  }
}

template <class Holds, class Left>
void LineCursor::seek(Holds holds, Left left) {
  const Node* was = path_.back().n;
  while (path_.size() > 1 && !holds(path_.back())) path_.pop_back();
  while (!path_.back().n->IsLeaf()) {
    const frame f = path_.back();
    const Node* l = f.n->left;
    if (left(f, l)) {
      path_.push_back({l, f.off, f.lines});
    } else {
      path_.push_back({f.n->right, f.off + l->sum.Bytes, f.lines + l->sum.Lines});
    }
  }
  if (path_.back().n != was) {  // nothing counted in the new leaf yet
    at_ = 0;
    counted_ = 0;
  }
}

void LineCursor::seekByte(int64_t offset) {
  seek([&](const frame& f) { return f.off <= offset && offset < f.off + f.n->sum.Bytes; },
       [&](const frame& f, const Node* l) { return offset < f.off + l->sum.Bytes; });
}

void LineCursor::seekBreak(int64_t k) {
  seek([&](const frame& f) { return f.lines < k && k <= f.lines + f.n->sum.Lines; },
       [&](const frame& f, const Node* l) { return k <= f.lines + l->sum.Lines; });
}

// Most often the current leaf holds them.
inline void LineCursor::toByte(int64_t offset) {
  const frame& leaf = path_.back();
  if (offset < leaf.off || offset >= leaf.off + leaf.n->sum.Bytes) seekByte(offset);
}

inline void LineCursor::toBreak(int64_t k) {
  const frame& leaf = path_.back();
  if (k <= leaf.lines || k > leaf.lines + leaf.n->sum.Lines) seekBreak(k);
}

inline int64_t LineCursor::breaksBefore(size_t i) {
  const char* p = path_.back().n->text().data();
  // from the nearer of the leaf's start and the place counted last
  if (i >= at_) {
    counted_ += scan::CountByte(p + at_, i - at_, '\n');
  } else if (i < at_ - i) {
    counted_ = scan::CountByte(p, i, '\n');
  } else {
    counted_ -= scan::CountByte(p + i, at_ - i, '\n');
  }
  at_ = i;
  return counted_;
}

int64_t LineCursor::LineOf(int64_t offset) {
  if (offset <= 0 || path_.empty()) return 0;
  if (offset >= t_.Len()) return t_.LineCount() - 1;
  toByte(offset);
  const frame& f = path_.back();
  return f.lines + breaksBefore(size_t(offset - f.off));
}

int64_t LineCursor::LineStart(int64_t line) {
  if (line <= 0 || path_.empty()) return 0;
  if (line >= t_.LineCount()) return t_.Len();
  toBreak(line);
  const frame& f = path_.back();
  const std::string_view t = f.n->text();
  // break j of the leaf, counted from 1, searched from the nearer known place
  const int64_t j = line - f.lines;
  size_t at;
  // most often the break just before or after the place counted last
  if (j == counted_ && at_ > 0 && t[at_ - 1] == '\n') {
    at = at_ - 1;
  } else if (j == counted_ + 1) {
    at = size_t(static_cast<const char*>(std::memchr(t.data() + at_, '\n', t.size() - at_)) - t.data());
  } else if (j > counted_) {
    at = at_ + scan::NthByte(t.data() + at_, t.size() - at_, '\n', j - counted_ - 1);
  } else if (j - 1 < counted_ - j) {
    at = scan::NthByte(t.data(), at_, '\n', j - 1);
  } else {
    at = scan::NthByteBack(t.data(), at_, '\n', counted_ - j);
  }
  at_ = at + 1;
  counted_ = j;
  return f.off + int64_t(at_);
}

int64_t LineCursor::LineEnd(int64_t line) {
  line = std::max<int64_t>(line, 0);
  if (line + 1 < t_.LineCount()) return LineStart(line + 1) - 1;
  return t_.Len();
}

std::pair<int64_t, int64_t> LineCursor::Span(int64_t line) {
  const int64_t start = LineStart(line);
  if (line <= 0 || line + 1 >= t_.LineCount()) return {start, LineEnd(line)};
  // the break that ends it, most often in the leaf of the one that starts it
  const frame& f = path_.back();
  const std::string_view t = f.n->text();
  if (const void* nl = std::memchr(t.data() + at_, '\n', t.size() - at_)) {
    at_ = size_t(static_cast<const char*>(nl) - t.data()) + 1;
    ++counted_;
    return {start, f.off + int64_t(at_) - 1};
  }
  return {start, LineStart(line + 1) - 1};
}

std::string_view LineCursor::Bytes(int64_t from, int64_t to, std::string& scratch) {
  if (!path_.empty()) {  // most often in the current leaf
    const frame& f = path_.back();
    if (f.off <= from && from < to && to <= f.off + f.n->sum.Bytes)
      return {f.n->text().data() + (from - f.off), size_t(to - from)};
  }
  from = std::max<int64_t>(from, 0);
  to = std::min(to, t_.Len());
  if (from >= to) return {};
  toByte(from);
  const frame& f = path_.back();
  if (to <= f.off + f.n->sum.Bytes) return {f.n->text().data() + (from - f.off), size_t(to - from)};
  scratch.clear();
  Read(t_.Root(), from, to, scratch);
  return scratch;
}

}  // namespace kestrava::rope
