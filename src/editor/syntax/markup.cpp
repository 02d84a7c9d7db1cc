/*
 * Tokenizes tag-based markup as a state machine that runs over one line and is resumed on the
 * next. Tokenize unpacks the state into a scan, calls step until the line is used up and packs the
 * scan again; step chooses the handler by mode, and handlers move on by setting mode. Script and
 * style content and brace expressions go to embedded tokenizers, which see only their piece of the
 * line, so their token ends are shifted before other tokens are added. They share one embedded
 * state, which has to be 0 again whenever such a section closes.
 */
#include "editor/syntax/markup.h"

#include <algorithm>

#include "base/unicode.h"
#include "base/utf8.h"
#include "editor/syntax/lexer.h"

namespace kestrava::syntax {

namespace {

// The numbers are stored in the low four bits of the state, so renumbering changes the meaning of
// states already held. Tokenize treats numbers above modeBrace as modeText.
enum : unsigned {
  modeText = 0,
  modeTag = 1,
  modeComment = 2,
  modeDouble = 3,
  modeSingle = 4,
  modeCData = 5,
  modeScript = 6,
  modeStyle = 7,
  modeBrace = 8,
};

constexpr uint64_t low48 = (uint64_t(1) << 48) - 1;
constexpr unsigned maxBraceDepth = 63;

bool isAlnum(unsigned char b) { return isIdentByte(b) && b != '_'; }

bool tagNameByte(unsigned char b) { return isAlnum(b) || b == '-' || b == '.' || b == ':' || b == '_'; }

// Texts of different lengths differ; only then are bytes compared, so neither is read past
// its end.
bool equalFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    unsigned char x = a[i], y = b[i];
    // Bit 0x20 is set on letters only; on other bytes it would make [ (0x5B) equal to { (0x7B).
    if (x >= 'A' && x <= 'Z') x |= 0x20;
    if (y >= 'A' && y <= 'Z') y |= 0x20;
    if (x != y) return false;
  }
  return true;
}

// Rune by rune under simple case folding; texts of different rune counts differ.
bool equalFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    auto x = utf8::DecodeRune(a, i);
    auto y = utf8::DecodeRune(b, j);
    // Either direction may match: ToLower keeps σ and ς apart, but they share the capital Σ.
    if (x.rune != y.rune && unicode::ToLower(x.rune) != unicode::ToLower(y.rune) &&
        unicode::ToUpper(x.rune) != unicode::ToUpper(y.rune))
      return false;
    i += x.size;
    j += y.size;
  }
  return i == a.size() && j == b.size();
}

// The first byte of a block word such as "#if", ":else", "/if" or "@html".
bool isBlockSigil(char b) { return b == '#' || b == ':' || b == '/' || b == '@'; }

// The code is what startBrace receives and the state keeps in two bits, not a mode number: code 2
// means modeDouble, whose value is 3.
unsigned returnMode(unsigned code) {
  static constexpr unsigned modes[4] = {modeText, modeTag, modeDouble, modeSingle};
  return modes[code & 3];
}

}  // namespace

int64_t indexFold(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return -1;
  bool ascii = utf8::IsASCII(needle);
  for (size_t i = 0; i + needle.size() <= text.size(); i++) {
    std::string_view w = text.substr(i, needle.size());
    if (ascii ? equalFoldASCII(w, needle) : equalFold(w, needle)) return int64_t(i);
  }
  return -1;
}

namespace {

// Counts braces in a brace expression's punctuation as the brace step does, so that the
// generic lexer stops at the "}" that ends the expression.
class braceWatch final : public punctuationWatch {
 public:
  explicit braceWatch(unsigned depth) : depth_(depth) {}
  bool stopAt(std::string_view punctuation) override {
    for (char b : punctuation) {
      if (b == '{') {
        depth_ = std::min(depth_ + 1, maxBraceDepth);
      } else if (b == '}') {
        // The count starts with the depth carried into this piece, so in "a: {b: 1}}" the first }
        // only lowers it from 1 to 0 and the second stops the lexer.
        if (depth_ == 0) return true;
        depth_--;
      }
    }
    return false;
  }

