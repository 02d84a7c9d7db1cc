/*
 * Colours Markdown one line at a time and packs what must survive to the next line, an open fence
 * with its language's state or an open HTML comment, into a 64-bit state. Tokenize builds a
 * blockScan and tries the block forms in a fixed order, open constructs first; the first that fits
 * decides the line. Text left over goes to inlineFrom, where inlineScan consumes one construct per
 * step and the next step starts where that one ended. Tokens are written as end offsets into the
 * line, so they have to be added from left to right.
 */
#include "editor/syntax/markdown.h"

#include <algorithm>
#include <optional>

#include "editor/syntax/language.h"
#include "editor/syntax/lexer.h"

namespace kestrava::syntax {

namespace {

constexpr uint64_t low40 = (uint64_t(1) << 40) - 1;
constexpr uint64_t inFence = uint64_t(1) << 40;
constexpr uint64_t tildeFence = uint64_t(1) << 41;
constexpr int fenceLenShift = 42;
constexpr int fenceLangShift = 46;
constexpr uint64_t inComment = uint64_t(1) << 54;

constexpr std::string_view escapable = "\\`*_{}[]()#+-.!|<>~";
constexpr std::string_view inlineStops = "\\`<[!*_~h|";

constexpr size_t npos = std::string_view::npos;

bool isBlank(char b) { return b == ' ' || b == '\t'; }
bool isDigit(char b) { return b >= '0' && b <= '9'; }

size_t runOf(std::string_view s, size_t pos, char c) {
  size_t e = pos;
  while (e < s.size() && s[e] == c) e++;
  return e;
}

bool onlyOf(std::string_view s, std::string_view allowed) { return s.find_first_not_of(allowed) == npos; }

// The first run of at least k copies of c at or after pos; npos when none.
size_t findRun(std::string_view s, size_t pos, char c, size_t k) {
  while (pos < s.size()) {
    size_t j = s.find(c, pos);
    if (j == npos) return npos;
    size_t e = runOf(s, j, c);
    if (e - j >= k) return j;
    pos = e;
  }
  return npos;
}

struct inlineScan {
  std::string_view line;
  size_t n;
  lexOut& out;
  // Closers that many openers on one line look for.
  nextByte angleClose{'>'};
  nextByte bracketClose{']'};
  nextByte parenClose{')'};

  size_t put(size_t end, TokenKind kind) {
    out.add(int64_t(end), kind);
    return end;
  }

  // In "``a`b``c`" the opening run has k = 2, the single backtick at 3 is passed over, and the run
  // at 5 closes the span at 7. Without a closer the whole opening run turns plain and scanning
  // goes on behind it.
  size_t codeSpan(size_t pos) {
    size_t e = runOf(line, pos, '`');
    size_t k = e - pos;
    size_t close = findRun(line, e, '`', k);
    return close == npos ? put(e, TokenPlain) : put(close + k, TokenCode);
  }

  size_t angle(size_t pos) {
    size_t close = angleClose.from(line, pos + 1);
    if (close == npos) return put(pos + 1, TokenPlain);
    std::string_view inside = line.substr(pos + 1, close - pos - 1);
    bool autolink = inside.find("://") != npos || inside.find('@') != npos;
    return put(close + 1, autolink ? TokenLink : TokenTag);
  }

  // The label ends at the first ], with no count of nested brackets, and a target counts as such
  // only when ( or [ follows directly. If the target is not closed on the line, the label keeps
  // its colour and scanning resumes at the target's opener.
  size_t link(size_t pos) {
    size_t open = line[pos] == '!' ? pos + 1 : pos;
    size_t close = bracketClose.from(line, open + 1);
    if (close == npos) return put(open + 1, TokenPlain);
    put(close + 1, TokenLink);
    size_t after = close + 1;
    if (after < n && (line[after] == '(' || line[after] == '[')) {
      size_t end = (line[after] == '(' ? parenClose : bracketClose).from(line, after + 1);
      if (end != npos) return put(end + 1, TokenString);
    }
    return after;
  }

  size_t emphasis(size_t pos) {
    char c = line[pos];
    size_t e = runOf(line, pos, c);
    size_t k = e - pos;
    // A marker cannot open before a space or at the end of the line. An underscore after an
    // identifier byte stays plain too, which keeps snake_case_name in one piece.
    bool plain = (c == '~' && k == 1) || e == n || line[e] == ' ' ||
                 (c == '_' && pos > 0 && isIdentByte(line[pos - 1]));
    if (!plain) {
      // Only the first later copy of the same k bytes is tried as closer. In "*a *" it follows a
      // space, so the opening marker becomes plain text.
      size_t close = line.find(line.substr(pos, k), e);
      if (close != npos && close != e && line[close - 1] != ' ') {
        TokenKind kind = c == '~' ? TokenDeleted : k == 1 ? TokenEmphasis : TokenStrong;
        return put(close + k, kind);
      }
    }
    return put(e, TokenPlain);
  }

