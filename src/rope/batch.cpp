// Replacing many ranges of a rope in one walk.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "rope/batch.h"
#include "rope/rope.h"
#include "rope/tree.h"

namespace kestrava::rope {

namespace {

// A splice after clamping: sorted, not overlapping, and never a no-op.
struct Cut {
  int64_t from, to;
  std::string_view s;
  size_t index;   // in the caller's list
  scan::Info ins;  // the counts of s
};

// The clamped ranges that change something. The lines of the others, when asked for, are
// looked up here.
std::vector<Cut> normalize(std::span<const Splice> in, const NodePtr& n, std::span<int64_t> lines) {
  const int64_t len = Sum(n).Bytes;
  std::vector<Cut> out;
  out.reserve(in.size());
  int64_t prevEnd = 0;
  for (size_t k = 0; k < in.size(); ++k) {
    const Splice& e = in[k];
    int64_t from = std::max(std::clamp<int64_t>(e.From, 0, len), prevEnd);
    int64_t to = std::max(from, std::clamp<int64_t>(e.To, 0, len));
    prevEnd = to;
    if (from < to || !e.Text.empty()) {
      out.push_back({from, to, e.Text, k, scan::Full(e.Text.data(), e.Text.size())});
    } else if (!lines.empty()) {
      lines[2 * k] = lines[2 * k + 1] = Text(n).LineOf(from);
    }
  }
  return out;
}

// Leaves below this size join a neighbour that they fit in.
constexpr int64_t MinLeaf = MaxLeaf / 4;

class Walk {
 public:
  Walk(const std::vector<Cut>& cuts, std::span<int64_t> lines) : cuts_(cuts), lines_(lines) {}
  int64_t dropped = 0;  // bytes of the leaves rebuilt

  // The subtree n at offset off, starting on line `line`, with cuts [i, j), each of which
  // changes it.
  NodePtr node(const Node* n, int64_t off, int64_t line, size_t i, size_t j) {
    if (i == j) return NodePtr::Share(n);
    if (n->IsLeaf()) return leafOf(n, off, line, i, j);
    __builtin_prefetch(n->right);
    const int64_t mid = off + n->left->sum.Bytes;
    auto first = cuts_.begin() + ptrdiff_t(i), last = cuts_.begin() + ptrdiff_t(j);
    // Text inserted at the boundary goes to the end of the left side.
    size_t kl = size_t(std::partition_point(first, last, [&](const Cut& c) {
                         return c.from < mid || (c.from == mid && !c.s.empty());
                       }) - cuts_.begin());
    size_t kr = size_t(std::partition_point(first, last, [&](const Cut& c) { return c.to <= mid; }) -
                       cuts_.begin());
    NodePtr l = node(n->left, off, line, i, kl);
    NodePtr r = node(n->right, mid, line + n->left->sum.Lines, kr, j);
    // A sequence can come to cross the boundary only where some cut is near it.
    auto near = std::partition_point(first, last, [&](const Cut& c) { return c.to + 3 < mid; });
    if (near != last && near->from <= mid + 3) return Join(std::move(l), std::move(r));
    return join(std::move(l), std::move(r));
  }

 private:
  // The bytes of leaf n at off after cuts [i, j), written to out.
  void write(const Node* n, int64_t off, size_t i, size_t j, char* out) const {
    std::string_view t = n->text();
    const int64_t len = int64_t(t.size());
    int64_t pos = 0;
    for (size_t k = i; k < j; k++) {
      const Cut& c = cuts_[k];
      int64_t df = std::clamp<int64_t>(c.from - off, 0, len), dt = std::clamp<int64_t>(c.to - off, 0, len);
      std::memcpy(out, t.data() + pos, size_t(df - pos));
      out += df - pos;
      if (owns(c, off)) {
        std::memcpy(out, c.s.data(), c.s.size());
        out += c.s.size();
      }
      pos = dt;
    }
    std::memcpy(out, t.data() + pos, size_t(len - pos));
  }

  // Join of two sides whose boundary splits no sequence, except that two leaves of a
  // fair size stay apart: typing at many carets grows and shrinks leaves by a few bytes,
  // and merging two that were just split would copy them once more and split them again
  // at the next keystroke.
  static NodePtr join(NodePtr l, NodePtr r) {
    if (l && r && l->IsLeaf() && r->IsLeaf() && l->sum.Bytes >= MinLeaf && r->sum.Bytes >= MinLeaf)
      return branch(std::move(l), std::move(r));
    return joinRaw(std::move(l), std::move(r));
  }

  // Whether the text of c goes into the leaf at off (text at a leaf boundary ends the
  // leaf before it).
  static bool owns(const Cut& c, int64_t off) { return !c.s.empty() && (c.from > off || off == 0); }

  // Whether a cut at p of a valid leaf's bytes t falls between code points.
  static bool between(std::string_view t, int64_t p) {
    return p == 0 || p == int64_t(t.size()) || !scan::IsCont(static_cast<unsigned char>(t[size_t(p)]));
  }