 private:
  unsigned depth_;
};

}  // namespace

// Members are initialised in the order of their declaration, so c_ already owns the script
// tokenizer when scriptLexer_ is taken from it. The raw pointer relies on c_ to keep its target
// alive; it is null for a tokenizer of another type or none.
markupLexer::markupLexer(markupConfig config)
    : c_(std::move(config)), scriptLexer_(dynamic_cast<const lexer*>(c_.script.get())) {}

struct markupLexer::scan {
  const markupConfig& c;
  const lexer* scriptLexer;
  std::string_view line;
  size_t n;
  lexOut out;
  unsigned mode = 0;
  // What the open tag leads to: 1 script content, 2 style content, 0 text. It is kept apart from
  // mode because the > that acts on it may come lines later.
  unsigned elem = 0;
  bool ts = false;
  unsigned depth = 0;
  unsigned ret = 0;
  uint64_t embedded = 0;
  lineLookAheads ahead{line};  // shared by the brace expressions of the line

  size_t put(size_t end, TokenKind kind) {
    out.add(int64_t(end), kind);
    return end;
  }

  size_t to(size_t pos, std::string_view closer, TokenKind kind) {
    size_t e = line.find(closer, pos);
    if (e == std::string_view::npos) return put(n, kind);
    mode = modeText;
    return put(e + closer.size(), kind);
  }

  // Runs tok over line[from:to] and merges its tokens in; the new state.
  uint64_t embed(const Tokenizer& tok, size_t from, size_t to, uint64_t state) {
    size_t first = out.toks.size();
    state = tok.Tokenize(line.substr(from, to - from), state, out.toks);
    mergeShifted(out.toks, out.base, first, int64_t(from));
    return state;
  }

  size_t text(size_t pos) {
    std::string_view rest = line.substr(pos);
    // The longer openers are tried before the general "<!" below, which would take them too.
    if (rest.starts_with("<!--")) {
      mode = modeComment;
      return put(pos + 4, TokenComment);
    }
    if (rest.starts_with("<![CDATA[")) {
      mode = modeCData;
      return put(pos + 9, TokenString);
    }
    if (rest.size() >= 2 && rest[0] == '<' && (rest[1] == '!' || rest[1] == '?')) {
      size_t e = pos + 2 < n ? line.find_first_of("> ", pos + 2) : std::string_view::npos;
      mode = modeTag;
      return put(e == std::string_view::npos ? n : e, TokenMeta);
    }
    if (rest.size() >= 2 && rest[0] == '<' && (rest[1] == '/' || identStart(rest.substr(1), {})))
      return tag(pos);
    if (rest[0] == '&') {
      // At most 31 bytes may stand between & and the semicolon. With 32 letters the loop stops in
      // front of the last one, no semicolon is found there, and the & begins plain text.
      size_t e = pos + 1;
      while (e < n && e - pos <= 31 && (isIdentByte(line[e]) || line[e] == '#')) e++;
      if (e < n && line[e] == ';') return put(e + 1, TokenEscape);
    }
    if (rest[0] == '{' && c.braces) return startBrace(pos, 0);
    size_t e = line.find_first_of(c.braces ? std::string_view("&<{") : std::string_view("&<"), pos + 1);
    return put(e == std::string_view::npos ? n : e, TokenPlain);
  }

  size_t tag(size_t pos) {
    bool closing = line[pos + 1] == '/';
    size_t p = put(pos + (closing ? 2 : 1), TokenPunctuation);
    size_t e = p;
    while (e < n && tagNameByte(line[e])) e++;
    if (e > p) put(e, TokenTag);
    std::string_view name = line.substr(p, e - p);
    elem = 0;
    if (c.html && !closing) {
      if (equalFoldASCII(name, "script"))
        elem = 1;
      else if (equalFoldASCII(name, "style"))
        elem = 2;
    }
    ts = false;
    mode = modeTag;
    return e;
  }

