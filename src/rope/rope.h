#pragma once
// The editor's text store: an immutable, height-balanced rope of UTF-8 bytes whose
// nodes cache byte, code point, UTF-16 unit and line-break counts. Every edit builds a
// new root that shares all untouched subtrees with the old one, so old versions are
// cheap to keep and any thread may read any version without locks.
//
// Offsets are byte offsets unless a name says otherwise; out-of-range offsets clamp.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/fn_ref.h"
#include "base/utf8.h"
#include "rope/node.h"

namespace kestrava::rope {

// Largest leaf that edits and joins make; Build may run up to 3 bytes past it to end
// a leaf on a code-point boundary.
inline constexpr int64_t MaxLeaf = 4096;

// ---- free functions on a root node (null is the empty rope) ----

// The counts of a byte string.
Summary Summarize(std::string_view s);
// Sum of a rope: the root's summary, zeros for the empty rope.
Summary Sum(const NodePtr& n);

// A rope of minimal height holding a copy of s (null for an empty s).
NodePtr Build(std::string_view s);
// The rope of a followed by b.
NodePtr Join(NodePtr a, NodePtr b);
// The ropes of the bytes before i and from i on.
std::pair<NodePtr, NodePtr> Split(const NodePtr& n, int64_t i);
// n with bytes [from, to) replaced by s; a to below from removes nothing.
NodePtr ReplaceBytes(const NodePtr& n, int64_t from, int64_t to, std::string_view s);
// The same with the range in code points; a reversed range is swapped.
NodePtr Replace(const NodePtr& n, int64_t from, int64_t to, std::string_view s);

// Gives the calling thread's idle node blocks back, and the pages they empty to the system:
// for the thread that closed a document, whose edits will not reuse them.
void ReleaseIdleBlocks();

// The byte offset of code point r.
int64_t ByteOfRune(const NodePtr& n, int64_t r);
// The code-point offset of UTF-16 unit u (the middle of a pair maps to its start).
int64_t RuneOfUnit(const NodePtr& n, int64_t u);
// The byte offset of UTF-16 unit u (the middle of a pair maps to its start).
int64_t ByteOfUnit(const NodePtr& n, int64_t u);
// The summary of the first i bytes.
Summary Prefix(const NodePtr& n, int64_t i);
// The offset where line k (from 0) starts; the length for k past the last line.
int64_t LineStart(const NodePtr& n, int64_t k);

// A 64-bit hash of the bytes that does not depend on how they are cut into leaves: equal
// texts hash alike. Each node keeps the hash of its subtree once computed, so the hash of
// a version made by an edit costs only the nodes the edit built.
uint64_t Hash(const NodePtr& n);

// Appends bytes [from, to) to out.
void Read(const NodePtr& n, int64_t from, int64_t to, std::string& out);
// Hands fn the pieces of [from, to), leaf by leaf, in order, until it returns false.
void Chunks(const NodePtr& n, int64_t from, int64_t to, FnRef<bool(std::string_view)> fn);

// What one write of a byte stream reports: bytes accepted and, on failure, the error.
struct WriteResult {
  int64_t n = 0;
  Result<void> err = Ok();
};
// A byte-stream writer, called once per piece.
using Writer = FnRef<WriteResult(std::string_view)>;
// The kind of the error WriteTo reports when a writer accepted fewer bytes than given
// without saying why.
inline constexpr std::string_view ShortWriteKind = "shortWrite";
// Writes the whole text: bytes written and the first error (the walk stops there).
WriteResult WriteTo(const NodePtr& n, Writer w);

// ---- the value type the rest of the program reads text through ----

// One code point read from the text with its size in bytes.
using RuneSize = utf8::Decoded;

// A one-pointer, immutable text. Copies share the root; Same compares identity.
class Text {
 public:
  Text() = default;  // the empty text
  explicit Text(NodePtr root) : n(std::move(root)) {}

  const NodePtr& Root() const { return n; }
  // True when both hold the same root node (identity, not content).
  bool Same(const Text& o) const { return n == o.n; }

  int64_t Len() const { return n ? n->sum.Bytes : 0; }
  // Line breaks + 1 (1 for the empty text).
  int64_t LineCount() const { return (n ? n->sum.Lines : 0) + 1; }
  int64_t LineStart(int64_t line) const;
  // The offset of the "\n" that ends the line, or Len for the last line.
  int64_t LineEnd(int64_t line) const;
  // The 0-based line that holds the offset.
  int64_t LineOf(int64_t offset) const;

  // The bytes [from, to), both clamped; empty when from >= to.
  std::string Slice(int64_t from, int64_t to) const;
  // The line without its "\n".
  std::string Line(int64_t line) const;
  std::string String() const;

  // The byte there, 0 outside [0, Len).
  unsigned char ByteAt(int64_t offset) const;
  // The code point starting at offset; (0, 0) outside [0, Len).
  RuneSize RuneAt(int64_t offset) const;
  // The code point ending at offset; (0, 0) at or before 0.
  RuneSize RuneBefore(int64_t offset) const;

  // The UTF-16 position of a byte offset.
  int64_t UTF16(int64_t offset) const;
  // The byte offset of a UTF-16 position.
  int64_t FromUTF16(int64_t units) const;

  void Chunks(int64_t from, int64_t to, FnRef<bool(std::string_view)> fn) const {
    rope::Chunks(n, from, to, fn);
  }
  // A new text with bytes [from, to) replaced by s.
  Text Replace(int64_t from, int64_t to, std::string_view s) const {
    return Text(ReplaceBytes(n, from, to, s));
  }

  // fn(line, line start offset, line text without "\n"); return false to stop.
  using LineFn = FnRef<bool(int64_t line, int64_t start, std::string_view text)>;
  // Lines from, from + 1, ... before to.
  void EachLine(int64_t from, int64_t to, LineFn fn) const;
  // Lines from, from - 1, ... down to and including to.
  void EachLineBack(int64_t from, int64_t to, LineFn fn) const;

 private:
  NodePtr n;
};

// A text holding s.
inline Text New(std::string_view s) { return Text(Build(s)); }

}  // namespace kestrava::rope
