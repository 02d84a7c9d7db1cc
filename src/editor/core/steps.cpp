/*
 * Corrects where a caret motion ends, so that carets and deletions respect replaced text, and
 * carets also leave hidden lines. stepTo runs the motion, passes invisible ranges at the head,
 * then applies the fold and replacement corrections until the target settles. deletion starts the
 * same way but rounds over replacements only.
 */
#include "editor/core/steps.h"

#include <algorithm>

namespace kestrava::editor {

passed passHidden(const Editor& e, int64_t offset, bool forward) {
  return passHidden(e.view, offset, forward);
}

int64_t overReplacements(const Editor& e, int64_t from, int64_t to) {
  return overReplacements(e.view, from, to);
}

int64_t overFolds(const Editor& e, int64_t from, int64_t to) {
  const rope::Text& t = e.view.text;
  to = std::clamp<int64_t>(to, 0, t.Len());
  // Replacements alone need no list of their own: theirs is cached.
  std::vector<lineSpan> merged;
  const bool replOnly = e.folds.empty() && !e.o.decor;
  if (!replOnly) merged = e.hiddenLines();
  const std::vector<lineSpan>& spans = replOnly ? replacedLines(e.view) : merged;
  if (spans.empty()) return to;
  const int line = int(t.LineOf(to));
  for (const lineSpan& span : spans) {
    if (line < span.from || line > span.to) continue;
    const bool after = span.to + 1 < t.LineCount();
    // A span that reaches the last line has no line after it, so even a forward move goes back to
    // the end of the line before.
    if ((from < to || span.from == 0) && after) return t.LineStart(span.to + 1);
    return t.LineEnd(std::max(span.from - 1, 0));
  }
  return to;
}

int64_t stepTo(const Editor& e, const sel& s, const motion& m) {
  int64_t t = m(s);
  if (t == s.head) return t;
  const bool forward = t > s.head;
  int64_t base = s.head;
  if (passed p = passHidden(e, s.head, forward); p.moved) {
    // An anchor at the head or just across the invisible range counts as a plain caret, so it
    // moves along and the motion sees no selection.
    const bool caret = s.anchor == s.head || s.anchor == p.offset;
    t = m(sel{caret ? p.offset : s.anchor, p.offset, s.goal, s.id});
    base = p.offset;
  }
  // Leaving a fold can land in a replacement and the reverse, so both are repeated, at most four
  // times.
  for (int i = 0; i < 4; ++i) {
    int64_t next = overReplacements(e, base, overFolds(e, base, t));
    if (next != base && (forward ? next > base : next < base)) next = passHidden(e, next, forward).offset;
    if (next == t) break;
    t = next;
  }
  return t;
}

std::pair<int64_t, int64_t> deletion(const Editor& e, const sel& s, const motion& m) {
  int64_t head = s.head;
  int64_t t = m(s);
  if (t != head) {
    if (passed p = passHidden(e, head, t > head); p.moved) {
      head = p.offset;
      t = m(sel{head, head, s.goal, s.id});
    }
  }
  int64_t end = overReplacements(e, head, t);
  return {std::min(head, end), std::max(head, end)};
}

}  // namespace kestrava::editor
