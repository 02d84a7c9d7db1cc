// Edit scripts on the rope against a std::string: after every step the tree must hold
// the model's bytes with every node's summary right (leaves counted independently,
// interior nodes the sum of their children), heights balanced and leaf sizes in bounds,
// and a handful of queries chosen by the input must agree with the model.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/fuzz_input.h"
#include "common/utf8_model.h"
#include "rope/rope.h"

namespace kestrava::fuzz {
namespace {

using rope::NodePtr;
using rope::Summary;
using rope::Text;

Summary modelSum(std::string_view s) {
  Summary m;
  m.Bytes = int64_t(s.size());
  for (size_t i = 0; i < s.size();) {
    rune d = decodeAt(s, i);
    m.Runes++;
    m.Units += unitsOf(d);
    if (s[i] == '\n') m.Lines++;
    i += size_t(d.size);
  }
  return m;
}

// The model's code points with their byte offsets.
std::vector<std::pair<int64_t, rune>> runesOf(std::string_view s) {
  // There is no entry for the end of the text, so callers must map an index equal to the size to
  // the byte length themselves.
  std::vector<std::pair<int64_t, rune>> out;
  for (size_t i = 0; i < s.size();) {
    rune d = decodeAt(s, i);
    out.push_back({int64_t(i), d});
    i += size_t(d.size);
  }
  return out;
}

// Checks a subtree and returns its height, a leaf counting as 1. Leaf texts are appended left to
// right, so the caller can compare the whole concatenation with the model. n must not be null.
int checkNode(const rope::Node* n, std::string& bytes) {
  if (n->IsLeaf()) {
    std::string_view t = n->text();
    // Empty leaves are not allowed. A leaf may run three bytes past MaxLeaf, as much as a
    // four-byte UTF-8 sequence still has left after its first byte.
    FUZZ_CHECK(!t.empty() && t.size() <= size_t(rope::MaxLeaf) + 3);
    FUZZ_CHECK(n->sum == modelSum(t));
    bytes += t;
    return 1;
  }
  FUZZ_CHECK(n->left != nullptr && n->right != nullptr);
  int hl = checkNode(n->left, bytes);
  int hr = checkNode(n->right, bytes);
  // Siblings may differ in height by one at most. The stored height is then compared with one
  // derived from children already checked, so a stale height shows at the lowest node that has it.
  FUZZ_CHECK(hl - hr <= 1 && hr - hl <= 1);
  FUZZ_CHECK(n->height == 1 + std::max(hl, hr));
  FUZZ_CHECK(n->sum == n->left->sum.add(n->right->sum));
  return n->height;
}

// A null root stands for the empty text: no node is visited, bytes stays empty, and Sum must still
// give the summary of nothing.
void checkTree(const NodePtr& root, const std::string& model) {
  std::string bytes;
  if (root) checkNode(root.get(), bytes);
  FUZZ_CHECK(bytes == model);
  FUZZ_CHECK(rope::Sum(root) == modelSum(model));
}

int64_t clampTo(int64_t v, int64_t lo, int64_t hi) { return std::max(lo, std::min(v, hi)); }

int64_t modelLineStart(const std::string& s, int64_t k) {
  if (k <= 0) return 0;
  int64_t seen = 0;
  for (size_t i = 0; i < s.size(); i++)
    if (s[i] == '\n' && ++seen == k) return int64_t(i) + 1;
  return int64_t(s.size());
}

// s must hold exactly the bytes of t, since every expected answer is computed from s. A text
// without a newline still has one line, hence lines + 1.
void checkQueries(input& in, const Text& t, const std::string& s) {
  const int64_t len = int64_t(s.size());
  const auto runes = runesOf(s);
  const int64_t nr = int64_t(runes.size());
  const int64_t lines = int64_t(std::count(s.begin(), s.end(), '\n'));
  int64_t units = 0;
  for (const auto& r : runes) units += unitsOf(r.second);
  FUZZ_CHECK(t.Len() == len && t.LineCount() == lines + 1 && t.String() == s);

  for (int q = in.in(1, 4); q > 0 && !in.empty(); q--) {
    // The ranges reach past both ends. The raw i and j mostly go to the rope, while the clamped ci
    // and cj index the model, so the rope's own clamping is under test too.
    int64_t i = in.in(-2, len + 2);
    int64_t j = in.in(-2, len + 2);
    int64_t ci = clampTo(i, 0, len), cj = clampTo(j, 0, len);
    switch (in.byte() % 9) {
      case 0: {  // offsets in code points and UTF-16 units
        int64_t r = in.in(-2, nr + 2);
        int64_t cr = clampTo(r, 0, nr);
        FUZZ_CHECK(rope::ByteOfRune(t.Root(), r) == (cr == nr ? len : runes[size_t(cr)].first));
        int64_t u = in.in(-2, units + 3);
        // Walks the code points, spending their units from u. An offset inside a two-unit code
        // point resolves to its start: with "a" followed by such a code point, u = 2 leaves 1
        // after the "a", which is less than 2, so the answer is rune 1, byte 1. If the walk never
        // breaks, bOf stays at len.
        int64_t left = u, rOf = 0, bOf = len;
        for (size_t k = 0; k < runes.size(); k++) {
          int w = unitsOf(runes[k].second);
          if (w > left) {
            bOf = runes[k].first;
            break;
          }
          left -= w;
          rOf++;
        }
        FUZZ_CHECK(rope::RuneOfUnit(t.Root(), u) == (u <= 0 ? 0 : rOf));
        FUZZ_CHECK(rope::ByteOfUnit(t.Root(), u) == (u <= 0 ? 0 : bOf));
        FUZZ_CHECK(t.FromUTF16(u) == (u <= 0 ? 0 : bOf));
        break;
      }
      case 1:
        FUZZ_CHECK(rope::Prefix(t.Root(), i) == modelSum(std::string_view(s).substr(0, size_t(ci))));
        FUZZ_CHECK(t.UTF16(i) == modelSum(std::string_view(s).substr(0, size_t(ci))).Units);
        // Counts newlines strictly before the offset, so the position of a newline still belongs
        // to the line it ends.
        FUZZ_CHECK(t.LineOf(i) == int64_t(std::count(s.begin(), s.begin() + ci, '\n')));
        break;
      case 2: {
        int64_t k = in.in(-1, lines + 2);
        FUZZ_CHECK(t.LineStart(k) == modelLineStart(s, k));
        if (k >= 0) {
          int64_t end = k + 1 < lines + 1 ? modelLineStart(s, k + 1) - 1 : len;
          FUZZ_CHECK(t.LineEnd(k) == end);
          int64_t st = modelLineStart(s, k);
          FUZZ_CHECK(t.Line(k) == (st < end ? s.substr(size_t(st), size_t(end - st)) : std::string()));
        }
        break;
      }
      case 3: {
        std::string want = ci < cj ? s.substr(size_t(ci), size_t(cj - ci)) : std::string();
        FUZZ_CHECK(t.Slice(i, j) == want);
        std::string got;
        bool emptyPiece = false;
        t.Chunks(i, j, [&](std::string_view piece) {
          emptyPiece |= piece.empty();
          got += piece;
          return true;
        });
        FUZZ_CHECK(!emptyPiece && got == want);
        std::string read;
        // Read gets clamped offsets, but ci may still exceed cj, and then it must append nothing.
        rope::Read(t.Root(), ci, cj, read);
        FUZZ_CHECK(read == want);
        break;
      }
      case 4: {
        // The cast keeps bytes above 127 positive; as a signed char they would not equal the value
        // ByteAt returns.
        FUZZ_CHECK(t.ByteAt(i) == (i >= 0 && i < len ? (unsigned char)s[size_t(i)] : 0));
        auto at = t.RuneAt(i);
        if (i < 0 || i >= len) {
          FUZZ_CHECK(at.rune == 0 && at.size == 0);
        } else {
          rune d = decodeAt(s, size_t(i));
          FUZZ_CHECK(at.rune == d.r && at.size == d.size);
        }
        auto before = t.RuneBefore(ci);
        if (ci == 0) {
          FUZZ_CHECK(before.rune == 0 && before.size == 0);
        } else {
          // Decodes backwards from a window of at most four bytes, the longest UTF-8 sequence.
          // With ci = 10 it covers bytes 6 to 9, with ci = 2 only bytes 0 and 1.
          rune d = decodeLast(std::string_view(s).substr(size_t(std::max<int64_t>(ci - 4, 0)),
                                                         size_t(ci - std::max<int64_t>(ci - 4, 0))));
          FUZZ_CHECK(before.rune == d.r && before.size == d.size);
        }
        break;
      }
      case 5: {  // EachLine, possibly stopped early
        int64_t from = in.in(-1, lines + 2), to = in.in(-1, lines + 3), stop = in.in(1, 300);
        int64_t want = std::max<int64_t>(from, 0), calls = 0;
        t.EachLine(from, to, [&](int64_t line, int64_t start, std::string_view text) {
          FUZZ_CHECK(line == want && start == modelLineStart(s, line));
          FUZZ_CHECK(text == t.Line(line));
          want++;
          return ++calls < stop;
        });
        // to is exclusive and capped at the line count, and the call that returns false still
        // counts. With three lines, from = -1, to = 5 and stop = 2, three lines are due but two
        // calls are made.
        int64_t last = std::min(to, lines + 1);
        FUZZ_CHECK(calls == std::min(stop, std::max<int64_t>(0, last - std::max<int64_t>(from, 0))));
        break;
      }
      case 6: {  // EachLineBack, possibly stopped early
        int64_t from = in.in(-1, lines + 2), to = in.in(-1, lines + 2), stop = in.in(1, 300);
        // Unlike EachLine, both ends are inclusive and lines come in descending order. With lines
        // = 2, from = 4 and to = -1 this gives top 2 and bottom 0, so three calls unless stopped
        // earlier.
        int64_t top = std::min(from, lines), bottom = std::max<int64_t>(to, 0);
        int64_t want = top, calls = 0;
        t.EachLineBack(from, to, [&](int64_t line, int64_t start, std::string_view text) {
          FUZZ_CHECK(line == want && start == modelLineStart(s, line));
          FUZZ_CHECK(text == t.Line(line));
          want--;
          return ++calls < stop;
        });
        FUZZ_CHECK(calls == std::min(stop, std::max<int64_t>(0, top - bottom + 1)));
        break;
      }
      case 7: {  // a writer that fails or stops short after a few pieces
        // Mode 0 accepts everything, mode 1 fails on piece failAt, and mode 2 takes only half of
        // that piece without giving an error.
        int failAt = in.in(0, 6), mode = in.byte() % 3;
        int piece = 0;
        int64_t accepted = 0;
        std::string out;
        auto res = t.Root() ? rope::WriteTo(t.Root(),
                                            [&](std::string_view p) -> rope::WriteResult {
                                              if (mode != 0 && piece++ == failAt) {
                                                if (mode == 1) return {0, Fail("disk full", "full")};
                                                out += p.substr(0, p.size() / 2);
                                                accepted += int64_t(p.size() / 2);
                                                return {int64_t(p.size() / 2)};
                                              }
                                              out += p;
                                              accepted += int64_t(p.size());
                                              return {int64_t(p.size())};
                                            })
                            : rope::WriteResult{};
        // The count must be what the writer accepted, and the output a prefix of the text. The
        // writer accepts pieces again after failAt, so a WriteTo that carried on after a short
        // write would normally leave a gap and break the prefix.
        FUZZ_CHECK(res.n == accepted && s.compare(0, out.size(), out) == 0);
        if (res.err) FUZZ_CHECK(out == s);
        break;
      }
      default: FUZZ_CHECK(t.Same(Text(t.Root()))); break;
    }
  }
}

// A text for an edit: a piece of the input, sometimes repeated to reach past a leaf while
// the text is small enough to be checked whole after every step.
std::string pieceText(input& in, const std::string& model) {
  std::string s(in.text(64));
  if (!s.empty() && in.byte() % 4 == 0 && model.size() < 60000) {
    int times = int(in.in(2, 600));
    // r grows until it reaches 20000 bytes, so it passes that limit by less than one copy of s.
    std::string r;
    for (int k = 0; k < times && r.size() < 20000; k++) r += s;
    s = r;
  }
  return s;
}

void run(input& in) {
  std::string model(in.text(255));
  NodePtr root = rope::Build(model);
  checkTree(root, model);
  for (int steps = 0; steps < 64 && !in.empty(); steps++) {
    int64_t len = int64_t(model.size());
    switch (in.byte() % 5) {
      case 0: {  // bytes [from, to) replaced, out-of-range and reversed ranges included
        int64_t from = in.in(-3, len + 3), to = in.in(-3, len + 3);
        std::string s = pieceText(in, model);
        root = rope::ReplaceBytes(root, from, to, s);
        // A reversed range becomes an insertion at from: 5 and 2 delete nothing and insert at 5.
        int64_t f = clampTo(from, 0, len), t = std::max(f, clampTo(to, 0, len));
        model.replace(size_t(f), size_t(t - f), s);
        break;
      }
      case 1: {  // the same in code points
        auto runes = runesOf(model);
        int64_t nr = int64_t(runes.size());
        int64_t a = in.in(-2, nr + 2), b = in.in(-2, nr + 2);
        std::string s = pieceText(in, model);
        root = rope::Replace(root, a, b, s);
        auto byteOf = [&](int64_t r) { return r >= nr ? len : runes[size_t(r)].first; };
        // Here a reversed range is swapped instead: 5 and 2 replace code points 2 to 5. Both
        // offsets come from runes and len, taken before the edit, so they must be resolved before
        // model changes.
        int64_t f = byteOf(clampTo(std::min(a, b), 0, nr)), t = byteOf(clampTo(std::max(a, b), 0, nr));
        model.replace(size_t(f), size_t(t - f), s);
        break;
      }
      case 2: {  // split anywhere, then join the halves back in either order
        int64_t i = in.in(-2, len + 2);
        auto [x, y] = rope::Split(root, i);
        int64_t ci = clampTo(i, 0, len);
        // Each half must be a valid tree by itself, before joining could hide a fault in it.
        checkTree(x, model.substr(0, size_t(ci)));
        checkTree(y, model.substr(size_t(ci)));
        if (in.flag()) {
          // Joining in the other order rotates the text: "abcd" split at 1 becomes "bcda".
          root = rope::Join(y, x);
          model = model.substr(size_t(ci)) + model.substr(0, size_t(ci));
        } else {
          root = rope::Join(x, y);
        }
        break;
      }
      case 3: {  // join with a rope built separately
        std::string s = pieceText(in, model);
        // The two ropes can differ in height, so Join has to restore the balance whichever side is
        // taller.
        NodePtr other = rope::Build(s);
        checkTree(other, s);
        if (in.flag()) {
          root = rope::Join(root, other);
          model += s;
        } else {
          root = rope::Join(other, root);
          model = s + model;
        }
        break;
      }
      default: {  // the text summarized whole, and a version kept while the next is made
        FUZZ_CHECK(rope::Summarize(model) == modelSum(model));
        Text old(root);
        std::string oldModel = model;
        // The edited rope is a temporary and root stays as it was; the old version must still hold
        // its bytes and summaries afterwards. On an empty model the range [0, 1) has nothing to
        // remove, so the newline is only inserted.
        checkQueries(in, Text(rope::ReplaceBytes(root, 0, 1, "\n")),
                     "\n" + model.substr(model.empty() ? 0 : 1));
        checkTree(old.Root(), oldModel);
        break;
      }
    }
    checkTree(root, model);
    checkQueries(in, Text(root), model);
  }
}

}  // namespace
}  // namespace kestrava::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrava::fuzz::input in(data, size);
  kestrava::fuzz::run(in);
  return 0;
}
