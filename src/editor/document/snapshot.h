#pragma once
// The immutable values the buffer publishes and the highlighter reads: requested edits,
// applied changes, positions and snapshots. They sit below both, so the highlighting
// library needs neither the buffer nor its lock.
//
// `Edit` and `Change` are the public forms (what callers ask for, what highlighters are
// told); the lower-case `change` of change.h is the buffer's internal record of the same
// replacement, which also carries line numbers.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/fn_ref.h"
#include "editor/document/line_endings.h"
#include "editor/document/write_file.h"
#include "rope/rope.h"

namespace kestrava::editor {

// One requested replacement in byte offsets of the current text. Text may
// hold any mix of "\r\n", "\r" and "\n".
struct Edit {
  int64_t Start = 0;
  int64_t End = 0;
  std::string Text;

  bool operator==(const Edit&) const = default;
};

// One applied replacement, the form handed to highlighters.
struct Change {
  int64_t OldStart = 0;
  int64_t OldEnd = 0;
  int64_t NewStart = 0;
  int64_t NewEnd = 0;

  bool operator==(const Change&) const = default;
};

// A text position; Col is in bytes from the line start.
struct Pos {
  int64_t Line = 0;
  int64_t Col = 0;

  bool Less(const Pos& o) const { return Line != o.Line ? Line < o.Line : Col < o.Col; }
  bool operator==(const Pos&) const = default;
};

// The lines a highlighter may restart from with a clean state; sorted, no duplicates.
using restartList = std::shared_ptr<const std::vector<int64_t>>;

// Positions on plain texts; offsets are clamped into the text.
Pos posOf(const rope::Text& t, int64_t offset);
int64_t offsetOf(const rope::Text& t, Pos p);

// An immutable view of a buffer at one version; any thread may read it.
class Snapshot {
 public:
  Snapshot() = default;
  Snapshot(rope::Text t, uint64_t version, lineEnds ends, restartList restarts)
      : t_(std::move(t)), version_(version), ends_(std::move(ends)), restarts_(std::move(restarts)) {}

  uint64_t Version() const { return version_; }
  int64_t Len() const { return t_.Len(); }
  int64_t LineCount() const { return t_.LineCount(); }
  std::string String() const { return t_.String(); }
  std::string Line(int64_t n) const { return t_.Line(n); }
  int64_t LineStart(int64_t n) const { return t_.LineStart(n); }
  int64_t LineEnd(int64_t n) const { return t_.LineEnd(n); }
  int64_t LineOf(int64_t offset) const { return t_.LineOf(offset); }
  std::string Slice(int64_t from, int64_t to) const { return t_.Slice(from, to); }
  void Chunks(int64_t from, int64_t to, FnRef<bool(std::string_view)> fn) const { t_.Chunks(from, to, fn); }
  editor::Pos Pos(int64_t offset) const { return posOf(t_, offset); }
  int64_t Offset(editor::Pos p) const { return offsetOf(t_, p); }
  // A copy of the restart lines; empty when there are none.
  std::vector<int64_t> Restarts() const { return restarts_ ? *restarts_ : std::vector<int64_t>{}; }
  // The text with every line's own ending restored.
  rope::WriteResult WriteTo(rope::Writer w) const { return writeText(t_, ends_, w); }
  // The same, to a file descriptor, gathering the leaves into few system calls.
  rope::WriteResult WriteFile(int fd) const { return writeFile(t_, ends_, fd); }

  const rope::Text& Text() const { return t_; }
  const lineEnds& Ends() const { return ends_; }
  // The restart lines without a copy; null when there are none.
  const restartList& restartLines() const { return restarts_; }

 private:
  rope::Text t_;
  uint64_t version_ = 0;
  lineEnds ends_;
  restartList restarts_;
};

}  // namespace kestrava::editor
