// Lookups by one descent from the root, and reading the bytes out.
#include <algorithm>

#include "rope/rope.h"
#include "rope/tree.h"

namespace kestrava::rope {

namespace {

// Where code point r of a valid leaf starts, searched from the nearer end.
size_t nthRune(const Node* leaf, int64_t r) {
  std::string_view t = leaf->text();
  int64_t runes = leaf->sum.Runes;
  if (r >= runes) return t.size();
  if (r <= runes / 2) return scan::NthRuneValid(t.data(), t.size(), r);
  return scan::NthRuneValidBack(t.data(), t.size(), runes - 1 - r);
}

}  // namespace

int64_t ByteOfRune(const NodePtr& root, int64_t r) {
  const Node* n = root.get();
  if (!n) return 0;
  r = std::clamp<int64_t>(r, 0, n->sum.Runes);
  int64_t off = 0;
  while (!n->IsLeaf()) {
    const Node* l = n->left;
    if (r < l->sum.Runes) {
      n = l;
    } else {
      r -= l->sum.Runes;
      off += l->sum.Bytes;
      n = n->right;
    }
  }
  std::string_view t = n->text();
  if (n->sum.Bytes == n->sum.Runes) return off + r;
  if (NodeAlloc::Valid(n)) return off + int64_t(nthRune(n, r));
  size_t i = 0;
  const auto* u = reinterpret_cast<const unsigned char*>(t.data());
  for (; i < t.size() && r > 0; r--) i += size_t(std::max(1, scan::SeqLen(u + i, t.size() - i)));
  return off + int64_t(i);
}

namespace {

// Descends by UTF-16 units to the leaf holding unit u; returns the leaf with the
// bytes and code points before it and the units left over inside it.
struct UnitLeaf {
  const Node* leaf;
  int64_t bytes, runes, u;
};
UnitLeaf descendUnits(const Node* n, int64_t u) {
  UnitLeaf r{n, 0, 0, u};
  while (!r.leaf->IsLeaf()) {
    const Node* l = r.leaf->left;
    if (r.u < l->sum.Units) {
      r.leaf = l;
    } else {
      r.u -= l->sum.Units;
      r.bytes += l->sum.Bytes;
      r.runes += l->sum.Runes;
      r.leaf = r.leaf->right;
    }
  }
  return r;
}

scan::UnitPos unitPosInLeaf(const Node* leaf, int64_t u) {
  std::string_view t = leaf->text();
  if (leaf->sum.Bytes == leaf->sum.Units) {
    int64_t k = std::min(leaf->sum.Bytes, u);
    return {size_t(k), k};
  }
  if (!NodeAlloc::Valid(leaf)) return scan::OfUnitAny(t.data(), t.size(), u);
  if (leaf->sum.Runes == leaf->sum.Units) {
    int64_t k = std::min(leaf->sum.Runes, u);
    return {nthRune(leaf, k), k};
  }
  if (u > leaf->sum.Units / 2) return scan::OfUnitValidBack(t.data(), t.size(), u, leaf->sum);
  return scan::OfUnitValid(t.data(), t.size(), u);
}

}  // namespace

int64_t RuneOfUnit(const NodePtr& root, int64_t u) {
  if (!root || u <= 0) return 0;
  UnitLeaf at = descendUnits(root.get(), u);
  if (at.leaf->sum.Runes == at.leaf->sum.Units) return at.runes + std::min(at.leaf->sum.Runes, at.u);
  return at.runes + unitPosInLeaf(at.leaf, at.u).runes;
}

int64_t ByteOfUnit(const NodePtr& root, int64_t u) {
  if (!root || u <= 0) return 0;
  UnitLeaf at = descendUnits(root.get(), u);
  return at.bytes + int64_t(unitPosInLeaf(at.leaf, at.u).byte);
}

// The summary of a leaf's first i bytes. Past the middle of a leaf whose counts add
// up at code-point boundaries, the shorter end is counted and subtracted.
Summary leafPrefix(const Node* leaf, size_t i) {
  const char* p = leaf->text().data();
  size_t len = size_t(leaf->sum.Bytes);
  bool back = i > len / 2;
  if (leaf->sum.Bytes == leaf->sum.Runes) {
    int64_t lines =
        back ? leaf->sum.Lines - scan::CountByte(p + i, len - i, '\n') : scan::CountByte(p, i, '\n');
    return {int64_t(i), int64_t(i), int64_t(i), lines};
  }
  if (!NodeAlloc::Valid(leaf)) return scan::Full(p, i).sum;
  if (!back) return scan::OfValidCut(p, i).sum;
  // Bytes of a code point cut at i count one each; the rest ends at its start.
  size_t start = i;
  while (start < len && scan::IsCont(static_cast<unsigned char>(p[start]))) start--;
  int64_t cut = int64_t(i - start);
  return minus(leaf->sum, scan::OfValidCut(p + start, len - start).sum).add({cut, cut, cut, 0});
}

Summary Prefix(const NodePtr& root, int64_t i) {
  const Node* n = root.get();
  Summary acc;
  if (!n || i <= 0) return acc;
  if (i >= n->sum.Bytes) return n->sum;
  while (!n->IsLeaf()) {
    const Node* l = n->left;
    if (i <= l->sum.Bytes) {
      n = l;
    } else {
      acc = acc.add(l->sum);
      i -= l->sum.Bytes;
      n = n->right;
    }
  }
  return acc.add(leafPrefix(n, size_t(i)));
}

int64_t LineStart(const NodePtr& root, int64_t k) {
  const Node* n = root.get();
  if (!n || k <= 0) return 0;
  if (k > n->sum.Lines) return n->sum.Bytes;
  int64_t off = 0;
  while (!n->IsLeaf()) {
    const Node* l = n->left;
    if (l->sum.Lines < k) {
      k -= l->sum.Lines;
      off += l->sum.Bytes;
      n = n->right;
    } else {
      n = l;
    }
  }
  std::string_view t = n->text();
  // The k-th line break of the leaf, searched from the nearer end.
  int64_t lines = n->sum.Lines;
  size_t at = k <= lines / 2 ? scan::NthByte(t.data(), t.size(), '\n', k - 1)
                             : scan::NthByteBack(t.data(), t.size(), '\n', lines - k);
  return off + int64_t(at) + 1;
}

namespace {

// Walks the leaves that overlap [start, end); false when fn asked to stop.
bool walk(const Node* n, int64_t off, int64_t start, int64_t end, FnRef<bool(std::string_view)>& fn) {
  while (n && off < end && start < off + n->sum.Bytes) {
    if (n->IsLeaf()) {
      int64_t a = std::max<int64_t>(start - off, 0), b = std::min(end - off, n->sum.Bytes);
      return fn(n->text().substr(size_t(a), size_t(b - a)));
    }
    if (!walk(n->left, off, start, end, fn)) return false;
    off += n->left->sum.Bytes;
    n = n->right;
  }
  return true;
}

}  // namespace

void Chunks(const NodePtr& n, int64_t from, int64_t to, FnRef<bool(std::string_view)> fn) {
  int64_t end = std::min(to, Sum(n).Bytes), start = std::max<int64_t>(from, 0);
  if (start >= end) return;
  walk(n.get(), 0, start, end, fn);
}

void Read(const NodePtr& n, int64_t from, int64_t to, std::string& out) {
  Chunks(n, from, to, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
}

WriteResult WriteTo(const NodePtr& n, Writer w) {
  WriteResult total;
  Chunks(n, 0, Sum(n).Bytes, [&](std::string_view piece) {
    WriteResult r = w(piece);
    total.n += r.n;
    if (!r.err) {
      total.err = std::move(r.err);
      return false;
    }
    if (r.n < int64_t(piece.size())) {
      total.err = Fail("short write", std::string(ShortWriteKind));
      return false;
    }
    return true;
  });
  return total;
}

}  // namespace kestrava::rope
