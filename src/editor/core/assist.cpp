/*
 * Ranks completion items against the typed word, keeps the state of the completion list and the
 * hover, and places inlays in the view. A completion starts with a request that notes the word
 * start and the caret; the host's answer is then filtered by the text between the two. While the
 * word start stays the same, further typing filters the stored items again instead of asking the
 * host. Inlay changes end by dropping the laid-out lines, since those already contain the old
 * inlay text.
 */
#include "editor/core/assist.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <numeric>

#include "base/utf8.h"
#include "editor/document/words.h"

namespace kestrava::editor {

namespace {

std::vector<char32_t> runes(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    utf8::Decoded d = utf8::DecodeRune(s, i);
    out.push_back(d.rune);
    // Steps at least one byte, so the loop ends whatever size the decoder reports.
    i += size_t(std::max(d.size, 1));
  }
  return out;
}

bool isWordChar(char32_t r) { return r == '_' || u_isalpha(UChar32(r)) || u_isdigit(UChar32(r)); }

// Maps one rune to one rune, so positions in the candidate stay comparable after case folding.
char32_t lower(char32_t r) {
  if (r < 0x80) return r >= 'A' && r <= 'Z' ? r + 32 : r;
  return char32_t(u_tolower(UChar32(r)));
}

const sel& primarySel(const Editor& e) { return e.sels[e.primary()]; }

// Inlays show in every line layout, the line-style sub-views' too.
void dropAllLines(view& v) {
  v.dropLines();
  v.invalidateStyledLines();
}

}  // namespace

// ---- scoring and filtering ----

fuzzyMatch fuzzyScore(std::string_view candidate, std::string_view pattern) {
  // Matches greedily, taking the leftmost fitting rune for each pattern rune. For "getFoo" and
  // "gf", g at 0 gives (1 + 9) * 16 = 160, F at 3 gives (0 + 5) * 16 - 3 = 77, and the lengths add
  // 2 - 6, which makes 233.
  if (pattern.empty()) return {0, true};
  const std::vector<char32_t> c = runes(candidate), p = runes(pattern);
  int score = 0;
  size_t from = 0;
  // With -2, prev + 1 is no valid index, so the first pattern rune cannot count as consecutive.
  int64_t prev = -2;
  for (char32_t pr : p) {
    const char32_t want = lower(pr);
    size_t j = from;
    while (j < c.size() && lower(c[j]) != want) ++j;
    if (j == c.size()) return {0, false};
    int bonus = 1;
    if (j == 0) {
      bonus = 9;
    } else if (int64_t(j) == prev + 1) {
      bonus = 6;
    } else if (!isWordChar(c[j - 1]) || (u_isupper(UChar32(c[j])) && u_islower(UChar32(c[j - 1])))) {
      bonus = 5;
    }
    score += ((pr == c[j] ? 1 : 0) + bonus) * 16 - int(j);
    prev = int64_t(j);
    from = j + 1;
  }
  return {score + int(p.size()) - int(c.size()), true};
}

std::string_view Icon(CompletionKind k) {
  switch (k) {
    case CompletionKeyword: return "k";
    case CompletionFunction:
    case CompletionMethod: return "ƒ";
    case CompletionVariable: return "x";
    case CompletionField: return "·";
    case CompletionType: return "T";
    case CompletionModule: return "{}";
    case CompletionConstant: return "π";
    case CompletionSnippet: return "⌘";
    default: return "≡";
  }
}

// Variables and snippets have icons of their own but take the plain colour through the default.
syntax::TokenKind Token(CompletionKind k) {
  switch (k) {
    case CompletionKeyword: return syntax::TokenKeyword;
    case CompletionFunction:
    case CompletionMethod: return syntax::TokenFunction;
    case CompletionField: return syntax::TokenProperty;
    case CompletionType:
    case CompletionModule: return syntax::TokenType;
    case CompletionConstant: return syntax::TokenConstant;
    default: return syntax::TokenPlain;
  }
}

void filter(completions& c, std::string_view prefix) {
  c.prefix = std::string(prefix);
  std::vector<std::pair<int, int>> kept;  // (score, item)
  for (int i = 0; i < int(c.items.size()); ++i) {
    const Completion& item = c.items[size_t(i)];
    fuzzyMatch m = fuzzyScore(item.FilterText.empty() ? item.Label : item.FilterText, prefix);
    if (m.matched) kept.push_back({m.score, i});
  }
  // Compares scores alone; the stable sort then leaves equal items in host order. An empty prefix
  // scores each item 0, so the host's order stays as it is.
  std::stable_sort(kept.begin(), kept.end(), [](auto a, auto b) { return a.first > b.first; });
  c.filtered.clear();
  c.scores.clear();
  for (auto [score, i] : kept) {
    c.filtered.push_back(i);
    c.scores.push_back(score);
  }
  c.selected = 0;
  c.scrollTo = true;
}

// ---- the completion list ----

int64_t wordStartBefore(const Editor& e, int64_t offset) {
  const rope::Text& t = e.view.text;
  offset = std::clamp<int64_t>(offset, 0, t.Len());
  const std::string extra = e.wordChars();
  // Rune by rune: a word is short, while the line before it may be megabytes long.
  while (offset > 0) {
    const rope::RuneSize r = t.RuneBefore(offset);
    if (r.size <= 0 || classOf(r.rune, extra) != classWord) break;
    offset -= r.size;
  }
  return offset;
}

