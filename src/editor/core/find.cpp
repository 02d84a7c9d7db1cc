/*
 * Finds text in an editor's view, keeps the ascending list of matches up to date while the text
 * changes, and steps through, selects or replaces them. A search compiles the query when it needs
 * the regex engine, joins the text into one string, and hands it to a scan that reports each
 * accepted match. Edits carry the old matches along and queue the changed lines, and the next
 * search scans only those lines unless the finder was marked stale. Navigation and replacement
 * search first, so they work on offsets of the current text.
 */
#include "editor/core/find.h"

#include <string.h>

#include <algorithm>

#include "base/utf8.h"
#include "editor/core/typing.h"
#include "editor/document/line_endings.h"
#include "editor/document/words.h"

namespace kestrava::editor {

namespace {

// A to Z lowered, every other byte kept, so offsets stay the same. Written into `out`, whose
// storage is kept: a fresh copy of a large text per version would fault in new pages.
void lowerASCII(std::string_view s, std::string& out) {
  out.assign(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  }
}

std::string lowerASCII(std::string_view s) {
  std::string out;
  lowerASCII(s, out);
  return out;
}

// Queries that ignore case and hold a byte of 0x80 or more fold case through the engine.
bool usesEngine(const finder& f) { return f.regex || (!f.caseSens && !utf8::IsASCII(f.query)); }

// The text as one string, made once per text.
const std::string& wholeText(finder& f, const Editor& e) {
  // The joined copy is keyed on the text itself, so repeated calls on an unchanged text cost
  // nothing. Clearing keeps the string's storage for the next version.
  if (!f.flatOf.Same(e.view.text)) {
    const rope::Text& t = e.view.text;
    f.flat.clear();
    f.flat.reserve(size_t(t.Len()));
    t.Chunks(0, t.Len(), [&](std::string_view c) {
      f.flat.append(c);
      return true;
    });
    f.flatOf = t;
  }
  return f.flat;
}

// Leaves the pattern empty for plain byte searches and for queries that do not compile; the latter
// also set err. A literal query is quoted so that its punctuation matches itself, and (?m) lets ^
// and $ match at each line of a regex search.
void compile(finder& f) {
  f.pattern.reset();
  if (!usesEngine(f)) return;
  std::string p =
      f.regex ? "(?m)" + std::string(f.caseSens ? "" : "(?i)") + f.query : "(?i)" + QuoteMeta(f.query);
  Result<Regex> re = Regex::Compile(p);
  if (re) {
    f.pattern = std::move(*re);
  } else {
    f.err = std::move(re.error());
  }
}

// Successive non-empty matches, lazily, stepping over empty ones as Go's FindAll does.
void eachMatch(const Regex& re, std::string_view text, FnRef<bool(const RegexMatch&)> fn) {
  const auto size = int64_t(text.size());
  int64_t pos = 0;
  while (pos <= size) {
    std::optional<RegexMatch> m = re.Find(text, pos);
    if (!m) return;
    // A match ending where the search began is empty, so pos steps over one whole character to
    // make progress. With a* on "baaac", the empty match at 0 moves pos to 1, [1, 4) is reported,
    // and the empty ones at 4 and 5 end the loop at 6.
    if (m->end() == pos) {
      pos += pos < size ? std::max(1, utf8::DecodeRune(text, size_t(pos)).size) : 1;
    } else {
      pos = m->end();
    }
    if (m->start() == m->end()) continue;
    if (!fn(*m)) return;
  }
}

// Whether [s, e) lies inside one selection of the scope; scope starts and ends both ascend.
bool inScope(const std::vector<sel>& scope, int64_t s, int64_t e) {
  // Picks the last selection starting at or before s. With [10, 20) and [30, 40) in scope, a match
  // [12, 18) is inside, while [18, 32) is not, since 32 is past 20.
  auto it =
      std::upper_bound(scope.begin(), scope.end(), s, [](int64_t x, const sel& c) { return x < c.start(); });
  if (it == scope.begin()) return false;
  --it;
  return e <= it->end();
}

std::string expand(const Regex& re, std::string_view tmpl, std::string_view source,
                   std::span<const int64_t> subs) {
  RegexMatch m;
  // Rebuilds the match from flat start and end pairs, the whole match first, so a template can be
  // expanded long after the engine ran. Groups that took no part are pairs of -1.
  for (size_t k = 0; k + 1 < subs.size(); k += 2) m.groups.push_back({subs[k], subs[k + 1]});
  if (m.groups.empty()) return std::string(tmpl);
  return re.Expand(tmpl, source, m);
}

void selectMatch(finder& f, Editor& e, int i) {
  f.current = i;
  const diffRange& m = f.matches[size_t(i)];
  e.setSels({e.newSel(m.start, m.end)}, revealCentre);
}

void clampCurrent(finder& f) { f.current = std::clamp(f.current, 0, std::max(int(f.matches.size()) - 1, 0)); }

// The index of the match that is exactly [s, e), or -1.
int matchAt(const finder& f, int64_t s, int64_t e) {
  // Needs the matches in ascending order of start. Both ends must agree, so a caret or a partly
  // selected match gives -1.
  auto it = std::lower_bound(f.matches.begin(), f.matches.end(), s,
                             [](const diffRange& m, int64_t x) { return m.start < x; });
  if (it == f.matches.end() || it->start != s || it->end != e) return -1;
  return int(it - f.matches.begin());
}

std::string normalised(std::string s) {
  if (s.find('\r') == std::string::npos) return s;
  return readEnds(s).first;
}

}  // namespace

// A selection within one line becomes the query, and one spanning lines leaves the query alone. A
// caret supplies the word around it only if there is no query yet.
void show(finder& f, Editor& e, bool replace) {
  f.open = true;
  if (replace) f.replacing = true;
  const sel& p = e.sels[e.primary()];
  const rope::Text& t = e.view.text;
  if (!p.empty()) {
    if (t.LineOf(p.start()) == t.LineOf(p.end())) f.query = e.slice(p.start(), p.end());
  } else {
    auto [a, b] = wordAt(t, p.head, e.wordChars());
    if (a < b && f.query.empty()) f.query = e.slice(a, b);
  }
  // An emptied scope is taken afresh from the current selections by the next search.
  if (f.inSelection) f.scope.clear();
  f.focusQuery = f.stale = f.scrollTo = true;
  e.needsBuild = true;
}

void update(finder& f, Editor& e) {
  if (f.query != f.typed) {
    f.typed = f.query;
    f.scrollTo = true;
  }
  search(f, e);
  // While nothing matches, scrollTo stays set, so the jump still happens on a later update that
  // finds something.
  if (!f.scrollTo || f.matches.empty()) return;
  f.scrollTo = false;
  selectMatch(f, e, nearest(f, e.sels[e.primary()].start()));
  if (!e.o.sharedScroll) e.doReveal();
}

// Returns early when text version, query and options are those of the last search, patching only
// the queued lines. Otherwise it starts over, clearing all results first so that a failed compile
// leaves no old matches behind.
void search(finder& f, Editor& e) {
  const findOptions now{f.caseSens, f.wholeWord, f.regex, f.inSelection};
  if (!f.stale && f.version == e.view.version && f.searched == f.query && f.options == now) {
    if (!f.dirty.empty()) searchLines(f, e);
    return;
  }
  if (now.inSelection != f.options.inSelection) f.scope.clear();
  f.stale = false;
  f.dirty.clear();
  f.version = e.view.version;
  f.searched = f.query;
  f.options = now;
  f.matches.clear();
  f.subs.clear();
  f.err.reset();
  f.pattern.reset();
  if (!f.query.empty()) {
    // The scope is taken once and then kept, because selecting a match replaces the very
    // selections it came from. If all selections are carets it stays empty, and the whole text is
    // searched.
    if (f.inSelection && f.scope.empty()) {
      for (const sel& s : e.sels) {
        if (!s.empty()) f.scope.push_back(s);
      }
    }
    compile(f);
  }
  if (f.query.empty() || f.err) {
    clampCurrent(f);
    return;
  }
  const std::string& text = wholeText(f, e);
  std::string_view lowered;
  if (!f.regex && !f.caseSens && utf8::IsASCII(f.query)) {
    // The lowered copy is made once per version. The second test catches a copy that is still
    // empty although the version numbers agree.
    if (f.lowerVer != e.view.version || (f.lower.empty() && !text.empty())) {
      lowerASCII(text, f.lower);
      f.lowerVer = e.view.version;
    }
    lowered = f.lower;
  }
  scan(f, e, text, lowered, 0, [&](int64_t s, int64_t end, std::span<const int64_t> subs) {
    f.matches.push_back({s, end});
    // Only regex searches fill subs, one entry per match, so the same index serves both lists.
    if (f.regex) f.subs.emplace_back(subs.begin(), subs.end());
    return f.matches.size() < maxMatches;
  });
  clampCurrent(f);
}

// Offsets within text are shifted by base before they reach fn or the scope test, so a slice of
// some lines can be scanned like the whole text. If given, lowered must be text with ASCII
// lowered, byte for byte. The scan stops when fn returns false.
void scan(finder& f, const Editor& e, std::string_view text, std::string_view lowered, int64_t base,
          matchFn fn) {
  if (f.query.empty()) return;
  const std::string extra = f.wholeWord ? e.wordChars() : std::string();
  const bool scoped = f.inSelection && !f.scope.empty();
  auto accept = [&](int64_t s, int64_t end) {
    if (f.wholeWord && !isWholeWord(text, s, end, extra)) return false;
    return !scoped || inScope(f.scope, base + s, base + end);
  };
  if (usesEngine(f)) {
    if (!f.pattern) return;  // did not compile
    std::vector<int64_t> subs;
    eachMatch(*f.pattern, text, [&](const RegexMatch& m) {
      if (!accept(m.start(), m.end())) return true;
      subs.clear();
      if (f.regex) {
        for (const RegexMatch::Span& g : m.groups) {
          subs.push_back(g.matched() ? base + g.start : -1);
          subs.push_back(g.matched() ? base + g.end : -1);
        }
      }
      return fn(base + m.start(), base + m.end(), subs);
    });
    return;
  }
  std::string own, needleLow;
  std::string_view hay = text, needle = f.query;
  if (!f.caseSens) {
    if (lowered.empty()) {
      own = lowerASCII(text);
      lowered = own;
    }
    hay = lowered;
    needleLow = lowerASCII(f.query);
    needle = needleLow;
  }
  size_t pos = 0;
  while (pos + needle.size() <= hay.size()) {
    const void* hit = memmem(hay.data() + pos, hay.size() - pos, needle.data(), needle.size());
    if (!hit) return;
    const auto s = size_t(static_cast<const char*>(hit) - hay.data());
    // Continuing behind the hit keeps matches from overlapping: "aa" in "aaaaa" gives [0, 2) and
    // [2, 4).
    pos = s + needle.size();
    if (!accept(int64_t(s), int64_t(pos))) continue;
    if (!fn(base + int64_t(s), base + int64_t(pos), {})) return;
  }
}

// Carries the matches through an edit without searching. With matches [0, 3), [10, 13) and [20,
// 23), replacing [11, 12) by four bytes keeps the first, drops the second, moves the third to [23,
// 26), and queues the edited line in dirty.
void finder::moved(const changeList& changes) {
  // Patching keeps matches only where a line's own text decides them; a full list may have
  // matches past its end that an edit would have to bring in, so it is searched again.
  if (stale || regex || query.empty() || query.find('\n') != std::string::npos ||
      matches.size() >= maxMatches) {
    stale = true;
    return;
  }
  if (!changes.empty()) {
    // Matches ending before the first change stay as they are, those starting after the last
    // one move by its shift; only the ones between are mapped, in place.
    auto lo = std::lower_bound(matches.begin(), matches.end(), changes.front().oldStart,
                               [](const diffRange& m, int64_t x) { return m.end < x; });
    auto hi = std::upper_bound(lo, matches.end(), changes.back().oldEnd,
                               [](int64_t x, const diffRange& m) { return x < m.start; });
    offsetMapper starts(changes), ends(changes);
    auto w = lo;
    size_t j = 0;
    for (auto it = lo; it != hi; ++it) {
      while (j < changes.size() && changes[j].oldEnd < it->start) ++j;
      // Merely touching counts too, since a character typed right beside a match can decide
      // whether it is still a whole word.
      if (j < changes.size() && changes[j].oldStart <= it->end) continue;  // touched: searched again
      *w++ = {starts.map(it->start, Stick::After), ends.map(it->end, Stick::Before)};
    }
    // New offsets already include the earlier changes, so the last change alone gives the total
    // shift.
    const int64_t shift = changes.back().newEnd - changes.back().oldEnd;
    for (auto it = hi; it != matches.end(); ++it) *w++ = {it->start + shift, it->end + shift};
    matches.erase(w, matches.end());
  }
  // Sorted spans ask for ascending lines, so one walk along the changes maps them all.
  dirty = mergeSpans(std::move(dirty));
  size_t k = 0;
  int64_t delta = 0;
  auto mapLineUp = [&](int line) {
    while (k < changes.size() && changes[k].oldEndLine < line) {
      delta = changes[k].newEndLine - changes[k].oldEndLine;
      ++k;
    }
    if (k < changes.size() && line >= changes[k].oldLine) {
      const change& c = changes[k];
      return int(std::min(c.newEndLine, c.newLine + (line - c.oldLine)));
    }
    return int(line + delta);
  };
  for (lineSpan& d : dirty) {
    d.from = mapLineUp(d.from);
    d.to = mapLineUp(d.to);
  }
  for (const change& c : changes) dirty.push_back({int(c.newLine), int(c.newEndLine)});
}

// Replaces the matches on the queued lines by what a scan of those lines finds. This relies on no
// match crossing a line end, which moved() ensures by marking queries with a line break, and all
// regex searches, stale.
void searchLines(finder& f, Editor& e) {
  std::vector<lineSpan> spans = mergeSpans(std::move(f.dirty));
  f.dirty.clear();
  const rope::Text& t = e.view.text;
  const int last = int(t.LineCount() - 1);
  // A few spans are patched into the list in place; many rebuild it in one pass.
  const bool inPlace = spans.size() <= 16;
  std::vector<diffRange> out, found;
  if (!inPlace) out.reserve(f.matches.size());
  size_t i = 0;
  int done = -1;  // the last line searched
  for (const lineSpan& sp : spans) {
    // Clamping can make spans meet at the last line; starting behind done keeps a line from being
    // searched twice.
    const int from = std::clamp(std::max(sp.from, done + 1), 0, last);
    const int to = std::clamp(sp.to, 0, last);
    if (from > to || from <= done) continue;
    done = to;
    const int64_t a = t.LineStart(from), b = t.LineEnd(to);
    auto byStart = [](const diffRange& m, int64_t x) { return m.start < x; };
    const size_t i0 = size_t(std::lower_bound(f.matches.begin() + ptrdiff_t(i), f.matches.end(), a, byStart) -
                             f.matches.begin());
    const size_t i1 =
        size_t(std::lower_bound(f.matches.begin() + ptrdiff_t(i0), f.matches.end(), b + 1, byStart) -
               f.matches.begin());
    // The number of matches that will precede this span in the result; it limits how many may
    // still be added.
    const size_t before = inPlace ? i0 : out.size() + (i0 - i);
    if (!inPlace) out.insert(out.end(), f.matches.begin() + ptrdiff_t(i), f.matches.begin() + ptrdiff_t(i0));
    found.clear();
    if (before < maxMatches) {
      const std::string lines = t.Slice(a, b);
      scan(f, e, lines, {}, a, [&](int64_t s, int64_t end, std::span<const int64_t>) {
        found.push_back({s, end});
        return before + found.size() < maxMatches;
      });
    }
    if (inPlace) {
      f.matches.erase(f.matches.begin() + ptrdiff_t(i0), f.matches.begin() + ptrdiff_t(i1));
      f.matches.insert(f.matches.begin() + ptrdiff_t(i0), found.begin(), found.end());
      // In place, i counts in the list just patched, so it skips the new matches; when rebuilding,
      // it counts in the untouched old list.
      i = i0 + found.size();
    } else {
      out.insert(out.end(), found.begin(), found.end());
      i = i1;
    }
  }
  if (!inPlace) {
    out.insert(out.end(), f.matches.begin() + ptrdiff_t(i), f.matches.end());
    f.matches = std::move(out);
  }
  // The limit above ignores the matches behind a span, so the list can still have grown too long.
  if (f.matches.size() > maxMatches) f.matches.resize(maxMatches);
  clampCurrent(f);
}

// The first match starting at or after x, wrapping to 0 past the last. An empty list gives 0 as
// well, so callers check for that first.
int nearest(const finder& f, int64_t x) {
  auto it = std::lower_bound(f.matches.begin(), f.matches.end(), x,
                             [](const diffRange& m, int64_t v) { return m.start < v; });
  return it == f.matches.end() ? 0 : int(it - f.matches.begin());
}

bool step(finder& f, Editor& e, int direction) {
  search(f, e);
  if (f.matches.empty()) return false;
  const sel& p = e.sels[e.primary()];
  // With matches at 0, 10 and 20 and the one at 10 selected, forward gives index 2 and backward 1
  // - 1 = 0. Past the last match nearest() wraps to 0, so backward gets -1, which the next line
  // turns into the last match, as it does before the first.
  int i = direction > 0 ? nearest(f, p.end()) : nearest(f, p.start()) - 1;
  if (i < 0) i = int(f.matches.size()) - 1;
  selectMatch(f, e, i);
  return true;
}

std::string replacement(const finder& f, std::string_view source, size_t i) {
  if (!f.regex || i >= f.subs.size() || f.subs[i].empty() || !f.pattern) return f.replace;
  return expand(*f.pattern, f.replace, source, f.subs[i]);
}

// Joins the text only if groups will be expanded from it. The view points into the finder's own
// copy and holds until that is rebuilt.
std::string_view textForReplacing(finder& f, Editor& e) {
  if (!f.regex || f.subs.empty()) return {};
  return wholeText(f, e);
}

// Replaces only when the primary selection is exactly a match; otherwise it selects the next one
// and returns false.
bool replaceOne(finder& f, Editor& e) {
  if (e.o.readOnly) return false;
  return e.retry([&] {
    search(f, e);
    const sel& p = e.sels[e.primary()];
    const int i = matchAt(f, p.start(), p.end());
    if (i < 0) {
      step(f, e, +1);  // the first press only selects the next match
      return false;
    }
    const diffRange m = f.matches[size_t(i)];
    const std::string t = normalised(replacement(f, textForReplacing(f, e), size_t(i)));
    const bool done = apply(e, {{m.start, m.end, t}}, editKind::editOther, [&](const offsetMap& map) {
      // The caret goes behind the inserted text, so the step that follows does not find a match
      // within the replacement: turning "a" into "aa" moves on to the next "a".
      const int64_t at = map(m.start, false) + int64_t(t.size());
      return std::optional<std::vector<sel>>({e.newSel(at, at)});
    });
    if (!done) return false;
    search(f, e);
    step(f, e, +1);
    return true;
  });
}

// Collects all edits against one text and applies them in a single call, so no offset has to be
// adjusted for the replacements before it.
bool replaceAll(finder& f, Editor& e) {
  if (e.o.readOnly) return false;
  return e.retry([&] {
    search(f, e);
    if (f.matches.empty() || f.err) return false;
    const std::string& text = wholeText(f, e);
    const std::string literal = normalised(f.replace);
    std::vector<Edit> edits;
    edits.reserve(f.matches.size());
    auto add = [&](int64_t s, int64_t end, std::span<const int64_t> subs) {
      edits.push_back({s, end, f.regex ? normalised(expand(*f.pattern, f.replace, text, subs)) : literal});
      return true;
    };
    if (f.matches.size() < maxMatches) {
      // The list holds every match.
      for (size_t i = 0; i < f.matches.size(); ++i) {
        add(f.matches[i].start, f.matches[i].end,
            f.regex ? std::span<const int64_t>(f.subs[i]) : std::span<const int64_t>());
      }
    } else {
      // The list stops at maxMatches: scan for every match.
      std::string_view lowered;
      // Patching lines does not refresh the lowered copy, so it is used only if its version fits;
      // otherwise the scan makes its own.
      if (!f.regex && !f.caseSens && utf8::IsASCII(f.query) && f.lowerVer == e.view.version)
        lowered = f.lower;
      scan(f, e, text, lowered, 0, add);
    }
    return apply(e, edits, editKind::editOther, nullptr);
  });
}

// A bad pattern is reported before anything else, as it also leaves the list empty. The position
// shown counts from 1, and a full list gets the message for more matches than are counted.
std::string status(const finder& f, std::string_view locale) {
  const MessageCatalog& m = editorMessages();
  if (f.err) return m.Format(locale, "invalid");
  if (f.query.empty()) return {};
  if (f.matches.empty()) return m.Format(locale, "noResults");
  MessageArgs args{{"current", int64_t(f.current) + 1}, {"total", int64_t(f.matches.size())}};
  return m.Format(locale, f.matches.size() < maxMatches ? "matches" : "matchesMore", args);
}

bool selectAll(finder& f, Editor& e) {
  search(f, e);
  if (f.matches.empty()) return false;
  std::vector<sel> list;
  list.reserve(f.matches.size());
  // Ids ascend along the list, so the last match holds the highest one. At most maxMatches are
  // selected.
  for (const diffRange& m : f.matches) list.push_back(e.newSel(m.start, m.end));
  e.setSels(std::move(list), revealMargin);
  f.open = false;
  e.refocus = true;
  e.needsBuild = true;
  return true;
}

bool runFind(Editor& e, Command c) {
  finder& f = e.find;
  switch (c) {
    case Command::Find:
    case Command::FindReplace: show(f, e, c == Command::FindReplace); return true;
    case Command::FindNext: return step(f, e, +1);
    case Command::FindPrevious: return step(f, e, -1);
    case Command::UseSelectionForFind:
      // Without selected text the query stays as it was, and the command still counts as handled.
      if (std::string t = e.selectedText(); !t.empty()) {
        f.query = std::move(t);
        f.stale = true;
        e.needsBuild = true;
      }
      return true;
    case Command::FindInSelection:
      show(f, e, false);
      f.inSelection = !f.inSelection;
      // Show() clears the scope only if the option was already on, so it is cleared here for both
      // directions of the toggle.
      f.scope.clear();
      f.stale = true;
      return true;
    default: return false;
  }
}

}  // namespace kestrava::editor
