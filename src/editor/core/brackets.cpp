/*
 * Finds a bracket's partner, or the pair around a caret or range, by walking line by line away
 * from an offset. A bracketScan keeps a record per visited line with its text, tokens and unhidden
 * bracket positions, the latter two filled on first need, so that searches crossing the same line
 * share the work. The free functions at the end run on a fresh scan each time; enclosingBrackets
 * also keeps its last answer in the editor's cache. A highlighter that matches brackets itself
 * takes precedence over the byte scan there.
 */
#include "editor/core/brackets.h"

#include <algorithm>
#include <memory>

#include "editor/core/editor.h"
#include "editor/syntax/language.h"

namespace kestrava::editor {

namespace {

using syntax::Token;

constexpr int scanLines = 1000;       // lines a scan may pass beyond its first
constexpr int64_t scanBytes = 65536;  // bytes beyond which a scan stops at the line's end
constexpr int outwardTries = 64;      // openers the outward search tries
// Bytes that may start a string, comment or code span in some language: a line in the plain
// state without any of them has no token that hides a bracket.
constexpr std::string_view hidingStarts = "\"'`/#*-<%;";

const std::vector<Token>& noTokens() {
  static const std::vector<Token> none;
  return none;
}

}  // namespace

// Longer pairs are left out because the scans compare single bytes. A language may thus end up
// with no pairs, and then nothing matches. Both strings grow together, which keeps opens[i]
// opposite closes[i].
bracketSet bracketPairs(const Editor& e) {
  const syntax::Language* lang = e.buf() ? e.buf()->Language() : nullptr;
  if (!lang) return {"([{", ")]}"};
  bracketSet s;
  if (!lang->Brackets) return s;
  for (const syntax::BracketPair& p : *lang->Brackets) {
    if (p.Open.size() == 1 && p.Close.size() == 1 && p.Open != "<") {
      s.opens += p.Open;
      s.closes += p.Close;
    }
  }
  return s;
}

bool hidesBrackets(syntax::TokenKind k) {
  return k == syntax::TokenString || k == syntax::TokenEscape || k == syntax::TokenRegexp ||
         k == syntax::TokenComment || k == syntax::TokenCode;
}

// A 256-entry table makes the cost per byte of text one lookup, whatever the size of the sets.
// Without the casts a negative char would index before the table.
bool hasAnyByte(std::string_view text, std::string_view set1, std::string_view set2) {
  bool in[256] = {};
  for (char c : set1) in[uint8_t(c)] = true;
  for (char c : set2) in[uint8_t(c)] = true;
  return std::any_of(text.begin(), text.end(), [&](char c) { return in[uint8_t(c)]; });
}

const std::vector<Token>& lineTokens(view& v, int line, std::string_view text) {
  // A laid-out line's tokens, as it is painted, decide.
  if (auto it = v.lines.m.find(line); it != v.lines.m.end()) return it->second.toks;
  if (!v.hl || int64_t(text.size()) > syntax::maxHighlightedLine) return noTokens();
  if (auto* th = dynamic_cast<syntax::tokenHighlighter*>(v.hl.get())) {
    // The state has to be checked too: a line inside a comment opened further up may contain none
    // of the starting bytes and still hide its brackets.
    if (th->stateOf(line) == 0 && text.find_first_of(hidingStarts) == std::string_view::npos)
      return noTokens();
  }
  v.tokScratch.clear();
  v.hl->Tokens(line, text, v.tokScratch);
  return v.tokScratch;
}

// ---- bracketScan ----

bracketScan::bracketScan(Editor& e) : e_(e), text_(e.view.text), pairs_(bracketPairs(e)) {
  // text_ is the scan's own member while tokens are read from the editor's view, so a scan must
  // not be kept across an edit.
  for (char c : pairs_.opens) isBracket_[uint8_t(c)] = true;
  for (char c : pairs_.closes) isBracket_[uint8_t(c)] = true;
}

// A non-empty starts_ doubles as the mark that the text is loaded. Even an empty text gets the
// entry 0, so a second call returns at once.
void bracketScan::preload() {
  if (!starts_.empty()) return;
  whole_ = text_.String();
  starts_.push_back(0);
  for (size_t i = whole_.find('\n'); i != std::string::npos; i = whole_.find('\n', i + 1)) {
    starts_.push_back(int64_t(i) + 1);
  }
  // Records made before the load are dropped, which ends the life of views and token lists handed
  // out from them.
  lines_.clear();
}

int64_t bracketScan::lineStart(int line) {
  return starts_.empty() ? text_.LineStart(line) : starts_[size_t(line)];
}

// Records are held by pointer, so a reference to one, and the view into its own string, stays
// valid when the list grows or is rebuilt.
bracketScan::lineRec& bracketScan::rec(int line) {
  if (lines_.empty()) base_ = line;
  if (line < base_) {
    // Grow downwards in steps, so that a backward walk does not shift the list every line.
    const int to = std::max(0, std::min(line, base_ - int(lines_.size()) - 16));
    std::vector<std::unique_ptr<lineRec>> grown(size_t(base_ - to));
    grown.reserve(grown.size() + lines_.size());
    for (auto& r : lines_) grown.push_back(std::move(r));
    lines_ = std::move(grown);
    base_ = to;
  }
  const auto i = size_t(line - base_);
  if (i >= lines_.size()) lines_.resize(i + 1);
  std::unique_ptr<lineRec>& r = lines_[i];
  if (r) return *r;
  r = std::make_unique<lineRec>();
  if (starts_.empty()) {
    r->own = text_.Line(line);
    r->text = r->own;
  } else {
    r->text = lineText(line);
  }
  return *r;
}

std::string_view bracketScan::lineText(int line) {
  if (starts_.empty()) return rec(line).text;
  const int64_t s = starts_[size_t(line)];
  const int64_t end =
      size_t(line) + 1 < starts_.size() ? starts_[size_t(line) + 1] - 1 : int64_t(whole_.size());
  return std::string_view(whole_).substr(size_t(s), size_t(end - s));
}

const std::vector<Token>& bracketScan::tokens(int line) {
  lineRec& r = rec(line);
  if (!r.toked) {
    // Copied, since lineTokens may return the view's scratch list, which the next line's call
    // overwrites.
    r.toks = lineTokens(e_.view, line, r.text);
    r.toked = true;
  }
  return r.toks;
}

// Collects positions in ascending order, which the binary searches in scan and unmatchedOpener
// rely on. Tokens are requested only once a bracket byte turns up, so lines without one are never
// tokenized here.
const std::vector<uint32_t>& bracketScan::bare(int line) {
  lineRec& r = rec(line);
  if (r.bared) return r.bare;
  r.bared = true;
  for (size_t i = 0; i < r.text.size(); ++i) {
    if (isBracket_[uint8_t(r.text[i])] && !hidden(line, int64_t(i))) r.bare.push_back(uint32_t(i));
  }
  return r.bare;
}

void bracketScan::forgetBefore(int line) {
  if (line <= base_ || lines_.empty()) return;
  const size_t n = std::min(lines_.size(), size_t(line - base_));
  lines_.erase(lines_.begin(), lines_.begin() + std::ptrdiff_t(n));
  base_ += int(n);
}

bool bracketScan::hidden(int line, int64_t rel) { return hidesBrackets(syntax::kindAt(tokens(line), rel)); }

// The byte is compared before the line's tokens are fetched, so most offsets cost no tokenizing.
// Offsets outside the text, such as a caret at its end, give false.
bool bracketScan::bareAt(int64_t at, std::string_view set) {
  if (at < 0 || at >= text_.Len()) return false;
  if (set.find(char(text_.ByteAt(at))) == std::string_view::npos) return false;
  int line = int(text_.LineOf(at));
  return !hidden(line, at - lineStart(line));
}

// Starts one byte past the bracket so that it does not count itself. Whether the byte at `at` is
// itself hidden is not tested here; enclosing does so through bareAt first.
std::optional<bracketOffsets> bracketScan::match(int64_t at) {
  if (at < 0 || at >= text_.Len()) return std::nullopt;
  const char b = char(text_.ByteAt(at));
  for (size_t i = 0; i < pairs_.opens.size(); ++i) {
    const char open = pairs_.opens[i], close = pairs_.closes[i];
    if (b == open) {
      std::optional<int64_t> c = scan(at + 1, +1, open, close);
      if (!c) return std::nullopt;
      return bracketOffsets{at, *c};
    }
    if (b == close) {
      std::optional<int64_t> o = scan(at - 1, -1, close, open);
      if (!o) return std::nullopt;
      return bracketOffsets{*o, at};
    }
  }
  return std::nullopt;
}

std::optional<int64_t> bracketScan::scan(int64_t from, int dir, char same, char other) {
  const int64_t len = text_.Len();
  if (from < 0 || from >= len) return std::nullopt;
  const int first = int(text_.LineOf(from));
  int last;
  if (dir > 0) {
    // The line holding the byte limit is still searched to its end. Going down, the first line
    // counts among the 1000; going up, 1000 lines are allowed besides it.
    last =
        int(std::min<int64_t>(text_.LineOf(std::min(from + scanBytes, len)), int64_t(first) + scanLines - 1));
  } else {
    last = int(
        std::max<int64_t>(text_.LineOf(std::max<int64_t>(from - scanBytes, 0)), int64_t(first) - scanLines));
  }
  const int64_t fromRel = from - lineStart(first);
  int depth = 0;
  for (int line = first; dir > 0 ? line <= last : line >= last; line += dir) {
    const std::vector<uint32_t>& at = bare(line);
    if (at.empty()) continue;
    std::string_view t = rec(line).text;
    auto visit = [&](uint32_t i) -> std::optional<int64_t> {
      const char c = t[i];
      if (c == same) {
        ++depth;
      } else if (c == other) {
        // In "(a(b)c)" from offset 1, the opener at 2 raises depth to 1, the closer at 4 lowers it
        // to 0, and the closer at 6 is the answer.
        if (depth == 0) return lineStart(line) + int64_t(i);
        --depth;
      }
      return std::nullopt;
    };
    if (dir > 0) {
      auto it = line == first ? std::lower_bound(at.begin(), at.end(), uint32_t(fromRel)) : at.begin();
      for (; it != at.end(); ++it) {
        if (auto r = visit(*it)) return r;
      }
    } else {
      // upper_bound followed by the decrement includes a bracket exactly at the start offset, as
      // lower_bound does going forward.
      auto it = line == first ? std::upper_bound(at.begin(), at.end(), uint32_t(fromRel)) : at.end();
      while (it != at.begin()) {
        if (auto r = visit(*--it)) return r;
      }
    }
  }
  return std::nullopt;
}

// Walks back with a stack of closers still waiting for their openers. In "f(a[1]" from offset 5,
// "]" is pushed, "[" pops it, and "(" at 1 meets an empty stack and is returned with pair 0.
std::optional<openerAt> bracketScan::unmatchedOpener(int64_t at) {
  if (at < 0) return std::nullopt;
  const int64_t len = text_.Len();
  const int first = int(text_.LineOf(std::min(at, len)));
  const int last =
      int(std::max<int64_t>(int64_t(first) - scanLines, text_.LineOf(std::max<int64_t>(at - scanBytes, 0))));
  std::vector<size_t> closers;  // the pair indices of the pending closers
  for (int line = first; line >= last; --line) {
    const std::vector<uint32_t>& bytes = bare(line);
    std::string_view t = rec(line).text;
    auto it = line == first ? std::upper_bound(bytes.begin(), bytes.end(), uint32_t(at - lineStart(line)))
                            : bytes.end();
    while (it != bytes.begin()) {
      const uint32_t i = *--it;
      const size_t open = pairs_.opens.find(t[i]);
      if (open == std::string::npos) {
        // The lookup succeeds because bare() lists only bytes of the two sets, and this one is no
        // opener.
        closers.push_back(pairs_.closes.find(t[i]));
      } else if (closers.empty()) {
        return openerAt{lineStart(line) + int64_t(i), int(open)};
      } else if (closers.back() == open) {
        closers.pop_back();
      }  // an opener of another pair than the pending closer's is passed over
    }
  }
  return std::nullopt;
}

// Pairs touching the range come first: one whose closer is the last byte before `end`, or one
// whose opener stands at `start`. Only without either does the search go outwards.
std::optional<bracketOffsets> bracketScan::enclosing(int64_t start, int64_t end) {
  std::optional<bracketOffsets> found;
  if (end > 0 && bareAt(end - 1, pairs_.closes)) {
    std::optional<bracketOffsets> m = match(end - 1);
    if (m && m->open <= start) found = m;
  }
  if (bareAt(start, pairs_.opens)) {
    std::optional<bracketOffsets> m = match(start);
    // The strict comparison lets the pair ending at the caret win a tie. In "(ab)(c)" with the
    // caret at 4 the spans are 3 and 2, so the second pair wins.
    if (m && m->close >= end - 1 && (!found || m->close - m->open < found->close - found->open)) found = m;
  }
  if (found) return found;
  int64_t p = start - 1;
  for (int n = 0; n < outwardTries && p >= 0; ++n) {
    std::optional<openerAt> q = unmatchedOpener(p);
    if (!q) return std::nullopt;
    const size_t i = size_t(q->pair);
    std::optional<int64_t> c = scan(q->at + 1, +1, pairs_.opens[i], pairs_.closes[i]);
    // An opener may close inside the range: for [1, 5) in "(a) b" the pair 0, 2 ends too early, so
    // the search resumes before that opener.
    if (c && *c >= end) return bracketOffsets{q->at, *c};
    p = q->at - 1;
  }
  return std::nullopt;
}

// ---- the editor's entries ----

std::optional<bracketOffsets> matchBracket(Editor& e, int64_t at) { return bracketScan(e).match(at); }

std::optional<int64_t> scanBracket(Editor& e, int64_t from, int dir, char same, char other) {
  return bracketScan(e).scan(from, dir, same, other);
}

std::optional<openerAt> unmatchedOpener(Editor& e, int64_t at) { return bracketScan(e).unmatchedOpener(at); }

std::optional<bracketOffsets> enclosingBracketsOf(Editor& e, int64_t start, int64_t end) {
  return bracketScan(e).enclosing(start, end);
}

std::optional<bracketRanges> bracketsAround(Editor& e, int64_t start, int64_t end) {
  std::shared_ptr<syntax::Highlighter> hl = e.buf() ? e.buf()->highlighter() : nullptr;
  // The matcher's answer is final: when it finds no pair, the byte scan is not tried.
  if (auto* m = dynamic_cast<syntax::BracketMatcher*>(hl.get())) {
    return m->EnclosingBrackets(start, end);
  }
  std::optional<bracketOffsets> o = enclosingBracketsOf(e, start, end);
  if (!o) return std::nullopt;
  return bracketRanges{{o->open, o->open + 1}, {o->close, o->close + 1}};
}

std::optional<bracketRanges> enclosingBrackets(Editor& e, int64_t at) {
  bracketCache& c = e.brackets;
  if (c.valid && c.version == e.view.version && c.hlGen == e.view.hlGen && c.at == at) {
    // A missing pair is cached as well, so repeated calls in unbalanced text do not rescan.
    if (!c.ok) return std::nullopt;
    return bracketRanges{c.open, c.close};
  }
  std::optional<bracketRanges> r = bracketsAround(e, at, at);
  c = {e.view.version, e.view.hlGen, at, r ? r->first : syntax::Range{}, r ? r->second : syntax::Range{},
       r.has_value(),  true};
  return r;
}

int64_t bracketTarget(Editor& e, int64_t caret) {
  std::optional<bracketRanges> r = enclosingBrackets(e, caret);
  if (!r) return caret;
  const auto& [open, close] = *r;
  const bool inside = open.End <= caret && caret <= close.Start;
  // The closer is tested first, and `inside` tells its two sides apart. For "(abc)", caret 4 goes
  // to 1 and caret 5 to 0. In an empty pair open.End equals the caret, which therefore stays.
  if (close.Start <= caret && caret <= close.End) return inside ? open.End : open.Start;
  return inside ? close.Start : close.End;
}

}  // namespace kestrava::editor