  NodePtr leafOf(const Node* n, int64_t off, int64_t line, size_t i, size_t j) {
    const std::string_view t = n->text();
    const int64_t len = int64_t(t.size());
    dropped += len;
    if (!lines_.empty()) linesIn(n, off, line, i, j);
    int64_t size = len;
    // In a valid leaf cut between code points, the counts of the result are the old ones
    // less the removed pieces' plus the inserted texts', with no pass over the rest.
    bool counted = NodeAlloc::Valid(n);
    Summary sum = n->sum;
    for (size_t k = i; k < j; k++) {
      const Cut& c = cuts_[k];
      int64_t df = std::clamp<int64_t>(c.from - off, 0, len), dt = std::clamp<int64_t>(c.to - off, 0, len);
      size -= dt - df;
      if (owns(c, off)) {
        size += int64_t(c.s.size());
        counted = counted && c.ins.valid;
        sum = sum.add(c.ins.sum);
      }
      counted = counted && between(t, df) && between(t, dt);
      if (counted && dt > df) sum = minus(sum, scan::OfValidCut(t.data() + df, size_t(dt - df)).sum);
    }
    if (size == 0) return nullptr;
    if (size <= MaxLeaf) {
      Node* fresh = NodeAlloc::NewLeaf(size_t(size));
      char* p = NodeAlloc::LeafBytes(fresh);
      write(n, off, i, j, p);
      return NodeAlloc::Seal(fresh, counted ? scan::Info{sum, true} : scan::Full(p, size_t(size)));
    }
    scratch_.resize(size_t(size));
    write(n, off, i, j, scratch_.data());
    return split(scratch_);
  }

  // The lines of the cuts' ends that fall in leaf n at off, which starts on `line`: its
  // breaks counted from whichever end of the leaf is nearer the ends.
  void linesIn(const Node* n, int64_t off, int64_t line, size_t i, size_t j) {
    const std::string_view t = n->text();
    const int64_t len = int64_t(t.size());
    auto inLeaf = [&](int64_t p) { return p >= off && p <= off + len; };
    const int64_t first = std::clamp<int64_t>(cuts_[i].from - off, 0, len);
    const int64_t last = std::clamp<int64_t>(cuts_[j - 1].to - off, 0, len);
    if (last <= len - first) {
      int64_t at = 0, count = line;
      auto lineAt = [&](int64_t p) {
        count += scan::CountByte(t.data() + at, size_t(p - at), '\n');
        at = p;
        return count;
      };
      for (size_t k = i; k < j; k++) {
        const Cut& c = cuts_[k];
        if (inLeaf(c.from)) lines_[2 * c.index] = lineAt(c.from - off);
        if (inLeaf(c.to)) lines_[2 * c.index + 1] = lineAt(c.to - off);
      }
      return;
    }
    int64_t at = len, count = line + n->sum.Lines;
    auto lineAt = [&](int64_t p) {
      count -= scan::CountByte(t.data() + p, size_t(at - p), '\n');
      at = p;
      return count;
    };
    for (size_t k = j; k-- > i;) {
      const Cut& c = cuts_[k];
      if (inLeaf(c.to)) lines_[2 * c.index + 1] = lineAt(c.to - off);
      if (inLeaf(c.from)) lines_[2 * c.index] = lineAt(c.from - off);
    }
  }

  // Leaves of nearly equal size over s, so that the next edits there do not split them
  // again at once.
  static NodePtr split(std::string_view s) {
    const size_t n = s.size(), room = size_t(MaxLeaf) - 3;
    const size_t count = (n + room - 1) / room, want = (n + count - 1) / count;
    const auto* u = reinterpret_cast<const unsigned char*>(s.data());
    std::vector<NodePtr> leaves;
    leaves.reserve(count + 1);
    for (size_t p = 0; p < n;) {
      size_t q = leafCut(u, p, n, want);
      leaves.push_back(leaf(s.substr(p, q - p)));
      p = q;
    }
    return buildTree(leaves, 0, leaves.size());
  }

  const std::vector<Cut>& cuts_;
  std::span<int64_t> lines_;
  std::string scratch_;
};

// The start and size of the leaf that holds byte i (the last leaf for i at the end).
std::pair<int64_t, int64_t> leafAt(const Node* n, int64_t i) {
  int64_t off = 0;
  while (!n->IsLeaf()) {
    int64_t lb = n->left->sum.Bytes;
    if (i - off < lb) {
      n = n->left;
    } else {
      off += lb;
      n = n->right;
    }
  }
  return {off, n->sum.Bytes};
}

}  // namespace

NodePtr ReplaceBatch(const NodePtr& n, std::span<const Splice> splices, int64_t* dropped,
                     std::span<int64_t> lines) {
  std::vector<Cut> cuts = normalize(splices, n, lines);
  if (cuts.empty()) return n;
  if (!n) {
    std::string all;
    for (const Cut& c : cuts) {
      all += c.s;
      if (!lines.empty()) lines[2 * c.index] = lines[2 * c.index + 1] = 0;
    }
    return Build(all);
  }
  if (cuts.size() == 1) {
    const Cut& c = cuts[0];
    if (dropped) {
      // The leaves at both ends of the range: what one replace copies.
      auto [start, size] = leafAt(n.get(), c.from);
      *dropped += size;
      if (c.to > start + size) *dropped += leafAt(n.get(), c.to - 1).second;
    }
    if (!lines.empty()) {
      const Text t(n);
      lines[2 * c.index] = t.LineOf(c.from);
      lines[2 * c.index + 1] = c.to == c.from ? lines[2 * c.index] : t.LineOf(c.to);
    }
    return ReplaceBytes(n, c.from, c.to, c.s);
  }
  Walk walk(cuts, lines);
  NodePtr out = walk.node(n.get(), 0, 0, 0, cuts.size());
  if (dropped) *dropped += walk.dropped;
  return out;
}

}  // namespace kestrava::rope
