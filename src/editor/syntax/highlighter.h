#pragma once
// The incremental highlighter: per-line start states, advanced under a time budget and
// moved along with the buffer's edits, so that any line can be tokenized on its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "editor/document/snapshot.h"
#include "editor/syntax/language.h"
#include "editor/syntax/tokens.h"

namespace kestrava::syntax {

// What the display asks for once per frame.
inline constexpr Duration frameBudget = std::chrono::milliseconds(4);
// Longer lines are neither tokenized while highlighting nor given tokens.
inline constexpr int64_t maxHighlightedLine = 10000;

class Highlighter {
 public:
  virtual ~Highlighter() = default;
  // The buffer's text went from `old` to `now` through `changes` (sorted, in byte offsets).
  virtual void Edit(const editor::Snapshot& old, const editor::Snapshot& now,
                    const std::vector<editor::Change>& changes) = 0;
  // Advances the line states until the start state of `toLine` is known, spending about
  // `budget` at most; true when done.
  virtual bool Highlight(int64_t toLine, Duration budget) = 0;
  // Appends the tokens of one line (its text without the line break) to `toks`; returns
  // whether they are final.
  virtual bool Tokens(int64_t line, std::string_view text, std::vector<Token>& toks) = 0;
};

// A half-open byte range.
struct Range {
  int64_t Start = 0;
  int64_t End = 0;
  bool operator==(const Range&) const = default;
};

// Optional capabilities, asked of a highlighter with dynamic_cast. No built-in highlighter
// offers them; every asker has its own fallback.
class Folder {
 public:
  virtual ~Folder() = default;
  // The last line of the fold that starts at `line`.
  virtual std::optional<int64_t> FoldEnd(int64_t line) = 0;
};

class SyntaxSelector {
 public:
  virtual ~SyntaxSelector() = default;
  // A syntax range enclosing [start, end).
  virtual std::optional<Range> Enclosing(int64_t start, int64_t end) = 0;
};

class BracketMatcher {
 public:
  virtual ~BracketMatcher() = default;
  // The opening and the closing bracket around [start, end).
  virtual std::optional<std::pair<Range, Range>> EnclosingBrackets(int64_t start, int64_t end) = 0;
};

class Indenter {
 public:
  virtual ~Indenter() = default;
  // The change in indentation levels for a line break inserted at `offset`.
  virtual std::optional<int> IndentAfter(int64_t offset) = 0;
};

// The default highlighter over a line tokenizer. Thread-safe: every operation takes the
// highlighter's own mutex, so views on any thread may share it; the snapshots it reads are
// immutable.
class tokenHighlighter final : public Highlighter {
 public:
  tokenHighlighter(std::shared_ptr<const Tokenizer> t, const editor::Snapshot& text,
                   const Clock& clock = SystemClock());
  ~tokenHighlighter() override;

  void Edit(const editor::Snapshot& old, const editor::Snapshot& now,
            const std::vector<editor::Change>& changes) override;
  bool Highlight(int64_t toLine, Duration budget) override;
  bool Tokens(int64_t line, std::string_view text, std::vector<Token>& toks) override;

  // The stored start state of a line; 0 beyond the stored states.
  uint64_t stateOf(int64_t line) const;
  // Lines [0, frontier) have exact start states.
  int64_t frontier() const;

 private:
  struct impl;
  bool highlightLocked(int64_t toLine, Duration budget);
  mutable std::mutex mu_;
  std::unique_ptr<impl> p_;
};

// The language's own factory applied to (snapshot, wake), else a tokenHighlighter over its
// tokenizer; null when the language has neither.
std::shared_ptr<Highlighter> newHighlighter(const Language& lang, const editor::Snapshot& snapshot,
                                            std::function<void()> wake);

// A tokenHighlighter with states [0] at the given snapshot.
std::shared_ptr<tokenHighlighter> newTokenHighlighter(std::shared_ptr<const Tokenizer> t,
                                                      const editor::Snapshot& snapshot,
                                                      const Clock& clock = SystemClock());

// Restart lines as installed: sorted ascending, duplicates removed (the walk and
// moveRestarts search them by bisection).
std::vector<int64_t> cleanRestarts(std::vector<int64_t> lines);

// The restart lines after an edit: lines below an edit stay, lines after it move by its
// line difference, a line whose start was replaced is dropped, and so is every line at or
// beyond the old text's line count. `changes` are sorted by OldStart.
std::vector<int64_t> moveRestarts(const std::vector<int64_t>& restarts,
                                  const std::vector<editor::Change>& changes, const rope::Text& oldText,
                                  const rope::Text& newText);

}  // namespace kestrava::syntax
