#include "editor/syntax/highlighter.h"

#include <algorithm>

#include "editor/document/snapshot.h"
#include "rope/rope.h"

namespace kestrava::syntax {

namespace {

// The clock is read once per this many lines, or sooner once this many bytes were
// tokenized, so that the budget check costs little on long files.
constexpr int64_t linesPerCheck = 64;
constexpr int64_t bytesPerCheck = 16384;

// Whether no change of the list inserts or removes a line break: when all insert, or all
// remove, and the line count stayed, none did. Typing or deleting without a break at
// thousands of carets then needs no line of each change.
bool breaksKept(const editor::Snapshot& old, const editor::Snapshot& now,
                const std::vector<editor::Change>& changes) {
  if (changes.empty() || old.LineCount() != now.LineCount()) return false;
  auto inserts = [](const editor::Change& c) { return c.OldStart == c.OldEnd; };
  auto removes = [](const editor::Change& c) { return c.NewStart == c.NewEnd; };
  return std::all_of(changes.begin(), changes.end(), inserts) ||
         std::all_of(changes.begin(), changes.end(), removes);
}

// The line breaks a change inserted: counted in its bytes, or for more than a leaf of them
// read off the rope's counts (a sorted document is not scanned again).
int64_t insertedBreaks(const editor::Snapshot& now, const editor::Change& ch) {
  if (ch.NewEnd <= ch.NewStart) return 0;
  if (ch.NewEnd - ch.NewStart > rope::MaxLeaf) return now.LineOf(ch.NewEnd) - now.LineOf(ch.NewStart);
  int64_t n = 0;
  now.Chunks(ch.NewStart, ch.NewEnd, [&](std::string_view p) {
    n += std::count(p.begin(), p.end(), '\n');
    return true;
  });
  return n;
}

}  // namespace

struct tokenHighlighter::impl {
  std::shared_ptr<const Tokenizer> t;
  editor::Snapshot text;
  std::vector<uint64_t> states{0};
  int64_t frontier = 1;
  int64_t confirmed = 1;
  int64_t dirty = -1;
  std::vector<Token> scratch;
  const Clock* clock;