// An unchanged word start lets the stored items be filtered again. If none fits, typing closes the
// list without a new request, while the explicit command goes on to ask the host.
bool requestCompletions(Editor& e, bool explicitly) {
  const sel& p = primarySel(e);
  if (!e.o.onCompletion || e.o.readOnly || !p.empty()) return false;
  completions& c = e.complete;
  const int64_t at = wordStartBefore(e, p.head);
  const std::string prefix = e.slice(at, p.head);
  // Typing a character that ends the word, such as a dot, drops the old list but still sends a
  // request with an empty prefix.
  if (!explicitly && prefix.empty()) c.close();
  if (c.shown && c.at == at && !c.items.empty()) {
    c.caret = p.head;
    filter(c, prefix);
    if (!c.filtered.empty()) return true;
    if (!explicitly) {
      c.close();
      return true;
    }
  }
  c.at = at;
  c.caret = p.head;
  c.request = true;
  e.o.onCompletion({p.head, prefix, e.view.version, explicitly});
  return true;
}

void showCompletions(Editor& e, int64_t start, std::vector<Completion> items) {
  const sel& p = primarySel(e);
  completions& c = e.complete;
  if (items.empty() || !p.empty()) {
    c.close();
    return;
  }
  // The start may lie before the word but not past the caret, as the text from it to the caret
  // becomes the filter prefix.
  const int64_t at = start >= 0 && start <= p.head ? start : wordStartBefore(e, p.head);
  c.shown = true;
  c.request = false;
  c.at = at;
  c.caret = p.head;
  c.items = std::move(items);
  filter(c, e.slice(at, p.head));
  if (c.filtered.empty()) c.shown = false;
  e.needsBuild = true;
}

bool completing(Editor& e) {
  completions& c = e.complete;
  if (!c.shown) return false;
  const sel& p = primarySel(e);
  // The caret is compared with the one last noted, so after typing, requestCompletions has to run
  // before this check or the list closes.
  if (!p.empty() || p.head != c.caret) {
    c.close();
    return false;
  }
  return !c.filtered.empty();
}

void stepCompletion(Editor& e, int by) {
  completions& c = e.complete;
  const int n = int(c.filtered.size());
  if (n == 0) return;
  // The second modulo handles negative steps: with 2 rows, -1 from row 0 gives (-1 + 2) % 2 = 1.
  c.selected = ((c.selected + by) % n + n) % n;
  c.scrollTo = true;
}

// ---- hover ----

bool requestHover(Editor& e, int64_t offset) {
  hover& h = e.hover;
  h.diags.clear();
  for (const Diagnostic& d : e.diags) {
    // Both ends count, and an empty range is widened by one byte: 5..5 is hit at offsets 5 and 6.
    if (d.Start <= offset && offset <= std::max(d.End, d.Start + 1)) h.diags.push_back(d);
  }
  // A repeated offset sends nothing, yet the result is still true while a callback is set.
  if (e.o.onHover && offset != h.asked) {
    h.asked = offset;
    e.o.onHover({offset, e.view.version});
  }
  if (!h.diags.empty()) {
    h.shown = true;
    h.start = h.diags.front().Start;
    h.end = h.diags.front().End;
    e.needsBuild = true;
  }
  return e.o.onHover || !h.diags.empty();
}

// ---- inlays and the inline suggestion ----

void sortInlays(std::vector<inlay>& list) {
  std::stable_sort(list.begin(), list.end(), [](const inlay& a, const inlay& b) { return a.at < b.at; });
}

void setInlays(Editor& e, std::vector<Inlay> list) {
  std::vector<inlay>& in = e.view.inlays;
  // Suggestions and end markers share this vector and must survive, so removal goes by kind.
  std::erase_if(in, [](const inlay& i) { return i.kind == inlayHint || i.kind == inlayTrailing; });
  // A late answer may point past the text; it stays at its end.
  const int64_t len = e.view.text.Len();
  for (Inlay& i : list) {
    in.push_back({std::clamp<int64_t>(i.Offset, 0, len), std::move(i.Text),
                  uint8_t(i.Trailing ? inlayTrailing : inlayHint), std::move(i.Ellipsis)});
  }
  sortInlays(in);
  dropAllLines(e.view);
}

void setSuggestion(Editor& e, int64_t offset, std::string text) {
  std::erase_if(e.view.inlays, [](const inlay& i) { return i.kind == inlaySuggestion; });
  e.suggestion = std::move(text);
  if (!e.suggestion.empty()) {
    // The view shows the first line alone, with " …" when more follow; e.suggestion keeps the full
    // text for acceptance.
    size_t nl = e.suggestion.find('\n');
    std::string shown = e.suggestion.substr(0, nl);
    if (nl != std::string::npos) shown += " …";
    e.view.inlays.push_back({std::clamp<int64_t>(offset, 0, e.view.text.Len()), shown, inlaySuggestion, ""});
    sortInlays(e.view.inlays);
  }
  dropAllLines(e.view);
}

}  // namespace kestrava::editor
