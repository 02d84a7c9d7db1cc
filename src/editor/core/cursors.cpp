/*
 * Searches text for occurrences, works out the unit enclosing a range, and turns the results into
 * new selection lists. The commands copy e.sels, change the copy and hand it back. setSels ends
 * the state kept between calls, such as addStack and larged, so a command that needs that state
 * either assigns the merged list to e.sels itself or puts the state back after setSels. Growth and
 * its way back are matched through the selection ids, which therefore have to stay the same while
 * a selection changes its range.
 */
#include "editor/core/cursors.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/fn_ref.h"
#include "base/utf8.h"
#include "editor/core/brackets.h"
#include "editor/core/editor.h"
#include "editor/document/words.h"

namespace kestrava::editor {

namespace {

constexpr auto npos = std::string_view::npos;

// The whole-word test comes first, so accept sees just the occurrences that pass it; an empty
// accept takes them all.
bool takes(std::string_view text, std::string_view needle, int64_t p, bool whole, std::string_view chars,
           const std::function<bool(int64_t)>& accept) {
  if (whole && !isWholeWord(text, p, p + int64_t(needle.size()), chars)) return false;
  return !accept || accept(p);
}

// Whether [p, q) overlaps a selection of a sorted, merged list (a caret only when strictly
// inside). Ends grow with starts in such a list, so the first selection ending after p
// decides.
bool overlapsAny(const std::vector<sel>& list, int64_t p, int64_t q) {
  // With [0, 3) and [11, 14) selected, the range [4, 7) skips the first and is free, because 11 is
  // not below 7. A range that merely touches a selection is free too.
  auto it = std::partition_point(list.begin(), list.end(), [&](const sel& s) { return s.end() <= p; });
  return it != list.end() && it->start() < q;
}

// Calls fn at each occurrence of needle, left to right, the search going on after the
// occurrence (so occurrences do not overlap) until fn returns false. The rope's chunks are
// read in place, so that a large text is not copied; a few bytes are carried across the
// boundary of two chunks.
void eachOccurrence(const rope::Text& t, std::string_view needle, FnRef<bool(int64_t)> fn) {
  const size_t n = needle.size();
  if (n == 0) return;
  std::string carry;  // the last n - 1 bytes before the current chunk
  int64_t base = 0, next = 0;
  // next is where the last reported occurrence ended in the whole text; this turns it into an
  // offset in the piece that begins at start. It keeps a match found across a boundary from
  // overlapping one found in the chunk after it.
  auto from = [&](int64_t start) { return size_t(std::max<int64_t>(next - start, 0)); };
  t.Chunks(0, t.Len(), [&](std::string_view c) {
    if (!carry.empty()) {
      std::string win = carry;
      // The carry and the part added are each at most n - 1 bytes, shorter than the needle. A
      // match in win therefore has to cross the boundary, and the loop over the chunk cannot
      // report it a second time.
      win.append(c.substr(0, std::min(c.size(), n - 1)));
      const int64_t start = base - int64_t(carry.size());
      for (size_t p = win.find(needle, from(start)); p != npos && p < carry.size();
           p = win.find(needle, p + n)) {
        if (!fn(start + int64_t(p))) return false;
        next = start + int64_t(p + n);
      }
    }
    for (size_t p = c.find(needle, from(base)); p != npos; p = c.find(needle, p + n)) {
      if (!fn(base + int64_t(p))) return false;
      next = base + int64_t(p + n);
    }
    // Appending before trimming lets chunks shorter than n - 1 bytes add up, so an occurrence
    // spread over three or more chunks is found. For a one-byte needle the carry stays empty.
    carry.append(c.substr(c.size() > n - 1 ? c.size() - (n - 1) : 0));
    if (carry.size() > n - 1) carry.erase(0, carry.size() - (n - 1));
    base += int64_t(c.size());
    return true;
  });
}

// isWholeWord on the rope.
bool wholeIn(const rope::Text& t, int64_t start, int64_t end, std::string_view chars) {
  if (start > 0 && classOf(t.RuneBefore(start).rune, chars) == classWord) return false;
  return end >= t.Len() || classOf(t.RuneAt(end).rune, chars) != classWord;
}

// The run around a caret as selectNext takes it; empty when there is none.
std::pair<int64_t, int64_t> runAt(const Editor& e, int64_t h) {
  return wordAt(e.view.text, h, e.wordChars());
}

}  // namespace

int64_t searchFwd(std::string_view text, std::string_view needle, int64_t from, bool whole,
                  std::string_view chars, const std::function<bool(int64_t)>& accept) {
  if (needle.empty()) return -1;
  from = std::clamp<int64_t>(from, 0, int64_t(text.size()));
  // Steps by one byte rather than by the needle's length, since a refused occurrence may overlap a
  // good one: with 0 refused, "aa" in "aaa" is still taken at 1.
  for (size_t p = text.find(needle, size_t(from)); p != npos; p = text.find(needle, p + 1)) {
    if (takes(text, needle, int64_t(p), whole, chars, accept)) return int64_t(p);
  }
  // The limit applies to the start alone, so an occurrence that begins before from and runs past
  // it is found here.
  for (size_t p = text.find(needle); p != npos && int64_t(p) < from; p = text.find(needle, p + 1)) {
    if (takes(text, needle, int64_t(p), whole, chars, accept)) return int64_t(p);
  }
  return -1;
}

int64_t searchBack(std::string_view text, std::string_view needle, int64_t from, bool whole,
                   std::string_view chars, const std::function<bool(int64_t)>& accept) {
  if (needle.empty()) return -1;
  from = std::clamp<int64_t>(from, 0, int64_t(text.size()));
  // rfind also returns a match starting at the given position, hence from - 1. The test for p > 0
  // keeps p - 1 from wrapping round to npos, which would start again from the end of the text.
  for (size_t p = from > 0 ? text.rfind(needle, size_t(from - 1)) : npos; p != npos;
       p = p > 0 ? text.rfind(needle, p - 1) : npos) {
    if (takes(text, needle, int64_t(p), whole, chars, accept)) return int64_t(p);
  }
  for (size_t p = text.rfind(needle); p != npos && int64_t(p) >= from;
       p = p > 0 ? text.rfind(needle, p - 1) : npos) {
    if (takes(text, needle, int64_t(p), whole, chars, accept)) return int64_t(p);
  }
  return -1;
}

bool selectNext(Editor& e, bool prev) {
  std::vector<sel> list = e.sels;
  // A reference into the copy: push_back below may move the elements, so p must not be used after
  // it.
  sel& p = list[e.primary()];
  if (p.empty()) {
    auto [s, end] = runAt(e, p.head);
    if (s == end) return false;
    p.anchor = s;
    p.head = end;
    e.setSels(std::move(list), revealMargin);
    // Set after setSels, so that the next call passes over longer words that contain this one.
    e.wholeWord = true;
    return true;
  }
  const std::string text = e.view.text.String();
  const std::string_view all(text);
  const std::string_view needle = all.substr(size_t(p.start()), size_t(p.end() - p.start()));
  const bool whole = e.wholeWord;
  const std::string chars = e.wordChars();
  // Refusing occurrences that are already selected is what ends a series of calls: once none is
  // free, the search gives -1 and nothing changes.
  auto free = [&](int64_t at) { return !overlapsAny(e.sels, at, at + int64_t(needle.size())); };
  int64_t at = prev ? searchBack(all, needle, p.start(), whole, chars, free)
                    : searchFwd(all, needle, p.end(), whole, chars, free);
  if (at < 0) return false;
  list.push_back(e.newSel(at, at + int64_t(needle.size())));
  e.setSels(std::move(list), revealMargin);
  e.wholeWord = whole;
  return true;
}

bool selectAllMatches(Editor& e) {
  sel p = e.sels[e.primary()];
  bool whole = e.wholeWord;
  if (p.empty()) {
    auto [s, end] = runAt(e, p.head);
    if (s == end) return false;
    p.anchor = s;
    p.head = end;
    whole = true;
  }
  const rope::Text& text = e.view.text;
  const std::string needle = text.Slice(p.start(), p.end());
  const auto n = int64_t(needle.size());
  const std::string chars = e.wordChars();
  std::vector<sel> list;
  eachOccurrence(text, needle, [&](int64_t at) {
    // The primary's own occurrence is left out here because p itself is added after the loop.
    if (at != p.start() && (!whole || wholeIn(text, at, at + n, chars))) list.push_back(e.newSel(at, at + n));
    // The 1 keeps a place for the primary: the search stops at maxMatchSels - 1 others.
    return list.size() + 1 < maxMatchSels;
  });
  // Drawn after the ids of the other selections, so that p remains the primary of the new list.
  p.id = ++e.nextID;
  list.push_back(p);
  e.setSels(std::move(list), revealNone);
  return true;
}

bool addCursor(Editor& e, int dir) {
  // Turning round takes back the newest caret of the run, found by its id because positions in the
  // list change with sorting. Should that leave no selection at all, a caret is added as usual.
  if (e.addDir == -dir && !e.addStack.empty()) {
    const int64_t id = e.addStack.back();
    e.addStack.pop_back();
    std::vector<sel> list = e.sels;
    std::erase_if(list, [&](const sel& s) { return s.id == id; });
    if (!list.empty()) {
      // Assigned directly, because setSels would empty addStack and end the run.
      e.sels = mergeSels(std::move(list));
      e.reveal = revealMargin;
      return true;
    }
  }
  if (e.addStack.empty()) e.addDir = dir;
  int64_t b = e.sels.front().head;
  for (const sel& s : e.sels) b = dir < 0 ? std::min(b, s.head) : std::max(b, s.head);
  const int64_t line = e.view.text.LineOf(b);
  if ((dir < 0 && line == 0) || (dir > 0 && line == e.view.text.LineCount() - 1)) return false;
  const sel& p = e.sels[e.primary()];
  // A negative goal means that no column is remembered, and the caret's own x is used. The new
  // caret stores the goal it was given, so a short line in between does not lose the column.
  double x = p.goal;
  if (x < 0) {
    caretBox c = e.caretRect(p.head);
    if (c.visible) x = c.x;
  }
  auto [d, goal] = e.verticalMove(b, dir, x);
  const int64_t id = ++e.nextID;
  e.addStack.push_back(id);
  std::vector<sel> list = e.sels;
  list.push_back({d, d, float(goal), id});
  e.sels = mergeSels(std::move(list));
  e.reveal = revealMargin;
  return true;
}

bool selectLarger(Editor& e) {
  std::vector<sel> list = e.sels;
  std::vector<sel> grown;
  for (sel& s : list) {
    auto [ns, ne] = larger(e, s.start(), s.end());
    // A selection that cannot grow gets no history entry, so the way back holds real steps only.
    if (ns >= s.start() && ne <= s.end()) continue;
    // Anchor and head are kept apart, so stepping back also restores the direction of the
    // selection.
    grown.push_back({s.anchor, s.head, -1, s.id});
    s.anchor = ns;
    s.head = ne;
  }
  if (grown.empty()) return false;
  // Moved out before setSels, which drops the history, and put back afterwards with the new steps
  // at the end.
  std::vector<sel> history = std::move(e.larged);
  history.insert(history.end(), grown.begin(), grown.end());
  e.setSels(std::move(list), revealMargin);
  e.larged = std::move(history);
  return true;
}

bool selectSmaller(Editor& e) {
  if (e.larged.empty()) return false;
  std::vector<sel> list = e.sels;
  bool back = false;
  for (sel& s : list) {
    // Searching from the back finds the latest step of this selection; the steps of all selections
    // share one list.
    auto it = std::find_if(e.larged.rbegin(), e.larged.rend(), [&](const sel& h) { return h.id == s.id; });
    if (it == e.larged.rend()) continue;
    s.anchor = it->anchor;
    s.head = it->head;
    // Converts the reverse iterator to a forward one on the same element; it.base() alone would
    // point one past it.
    e.larged.erase(std::next(it).base());
    back = true;
  }
  if (!back) return false;
  e.sels = mergeSels(std::move(list));
  e.reveal = revealMargin;
  return true;
}

std::optional<std::pair<int64_t, int64_t>> stringAround(Editor& ed, int64_t s, int64_t e) {
  const rope::Text& text = ed.view.text;
  const int64_t line = text.LineOf(s);
  if (line != text.LineOf(e)) return std::nullopt;
  const lineLayout& l = ed.view.line(int(line));
  auto stringy = [](syntax::TokenKind k) { return k == syntax::TokenString || k == syntax::TokenEscape; };
  const std::vector<syntax::Token>& toks = l.toks;
  for (size_t i = 0; i < toks.size(); ++i) {
    if (!stringy(toks[i].Kind)) continue;
    // Token ends count from the start of the line, and a token begins where the one before it
    // ends.
    const int64_t from = l.start + (i > 0 ? toks[i - 1].End : 0);
    size_t j = i;
    while (j + 1 < toks.size() && stringy(toks[j + 1].Kind)) ++j;
    const int64_t to = l.start + toks[j].End;
    // Drops one byte at each end for the quotes: the run [8, 17) of 'one two' gives [9, 16). The
    // minimum length of 2 keeps the result from turning inside out.
    if (from <= s && to >= e && to - from >= 2) return std::pair{from + 1, to - 1};
  }
  return std::nullopt;
}

std::pair<int64_t, int64_t> larger(Editor& ed, int64_t s, int64_t e) {
  std::shared_ptr<syntax::Highlighter> hl = ed.buf() ? ed.buf()->highlighter() : nullptr;
  if (auto* sy = dynamic_cast<syntax::SyntaxSelector*>(hl.get())) {
    std::optional<syntax::Range> r = sy->Enclosing(s, e);
    // A range that does not hold the selection, or holds no more than it, is passed over in favour
    // of the rules below; otherwise growth could stall or shrink.
    if (r && r->Start <= s && r->End >= e && r->End - r->Start > e - s) return {r->Start, r->End};
  }
  const rope::Text& text = ed.view.text;
  if (s == e) {
    auto [ws, we] = wordAt(text, s, ed.wordChars());
    // Runs of spaces or punctuation are no unit here, so a caret in them goes on to the next rule.
    if (ws < we && classOf(text.RuneAt(ws).rune, ed.wordChars()) == classWord) return {ws, we};
  }
  if (auto in = stringAround(ed, s, e)) {
    auto [is, ie] = *in;
    if (is < s || ie > e) return {is, ie};
    // Reached when the inside is already selected: [9, 16) grows to [8, 17), quotes included. From
    // there neither edge matches, and the brackets are tried.
    if (is >= 1 && (s == is || e == ie)) return {is - 1, ie + 1};
  }
  std::optional<bracketRanges> pair = bracketsAround(ed, s, e);
  // When the selection is exactly this pair, the search moves one byte out to find the pair around
  // it; at the start of the text there is none.
  if (pair && s == pair->first.Start && e == pair->second.End) {
    pair = s > 0 ? bracketsAround(ed, s - 1, e) : std::nullopt;
  }
  if (pair) {
    const auto& [o, c] = *pair;
    // The inside comes before the pair: with brackets at 4 and 17, [8, 17) grows to [5, 17) and
    // then to [4, 18).
    if (s >= o.End && e <= c.Start && !(s == o.End && e == c.Start)) return {o.End, c.Start};
    return {o.Start, c.End};
  }
  const int64_t ls = text.LineStart(text.LineOf(s));
  const int64_t le = text.LineEnd(text.LineOf(e));
  // Once whole lines are selected, the whole text is the last step; larger then returns the same
  // range and selectLarger stops.
  if (ls < s || le > e) return {ls, le};
  return {0, text.Len()};
}

}  // namespace kestrava::editor