  size_t url(size_t pos) {
    size_t e = line.find_first_of(" )>", pos);
    return put(e == npos ? n : e, TokenLink);
  }

  // One inline construct at pos; sets comment when an HTML comment stays open.
  size_t step(size_t pos, bool& comment) {
    std::string_view rest = line.substr(pos);
    char b = rest[0];
    if (b == '\\' && rest.size() > 1 && escapable.find(rest[1]) != npos) return put(pos + 2, TokenEscape);
    if (b == '`') return codeSpan(pos);
    if (rest.starts_with("<!--")) {
      size_t close = line.find("-->", pos + 4);
      if (close != npos) return put(close + 3, TokenComment);
      comment = true;
      return put(n, TokenComment);
    }
    if (b == '<' && rest.size() > 1 && (rest[1] == '/' || identStart(rest.substr(1), {}))) return angle(pos);
    if (b == '[' || (b == '!' && rest.size() > 1 && rest[1] == '[')) return link(pos);
    if (b == '*' || b == '_' || b == '~') return emphasis(pos);
    if (rest.starts_with("http://") || rest.starts_with("https://")) return url(pos);
    if (b == '|') return put(pos + 1, TokenPunctuation);
    // Searching from pos + 1 guarantees progress when the byte at pos is itself a stop byte that
    // opened nothing.
    size_t e = line.find_first_of(inlineStops, pos + 1);
    return put(e == npos ? n : e, TokenPlain);
  }
};

bool inlineFrom(std::string_view line, size_t from, lexOut& out) {
  inlineScan s{line, line.size(), out};
  bool comment = false;
  size_t pos = from;
  while (pos < s.n && !comment) pos = s.step(pos, comment);
  return comment;
}

struct blockScan {
  std::string_view line;
  size_t n;
  lexOut out;
  size_t indent;
  std::string_view rest;
  bool indented;

  uint64_t inlineState(size_t from, uint64_t state) {
    return inlineFrom(line, from, out) ? state | inComment : state;
  }

  uint64_t comment(uint64_t state) {
    size_t close = line.find("-->");
    if (close == npos) {
      out.add(int64_t(n), TokenComment);
      return state;
    }
    out.add(int64_t(close + 3), TokenComment);
    // The rest of the line is read as inline text alone, starting from state 0, so the comment bit
    // returns only if another comment opens.
    return inlineState(close + 3, 0);
  }

  uint64_t fenced(uint64_t state) {
    char c = (state & tildeFence) != 0 ? '~' : '`';
    size_t len = (state >> fenceLenShift) & 0xF;
    size_t e = runOf(rest, 0, c);
    // A closer has the opener's character, at least the stored length, fewer than four spaces of
    // indent and nothing but white space after it. The stored length is at most 15, so 15
    // characters close a fence of 20.
    if (!indented && e >= len && onlyOf(rest.substr(e), " \t\r\f\v")) {
      out.add(int64_t(n), TokenPunctuation);
      return 0;
    }
    const Tokenizer* tok = fenceTokenizer(state);
    if (tok == nullptr) {
      out.add(int64_t(n), TokenCode);
      return state;
    }
    size_t first = out.toks.size();
    uint64_t next = tok->Tokenize(line, state & low40, out.toks);
    mergeShifted(out.toks, out.base, first, 0);
    out.add(int64_t(n), TokenPlain);
    // The language's state has 40 bits. A larger one is replaced by 0 instead of being cut, and
    // the fence bits above stay as they were.
    return (state & ~low40) | (next <= low40 ? next : 0);
  }

  static const Tokenizer* fenceTokenizer(uint64_t state) {
    size_t position = (state >> fenceLangShift) & 0xFF;
    if (position == 0) return nullptr;
    const auto& langs = Languages();
    if (position > langs.size() || langs[position - 1] == nullptr) return nullptr;
    return langs[position - 1]->Tokenizer.get();
  }