  size_t inTag(size_t pos) {
    unsigned char b = line[pos];
    if (b == '>') {
      mode = elem == 1 ? modeScript : elem == 2 ? modeStyle : modeText;
      elem = 0;
      return put(pos + 1, TokenPunctuation);
    }
    // "/>" leads to text whatever elem holds, so a self-closed script element has no content.
    if (b == '/' && pos + 1 < n && line[pos + 1] == '>') {
      mode = modeText;
      elem = 0;
      return put(pos + 2, TokenPunctuation);
    }
    if (b == '"' || b == '\'') {
      mode = b == '"' ? modeDouble : modeSingle;
      return put(pos + 1, TokenString);
    }
    if (b == '=') return put(pos + 1, TokenOperator);
    if (b == ' ' || b == '\t' || b == '\r') return put(pos + 1, TokenPlain);
    if (b == '{' && c.braces) return startBrace(pos, 1);
    size_t e = line.find_first_of(std::string_view(" \t\r=>/\"'{"), pos + 1);
    if (e == std::string_view::npos) e = n;
    if (elem == 1 && c.ts && equalFoldASCII(line.substr(pos, e - pos), "lang")) ts = langIsTS(e);
    return put(e, TokenAttribute);
  }

  bool langIsTS(size_t pos) const {
    while (pos < n && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '=')) pos++;
    if (pos >= n || (line[pos] != '"' && line[pos] != '\'')) return false;
    size_t close = line.find(line[pos], pos + 1);
    if (close == std::string_view::npos) return false;
    std::string_view v = line.substr(pos + 1, close - pos - 1);
    return v == "ts" || v == "typescript";
  }

  size_t quoted(size_t pos) {
    char q = mode == modeDouble ? '"' : '\'';
    size_t e = c.braces ? line.find_first_of(mode == modeDouble ? "\"{" : "'{", pos) : line.find(q, pos);
    if (e == std::string_view::npos) return put(n, TokenString);
    if (line[e] == '{') {
      if (e > pos) put(e, TokenString);
      return startBrace(e, mode == modeDouble ? 2 : 3);
    }
    mode = modeTag;
    return put(e + 1, TokenString);
  }

  size_t content(size_t pos) {
    bool script = mode == modeScript;
    const Tokenizer* tok = script ? (ts && c.ts ? c.ts.get() : c.script.get()) : c.style.get();
    // The closing tag is searched for in the raw text, so "</script>" ends the content even inside
    // a string literal. The offset found is relative to pos.
    int64_t close = indexFold(line.substr(pos), script ? "</script" : "</style");
    size_t end = close < 0 ? n : pos + size_t(close);
    if (tok != nullptr && end > pos) embedded = embed(*tok, pos, end, embedded);
    if (end > pos) put(end, TokenPlain);
    if (close < 0) return n;
    // If the closing tag stands at pos, nothing is consumed; changing to modeText is what lets the
    // next step go on, with the tag.
    mode = modeText;
    embedded = 0;
    ts = false;
    return end;
  }

  size_t startBrace(size_t pos, unsigned code) {
    size_t p = put(pos + 1, TokenPunctuation);
    mode = modeBrace;
    ret = code;
    depth = 0;
    embedded = 0;
    // A sigil counts only directly before an identifier start, as in "{#if"; otherwise, as in
    // "{/[", it is left to the script tokenizer as part of the expression.
    if (p + 1 < n && isBlockSigil(line[p]) && identStart(line.substr(p + 1), {})) {
      size_t e = p + 1;
      while (e < n && isIdentByte(line[e])) e++;
      return put(e, TokenKeyword);
    }
    return p;
  }

  size_t closeBrace(size_t at) {
    put(at + 1, TokenPunctuation);
    mode = returnMode(ret);
    depth = ret = 0;
    embedded = 0;
    return at + 1;
  }

  size_t brace(size_t pos) {
    if (!c.script) {
      // Without a script tokenizer there is nothing to count braces in: the first "}" ends it.
      size_t e = line.find('}', pos);
      if (e == std::string_view::npos) return put(n, TokenPlain);
      if (e > pos) put(e, TokenPlain);
      return closeBrace(e);
    }
    auto& toks = out.toks;
    size_t first = toks.size();
    std::string_view rest = line.substr(pos);
    // The tokens up to the closing "}" are those of a scan of the whole rest, which a
    // generic lexer need not finish; its look-aheads carry over to the next expression.
    braceWatch watch(depth);
    // The watch counts on its own copy of depth. The loop below counts again from the tokens,
    // because a tokenizer of another type takes no watch and may run on past the closing brace.
    uint64_t st = scriptLexer != nullptr ? scriptLexer->Tokenize(rest, embedded, toks, watch, ahead)
                                         : c.script->Tokenize(rest, embedded, toks);
    int64_t prev = 0;
    for (size_t k = first; k < toks.size(); k++) {
      int64_t end = std::min<int64_t>(toks[k].End, int64_t(rest.size()));
      // Counting in punctuation tokens alone keeps braces in strings and comments from ending the
      // expression.
      if (toks[k].Kind == TokenPunctuation) {
        for (int64_t i = prev; i < end; i++) {
          if (rest[i] == '{') {
            depth = std::min(depth + 1, maxBraceDepth);
          } else if (rest[i] == '}') {
            if (depth > 0) {
              depth--;
              continue;
            }
            // The expression ends here: keep what lies before this "}".
            toks[k].End = i;
            // When the } is the first byte of its token, cutting leaves that token empty, so it is
            // dropped. In "a: {b: 1}}" with both closing braces in one token, the token is cut at
            // 9 and keeps the first }.
            toks.resize(i > prev ? k + 1 : k);
            mergeShifted(toks, out.base, first, int64_t(pos));
            return closeBrace(pos + size_t(i));
          }
        }
      }
      prev = end;
    }
    mergeShifted(toks, out.base, first, int64_t(pos));
    put(n, TokenPlain);
    // Kept only while the expression stays open; closeBrace sets it to 0.
    embedded = st;
    return n;
  }

  size_t step(size_t pos) {
    switch (mode) {
      case modeText: return text(pos);
      case modeTag: return inTag(pos);
      case modeComment: return to(pos, "-->", TokenComment);
      case modeDouble:
      case modeSingle: return quoted(pos);
      case modeCData: return to(pos, "]]>", TokenString);
      case modeScript:
      case modeStyle: return content(pos);
      default: return brace(pos);
    }
  }
};

uint64_t markupLexer::Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const {
  scan s{c_, scriptLexer_, line, line.size(), lexOut{toks}};
  // Bits 0-3 hold the mode, 4-5 elem, 6 ts, 8-13 depth and 14-15 ret; "{a + {" ends with mode 8
  // and depth 1, that is 8 | 1 << 8. The return below must pack the same places.
  s.mode = unsigned(state & 0xF);
  if (s.mode > modeBrace) s.mode = modeText;
  s.elem = unsigned((state >> 4) & 3);
  s.ts = ((state >> 6) & 1) != 0;
  s.depth = unsigned((state >> 8) & 0x3F);
  s.ret = unsigned((state >> 14) & 3);
  s.embedded = state >> 16;
  size_t pos = 0;
  while (pos < s.n) pos = s.step(pos);
  return uint64_t(s.mode) | (uint64_t(s.elem) << 4) | (uint64_t(s.ts) << 6) | (uint64_t(s.depth) << 8) |
         (uint64_t(s.ret) << 14) | ((s.embedded & low48) << 16);
}

}  // namespace kestrava::syntax