  int64_t stored() const { return static_cast<int64_t>(states.size()); }
};

tokenHighlighter::tokenHighlighter(std::shared_ptr<const Tokenizer> t, const editor::Snapshot& text,
                                   const Clock& clock)
    : p_(std::make_unique<impl>()) {
  p_->t = std::move(t);
  p_->text = text;
  p_->clock = &clock;
}

tokenHighlighter::~tokenHighlighter() = default;

void tokenHighlighter::Edit(const editor::Snapshot& old, const editor::Snapshot& now,
                            const std::vector<editor::Change>& changes) {
  std::lock_guard lock(mu_);
  impl& s = *p_;
  s.text = now;
  if (breaksKept(old, now, changes)) {
    // No stored line moves: the first change bounds the frontier, the last the dirty lines.
    s.frontier = std::min(s.frontier, old.LineOf(changes.front().OldStart) + 1);
    s.dirty = std::max(s.dirty, old.LineOf(changes.back().OldStart));
  } else {
    // The earlier changes of the list moved every line after them by `moved`, so a change's
    // new lines follow from its old ones and the breaks it inserted: two walks of the text
    // per change instead of four.
    int64_t moved = 0;
    for (const editor::Change& ch : changes) {
      int64_t a = old.LineOf(ch.OldStart);
      int64_t b = ch.OldEnd == ch.OldStart ? a : old.LineOf(ch.OldEnd);
      int64_t c = a + moved, d = c + insertedBreaks(now, ch);
      int64_t removed = b - a, added = d - c;
      moved += added - removed;
      // Compare the old end line in the moved coordinates.
      int64_t shiftedEnd = b + (c - a);
      if (c + 1 < s.stored()) {
        auto from = s.states.begin() + (c + 1);
        auto to = from + std::min<int64_t>(removed, s.stored() - (c + 1));
        auto at = s.states.erase(from, to);
        s.states.insert(at, static_cast<size_t>(added), 0);
      }
      s.frontier = std::min(s.frontier, c + 1);
      if (shiftedEnd < s.confirmed) {
        s.confirmed += added - removed;
      } else {
        s.confirmed = std::min(s.confirmed, c + 1);
      }
      if (shiftedEnd < s.dirty) s.dirty += added - removed;
      s.dirty = std::max(s.dirty, d);
    }
  }
  for (int64_t r : now.Restarts()) {
    if (r >= 0 && r < s.stored()) s.states[r] = 0;
  }
}

bool tokenHighlighter::Highlight(int64_t toLine, Duration budget) {
  std::lock_guard lock(mu_);
  bool done = highlightLocked(toLine, budget);
  impl& s = *p_;
  s.confirmed = s.frontier;
  if (s.dirty < s.frontier) s.dirty = -1;
  return done;
}

bool tokenHighlighter::highlightLocked(int64_t toLine, Duration budget) {
  impl& s = *p_;
  const rope::Text& text = s.text.Text();
  int64_t n = text.LineCount() - 1;
  if (s.stored() > n + 1) s.states.resize(static_cast<size_t>(n + 1));
  if (s.states.empty()) s.states.push_back(0);
  s.frontier = std::max<int64_t>(1, std::min(s.frontier, s.stored()));
  s.confirmed = std::min(s.confirmed, s.stored());
  toLine = std::min(toLine, n);
  // One growth to the target instead of many: relocating millions of states (and touching
  // fresh pages for each copy) would cost as much as the tokenizing itself.
  if (toLine + 1 > static_cast<int64_t>(s.states.capacity())) {
    s.states.reserve(static_cast<size_t>(toLine + 1));
  }

  // Restart lines are few (one per file section of a patch); the copy is cheap.
  const std::vector<int64_t> restarts = s.text.Restarts();

  TimePoint start = s.clock->Now();
  int64_t lines = 0, bytes = 0;
  bool outOfTime = false;
  while (toLine >= s.frontier && !outOfTime) {
    auto next = std::lower_bound(restarts.begin(), restarts.end(), s.frontier);
    text.EachLine(s.frontier - 1, toLine, [&](int64_t line, int64_t, std::string_view lineText) {
      ++lines;
      if (lines % linesPerCheck == 0 || bytes >= bytesPerCheck) {
        if (s.clock->Now() - start > budget) {
          outOfTime = true;
          return false;
        }
        bytes = 0;
      }
      uint64_t st = s.states[line];
      if (static_cast<int64_t>(lineText.size()) <= maxHighlightedLine) {
        s.scratch.clear();
        st = s.t->Tokenize(lineText, st, s.scratch);
        bytes += static_cast<int64_t>(lineText.size());
      }
      if (next != restarts.end() && *next == line + 1) {
        st = 0;
        ++next;
      }
      if (line + 1 < s.stored()) {
        if (s.states[line + 1] == st && s.dirty < line + 1 && line + 2 < s.confirmed) {
          // The stored states up to confirmed belong to unchanged text that starts in
          // the same state, so they are right as they stand.
          s.frontier = s.confirmed;
          return false;
        }
        s.states[line + 1] = st;
      } else {
        s.states.push_back(st);
      }
      s.frontier = line + 2;
      return true;
    });
  }
  return !outOfTime;
}

bool tokenHighlighter::Tokens(int64_t line, std::string_view text, std::vector<Token>& toks) {
  std::lock_guard lock(mu_);
  bool exact = line >= 0 && line < p_->frontier;
  if (static_cast<int64_t>(text.size()) > maxHighlightedLine) return exact;
  uint64_t st = line >= 0 && line < p_->stored() ? p_->states[line] : 0;
  p_->t->Tokenize(text, st, toks);
  return exact;
}

uint64_t tokenHighlighter::stateOf(int64_t line) const {
  std::lock_guard lock(mu_);
  return line >= 0 && line < p_->stored() ? p_->states[line] : 0;
}

int64_t tokenHighlighter::frontier() const {
  std::lock_guard lock(mu_);
  return p_->frontier;
}

std::shared_ptr<tokenHighlighter> newTokenHighlighter(std::shared_ptr<const Tokenizer> t,
                                                      const editor::Snapshot& snapshot, const Clock& clock) {
  return std::make_shared<tokenHighlighter>(std::move(t), snapshot, clock);
}

std::shared_ptr<Highlighter> newHighlighter(const Language& lang, const editor::Snapshot& snapshot,
                                            std::function<void()> wake) {
  if (lang.Highlighter) return lang.Highlighter(snapshot, std::move(wake));
  if (!lang.Tokenizer) return nullptr;
  return newTokenHighlighter(lang.Tokenizer, snapshot);
}

std::vector<int64_t> cleanRestarts(std::vector<int64_t> lines) {
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}

std::vector<int64_t> moveRestarts(const std::vector<int64_t>& restarts,
                                  const std::vector<editor::Change>& changes, const rope::Text& oldText,
                                  const rope::Text& newText) {
  std::vector<int64_t> out;
  int64_t delta = 0;
  size_t cur = 0;
  auto lineDiff = [&](const editor::Change& ch) {
    return (newText.LineOf(ch.NewEnd) - newText.LineOf(ch.NewStart)) -
           (oldText.LineOf(ch.OldEnd) - oldText.LineOf(ch.OldStart));
  };
  for (int64_t r : restarts) {
    if (r >= oldText.LineCount()) break;
    int64_t p = oldText.LineStart(r);
    while (cur < changes.size() && changes[cur].OldStart < p && changes[cur].OldEnd <= p) {
      delta += lineDiff(changes[cur]);
      ++cur;
    }
    if (cur < changes.size() && changes[cur].OldStart < p && p < changes[cur].OldEnd) continue;
    int64_t moved = r + delta;
    if (out.empty() || moved > out.back()) out.push_back(moved);
  }
  return out;
}

}  // namespace kestrava::syntax