  // A fence opener, or npos when the line is none.
  std::optional<uint64_t> fenceOpener(uint64_t state) {
    if (indented || !(rest.starts_with("```") || rest.starts_with("~~~"))) return std::nullopt;
    char c = rest[0];
    size_t k = runOf(rest, 0, c);
    std::string_view info = rest.substr(k);
    size_t a = info.find_first_not_of(" \t\r\f\v");
    info = a == npos ? std::string_view() : info.substr(a, info.find_last_not_of(" \t\r\f\v") + 1 - a);
    // A backtick in the info string means inline code, as in "``` `x`". The line is then finished
    // here as inline text, and the returned state keeps Tokenize from trying other forms.
    if (c == '`' && info.find('`') != npos) return inlineState(0, state);
    out.add(int64_t(indent + k), TokenPunctuation);
    out.add(int64_t(n), TokenType);
    std::string_view name = info.substr(0, info.find_first_of(" \t{"));
    int position = LanguagePosition(LanguageNamed(name));
    uint64_t next =
        inFence | (c == '~' ? tildeFence : 0) | (uint64_t(std::min<size_t>(k, 15)) << fenceLenShift);
    // The field has eight bits; a greater position would spill into the comment bit at 54.
    // Position 0 leaves the content as TokenCode.
    if (position > 0 && position <= 0xFF) next |= uint64_t(position) << fenceLangShift;
    return next;
  }

  bool heading() const {
    if (indented || rest.empty() || rest[0] != '#') return false;
    size_t k = runOf(rest, 0, '#');
    return k <= 6 && (k == rest.size() || isBlank(rest[k]));
  }

  bool underline() const {
    if (indented || rest.empty()) return false;
    if (onlyOf(rest, "=")) return true;
    // Two dashes are needed, so "- -" is coloured as a heading underline while "- " is left for
    // the list marker.
    return rest.size() > 1 && onlyOf(rest, "- ") && std::count(rest.begin(), rest.end(), '-') >= 2;
  }

  bool thematicBreak() const {
    return !indented && rest.size() >= 3 && (onlyOf(rest, "* ") || onlyOf(rest, "_ "));
  }

  uint64_t ordinary() {
    size_t p = indent;
    out.add(int64_t(p), TokenPlain);
    while (p < n && line[p] == '>') {
      out.add(int64_t(++p), TokenPunctuation);
      while (p < n && line[p] == ' ') p++;
      out.add(int64_t(p), TokenPlain);
    }
    p = listMarker(p);
    size_t q = p;
    while (q < n && line[q] == ' ') q++;
    std::string_view box = line.substr(q, 4);
    if (box == "[ ] " || box == "[x] " || box == "[X] ") {
      out.add(int64_t(q), TokenPlain);
      out.add(int64_t(q + 3), TokenKeyword);
      p = q + 3;
    }
    return inlineState(p, 0);
  }

  size_t listMarker(size_t p) {
    if (p + 1 < n && (line[p] == '*' || line[p] == '+' || line[p] == '-') && line[p + 1] == ' ') {
      out.add(int64_t(p + 1), TokenPunctuation);
      return p + 1;
    }
    // Up to ten digits are read so that a tenth one shows the number is too long: "123456789." is
    // a marker, "1234567890." is text.
    size_t d = p;
    while (d < n && isDigit(line[d]) && d - p < 10) d++;
    size_t digits = d - p;
    if (digits >= 1 && digits <= 9 && d + 1 < n && (line[d] == '.' || line[d] == ')') && line[d + 1] == ' ') {
      out.add(int64_t(d + 1), TokenPunctuation);
      return d + 1;
    }
    return p;
  }
};

}  // namespace

bool mdInline(std::string_view line, size_t from, std::vector<Token>& toks, size_t base) {
  lexOut out{toks, base};
  return inlineFrom(line, from, out);
}

uint64_t markdownLexer::Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const {
  size_t indent = 0;
  while (indent < line.size() && line[indent] == ' ') indent++;
  blockScan s{line, line.size(), lexOut{toks}, indent, line.substr(indent), indent >= 4};
  // Open constructs come first, because a line such as "# x" inside a fence or comment is content
  // and not a heading.
  if ((state & inComment) != 0) return s.comment(state);
  if ((state & inFence) != 0) return s.fenced(state);
  if (auto next = s.fenceOpener(state)) return *next;
  if (s.heading() || s.underline()) {
    s.out.add(int64_t(s.n), TokenHeading);
    return 0;
  }
  if (s.thematicBreak()) {
    s.out.add(int64_t(s.n), TokenPunctuation);
    return 0;
  }
  return s.ordinary();
}

}  // namespace kestrava::syntax
