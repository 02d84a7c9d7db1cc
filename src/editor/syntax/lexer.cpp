/*
 * Splits one line of source text into coloured tokens and carries what is still open at its end to
 * the next line in a 64-bit state. Each call to run builds a scan from the state, then moves
 * through the line with one of three steps, chosen by the mode: code, block comment or string. The
 * lexer holds only tables prepared by its constructor, so lines must be given in order, each with
 * the state returned for the one before. Two look-ahead helpers, regexCloser and assignAheads,
 * remember earlier searches so that long lines are not walked again from each token.
 */
#include "editor/syntax/lexer.h"

#include <cstring>

#include "base/unicode.h"
#include "base/utf8.h"

namespace kestrava::syntax {

namespace {

// These limits follow from the packed state. The mode byte is 0 for code, 1 to 31 for a comment
// pair and 32 to 255 for a string form, which leaves room for 224 forms. An interpolation entry
// has five bits for the form index plus one, so only indexes 0 to 30 fit.
constexpr size_t maxCommentPairs = 31;
constexpr size_t maxStringForms = 224;
constexpr size_t maxInterpForms = 31;

bool isAsciiLetter(unsigned char b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
bool isDigit(unsigned char b) { return b >= '0' && b <= '9'; }
bool isBlank(unsigned char b) { return b == ' ' || b == '\t'; }

// Whether s occurs in line at pos; the empty s occurs everywhere.
bool at(std::string_view line, size_t pos, std::string_view s) {
  // The first test must come first: with pos past the end, the unsigned subtraction would wrap to
  // a huge length.
  return pos <= line.size() && line.size() - pos >= s.size() &&
         std::memcmp(line.data() + pos, s.data(), s.size()) == 0;
}

// The 64-bit FNV-1a hash; the product wraps modulo 2^64. The constructor and lookupWord must hash
// alike, or stored words are not found.
uint64_t hashBytes(std::string_view s) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char b : s) h = (h ^ b) * 1099511628211ull;
  return h;
}

bool asciiIdentStart(unsigned char b, std::string_view extra) {
  if (isAsciiLetter(b) || b == '_') return true;
  // Even when listed as extra characters, "-" and "." can only continue a name, so "-x" does not
  // begin an identifier.
  if (b == '-' || b == '.') return false;
  return extra.find(char(b)) != std::string_view::npos;
}

bool asciiIdentPart(unsigned char b, std::string_view extra) {
  return isIdentByte(b) || extra.find(char(b)) != std::string_view::npos;
}

bool runeIdentPart(char32_t r) {
  // Nonspacing marks may continue a name but not start one, since identStart asks for a letter.
  return unicode::IsLetter(r) || unicode::IsDigit(r) || unicode::CategoryOf(r) == unicode::Category::Mn;
}

}  // namespace

// A kind argument applies to the texts after it until the next kind; texts before the first one
// get TokenPlain. Each text is split at Unicode white space. A word given twice keeps the kind
// given last.
wordMap wordsOf(std::initializer_list<wordArg> args) {
  wordMap m;
  TokenKind kind = TokenPlain;
  for (const wordArg& a : args) {
    if (a.isKind) {
      kind = a.kind;
      continue;
    }
    size_t i = 0;
    std::string_view s = a.text;
    while (i < s.size()) {
      while (i < s.size() && unicode::IsSpace(utf8::DecodeRune(s, i).rune)) i += utf8::DecodeRune(s, i).size;
      size_t j = i;
      while (j < s.size() && !unicode::IsSpace(utf8::DecodeRune(s, j).rune)) j += utf8::DecodeRune(s, j).size;
      if (j > i) m[std::string(s.substr(i, j - i))] = kind;
      i = j;
    }
  }
  return m;
}

bool identStart(std::string_view text, std::string_view extra) {
  if (text.empty()) return false;
  unsigned char b = text[0];
  if (b < 0x80) return asciiIdentStart(b, extra);
  return unicode::IsLetter(utf8::DecodeRune(text).rune);
}

bool identPart(std::string_view text, std::string_view extra) {
  if (text.empty()) return false;
  unsigned char b = text[0];
  if (b < 0x80) return asciiIdentPart(b, extra);
  return runeIdentPart(utf8::DecodeRune(text).rune);
}

char32_t firstRune(std::string_view text) {
  if (text.empty()) return utf8::RuneError;
  return utf8::DecodeRune(text).rune;
}

// Returns the position after the variable whose "$" is at pos. A lone "$" gives pos + 1, which
// callers use to tell that there is no name. "$10" ends after the 1, because a digit or special
// character is a whole name, and an unclosed "${" takes the rest of the line.
size_t dollarEnd(std::string_view line, size_t pos) {
  size_t i = pos + 1;
  if (i < line.size() && line[i] == '{') {
    size_t close = line.find('}', i);
    return close == std::string_view::npos ? line.size() : close + 1;
  }
  if (i < line.size() && std::string_view("@*#?$!-0123456789").find(line[i]) != std::string_view::npos)
    return i + 1;
  while (i < line.size() && isIdentByte(line[i])) i++;
  return i;
}

namespace {

// The end of the dotted path part that starts with the "." at pos: a quoted name, a "${...}"
// or a run of identifier characters, extra(b) telling the extra ASCII ones.
template <class Extra>
size_t pathPartEnd(std::string_view line, size_t pos, const Extra& extra) {
  // The result is at least pos + 1, even for a dot with nothing after it, and this is what ends
  // the loops in pathEnd and ask. Unclosed quotes and "${" run to the end of the line.
  size_t n = line.size();
  if (pos + 1 < n && line[pos + 1] == '"') {
    size_t i = pos + 2;
    while (i < n && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
    return i < n ? i + 1 : n;
  }
  if (at(line, pos + 1, "${")) {
    size_t close = line.find('}', pos + 3);
    return close == std::string_view::npos ? n : close + 1;
  }
  for (pos++; pos < n;) {
    unsigned char b = line[pos];
    if (b < 0x80) {
      if (!isIdentByte(b) && !extra(b)) break;
      pos++;
    } else {
      auto d = utf8::DecodeRune(line, pos);
      if (!runeIdentPart(d.rune)) break;
      pos += d.size;
    }
  }
  return pos;
}

template <class Extra>
size_t pathEnd(std::string_view line, size_t pos, const Extra& extra) {
  while (pos < line.size() && line[pos] == '.') pos = pathPartEnd(line, pos, extra);
  return pos;
}

// Whether "=" but not "==" follows at pos after blanks.
bool assignsAt(std::string_view line, size_t pos) {
  size_t n = line.size();
  while (pos < n && isBlank(line[pos])) pos++;
  return pos < n && line[pos] == '=' && (pos + 1 == n || line[pos + 1] != '=');
}

}  // namespace

bool assignAhead(std::string_view line, size_t pos, std::string_view extra) {
  auto listed = [extra](unsigned char b) { return extra.find(char(b)) != std::string_view::npos; };
  return assignsAt(line, pathEnd(line, pos, listed));
}

// Tells whether the dotted path going on at pos ends in an assignment, and keeps the answer for
// the path's later dots. In "a.b.c = 1" the question at 1 walks to 5 and finds "="; the question
// at 3 moves stop from 1 to 3 and reuses the result. The stored answer is found by position alone,
// so one object must serve a single line and a single extra set.
bool assignAheads::ask(std::string_view line, size_t pos, const std::bitset<256>& extra) {
  if (pos >= line.size() || line[pos] != '.') return assignsAt(line, pos);
  auto listed = [&extra](unsigned char b) { return extra.test(b); };
  if (from != std::string_view::npos && from <= pos && pos < end) {
    // The walk from `from` stops at every dot it steps to; pos shares its answer when it
    // is one of them.
    while (stop < pos) stop = pathPartEnd(line, stop, listed);
    if (stop == pos) return result;
  }
  from = stop = pos;
  end = pathEnd(line, pos, listed);
  result = assignsAt(line, end);
  return result;
}

// Returns the position after the regular expression whose opening "/" is at pos, flags included,
// or npos when it does not close on this line. A "/" inside brackets does not close it: in
// "/a[/]b/g" mark is 2, the slash at 3 is passed over, classClose is 6 and the result is 8. As in
// assignAheads, the stored positions hold for one line only.
size_t regexCloser::end(std::string_view line, size_t pos) {
  size_t n = line.size();
  size_t s = pos + 1;
  if (s >= n) return std::string_view::npos;
  // A scan from an earlier "/" that went past s without meeting a mark passed through s.
  if (markFrom == std::string_view::npos || markFrom > s || s > mark) {
    size_t i = s;
    while (i < n && line[i] != '/' && line[i] != '[' && line[i] != ']') i += line[i] == '\\' ? 2 : 1;
    markFrom = s;
    // Skipping an escaped character moves two bytes, so a backslash at the end of the line can
    // carry i to n + 1.
    mark = std::min(i, n);
  }
  size_t close = mark;
  if (mark < n && line[mark] != '/') {
    // From a bracket on, every scan agrees on the class state; one that went past this
    // bracket without closing closes where it did.
    if (classFrom == std::string_view::npos || classFrom > mark || mark >= classClose) {
      bool inClass = line[mark] == '[';
      size_t i = mark + 1;
      while (i < n) {
        char b = line[i];
        if (b == '\\') {
          i += 2;
          continue;
        }
        if (b == '[' || b == ']')
          inClass = b == '[';
        else if (b == '/' && !inClass)
          break;
        i++;
      }
      classFrom = mark;
      classClose = std::min(i, n);
    }
    close = classClose;
  }
  if (close >= n) return std::string_view::npos;
  size_t e = close + 1;
  while (e < n && line[e] >= 'a' && line[e] <= 'z') e++;
  return e;
}

lexer::lexer(lexConfig config) : c_(std::move(config)) {
  // Surplus entries are dropped before the tables below are built, so every index that can be
  // stored in a mode fits its byte.
  if (c_.blockComments.size() > maxCommentPairs) c_.blockComments.resize(maxCommentPairs);
  if (c_.strings.size() > maxStringForms) c_.strings.resize(maxStringForms);
  for (unsigned char b : c_.operators) operatorByte_.set(b);
  for (unsigned char b : c_.identChars) identExtra_.set(b);
  for (const auto& o : c_.lineComments)
    if (!o.empty()) commentFirst_.set((unsigned char)o[0]);
  for (const auto& p : c_.blockComments)
    if (!p.first.empty()) commentFirst_.set((unsigned char)p.first[0]);
  for (const auto& s : c_.strings) {
    if (!s.prefix.empty())
      hasPrefixes_ = true;
    else if (!s.open.empty())
      stringFirst_.set((unsigned char)s.open[0]);
  }
  // The size is a power of two, so that a mask can replace the remainder, and at least twice the
  // word count: 20 words get 64 slots. Some slots therefore stay empty, and lookupWord relies on
  // meeting one to end its search for an absent word.
  size_t size = 16;
  while (size < c_.words.size() * 2) size *= 2;
  wordTable_.resize(size);
  for (const auto& [w, k] : c_.words) {
    size_t i = hashBytes(w) & (size - 1);
    while (wordTable_[i].used) i = (i + 1) & (size - 1);
    wordTable_[i] = wordSlot{w, k, true};
    if (w.size() > maxWord_) maxWord_ = w.size();
  }
}

bool lexer::lookupWord(std::string_view w, TokenKind& kind) const {
  if (w.size() > maxWord_) return false;
  size_t mask = wordTable_.size() - 1;
  for (size_t i = hashBytes(w) & mask; wordTable_[i].used; i = (i + 1) & mask) {
    if (wordTable_[i].word == w) {
      kind = wordTable_[i].kind;
      return true;
    }
  }
  return false;
}

// Lets symbolStep end a run of operator characters where a comment begins: in "=//x" the operator
// is just "=". The first-byte set spares most positions the string comparisons.
bool lexer::startsComment(std::string_view line, size_t pos) const {
  if (pos >= line.size() || !commentFirst_.test((unsigned char)line[pos])) return false;
  for (const auto& o : c_.lineComments)
    if (!o.empty() && at(line, pos, o)) return true;
  for (const auto& p : c_.blockComments)
    if (!p.first.empty() && at(line, pos, p.first)) return true;
  return false;
}

// The per-call scan; everything a line needs lives here, nothing in the lexer.
struct lexer::scan {
  const lexer& L;
  std::string_view line;
  size_t n;
  lexOut out;
  // 0 in code, 1 + index in a block comment, 32 + index in a string form.
  unsigned mode = 0;
  // Comment openers seen inside the outermost one, so 0 means the next closer ends the comment.
  unsigned depth = 0;
  // A stack of up to three open interpolations, one byte each with the innermost lowest. A byte
  // holds the form index plus one in its upper five bits and the count of open braces in its lower
  // three. The plus one keeps an entry from being zero, so interp == 0 means no interpolation is
  // open.
  uint32_t interp = 0;
  // Set by a "." and kept across blanks and comments; the next word is then a member name and is
  // not looked up as a keyword.
  bool afterDot = false;
  // Whether a "/" here can begin a regular expression rather than divide. It is true at the start
  // of each call and after keywords, operators and opening brackets, and false after values and
  // closing brackets.
  bool regexOK = true;
  lineLookAheads* ahead = nullptr;  // line is its line's suffix from off on
  size_t off = 0;
  punctuationWatch* watch = nullptr;
  bool stopped = false;  // the watch ended the scan

  void add(size_t end, TokenKind kind) {
    if (watch != nullptr && kind == TokenPunctuation) {
      // A token is given by its end alone and begins where the last one ended. Tokens before
      // out.base are not from this call, so the first one begins at 0. The watch gets only the
      // text that is newly covered.
      int64_t covered = out.toks.size() > out.base ? out.toks.back().End : 0;
      if (int64_t(end) > covered && watch->stopAt(line.substr(size_t(covered), end - size_t(covered))))
        stopped = true;
    }
    out.add(int64_t(end), kind);
  }

  bool identStartAt(size_t pos) const {
    unsigned char b = line[pos];
    if (b < 0x80) return (isAsciiLetter(b) || b == '_') || (b != '-' && b != '.' && L.identExtra_.test(b));
    return unicode::IsLetter(utf8::DecodeRune(line, pos).rune);
  }

  // The end of the identifier character at pos, or pos when none is there.
  size_t identPartEnd(size_t pos) const {
    // Reads line[pos] without a check, so pos must be below n.
    unsigned char b = line[pos];
    if (b < 0x80) return isIdentByte(b) || L.identExtra_.test(b) ? pos + 1 : pos;
    auto d = utf8::DecodeRune(line, pos);
    return runeIdentPart(d.rune) ? pos + d.size : pos;
  }

  size_t identEnd(size_t pos) const {
    while (pos < n) {
      size_t e = identPartEnd(pos);
      if (e == pos) break;
      pos = e;
    }
    return pos;
  }

  // Starts the first string form whose prefix is word and whose opener is at pos; returns
  // the position after the opener, or npos.
  size_t stringStart(size_t pos, std::string_view word) {
    const auto& forms = L.c_.strings;
    // The first match in configuration order wins, so a longer opener must be listed before a
    // shorter one that begins it, such as three quotes before one. The token added here also
    // covers the prefix, because nothing was added for it before.
    for (size_t i = 0; i < forms.size(); i++) {
      const lexString& f = forms[i];
      if (f.open.empty() || f.prefix != word || !at(line, pos, f.open)) continue;
      size_t e = pos + f.open.size();
      add(e, f.kind);
      mode = unsigned(i) + 32;
      afterDot = false;
      return e;
    }
    return std::string_view::npos;
  }

  size_t commentStep(size_t pos) {
    const auto& [open, close] = L.c_.blockComments[mode - 1];
    bool nest = L.c_.nestComments && !open.empty();
    while (pos < n) {
      if (nest && at(line, pos, open)) {
        depth++;
        pos += open.size();
      } else if (at(line, pos, close)) {
        pos += close.size();
        if (depth == 0) {
          mode = 0;
          break;
        }
        depth--;
      } else {
        pos = nextCommentCandidate(pos + 1, open, close, nest);
      }
    }
    add(pos, TokenComment);
    return pos;
  }

  // The next position at or after pos where the closer (or, nesting, the opener) may start.
  size_t nextCommentCandidate(size_t pos, const std::string& open, const std::string& close,
                              bool nest) const {
    if (close.empty()) return pos;
    if (!nest || open[0] == close[0]) return findByte(pos, close[0]);
    // Only a position that holds the first byte of either text can match, so the bytes between are
    // skipped. When neither occurs the result is n, which ends the loop in commentStep.
    return std::min(findByte(pos, close[0]), findByte(pos, open[0]));
  }

  size_t findByte(size_t pos, char b) const {
    if (pos >= n) return n;
    const void* p = std::memchr(line.data() + pos, b, n - pos);
    return p == nullptr ? n : size_t(static_cast<const char*>(p) - line.data());
  }

  size_t stringStep(size_t pos) {
    size_t index = mode - 32;
    const lexString& f = L.c_.strings[index];
    TokenKind kind = f.kind;
    while (pos < n) {
      unsigned char b = line[pos];
      // The escape is tested before the closer, so an escaped quote does not end the string. An
      // interpolation opener that starts with the escape character would not be reached for the
      // same reason.
      if (f.escape != 0 && b == (unsigned char)f.escape) {
        add(pos, kind);
        size_t e = pos + 1;
        // Steps over the whole escaped character, not one byte, so that a multi-byte character is
        // not cut in two. A backslash that ends the line stands alone.
        if (e < n) e += utf8::DecodeRune(line, e).size;
        add(e, TokenEscape);
        pos = e;
        continue;
      }
      if (at(line, pos, f.close)) {
        size_t e = pos + f.close.size();
        add(e, kind);
        mode = 0;
        regexOK = false;
        return e;
      }
      if (!f.interpOpen.empty() && at(line, pos, f.interpOpen)) {
        add(pos, kind);
        size_t e = pos + f.interpOpen.size();
        add(e, TokenEscape);
        // Enters code only if the third stack byte is free and the index fits in five bits.
        // Otherwise the opener is still coloured as an escape, but the string simply goes on. Form
        // 0 pushes 8; form 1 opened inside it makes (8 << 8) | 16.
        if ((interp & 0xFF0000) == 0 && index < maxInterpForms) {
          interp = (interp << 8) | uint32_t((index + 1) << 3);
          mode = 0;
          regexOK = true;
          return e;
        }
        pos = e;
        continue;
      }
      // A "$" that no name or brace follows stays ordinary string text, so a price or a trailing
      // "$" is not coloured as a variable.
      if (f.dollar && b == '$' && pos + 1 < n && (isIdentByte(line[pos + 1]) || line[pos + 1] == '{')) {
        add(pos, kind);
        size_t e = dollarEnd(line, pos);
        add(e, TokenVariable);
        pos = e;
        continue;
      }
      pos++;
    }
    add(n, kind);
    return n;
  }

  // The interpolation rules; npos when none applies and the code rules go on.
  size_t interpStep(size_t pos) {
    uint32_t entry = interp & 0xFF;
    size_t form = (entry >> 3) - 1;
    uint32_t braces = entry & 7;
    const std::string& c = L.c_.strings[form].interpClose;
    bool closeIsBrace = c == "}";
    unsigned char w = line[pos];
    // When the closer is "}", braces of the inner code are counted so that they do not end the
    // interpolation. In "${ {a} }" the inner "{" makes the count 1, the first "}" brings it back
    // to 0, and the second one resumes the string.
    if (w == '{' && closeIsBrace) {
      // The count stops at 7, because one more would carry into the bits of the form index.
      if (braces < 7) interp = (interp & ~0xFFu) | (entry + 1);
      add(pos + 1, TokenPunctuation);
      return pos + 1;
    }
    if (at(line, pos, c) && !(braces > 0 && closeIsBrace)) {
      // Drops the innermost entry and returns to the string that opened it; an outer interpolation
      // is then on top again.
      interp >>= 8;
      mode = unsigned(form) + 32;
      add(pos + c.size(), TokenEscape);
      return pos + c.size();
    }
    if (w == '}' && braces > 0) {
      interp = (interp & ~0xFFu) | (entry - 1);
      add(pos + 1, TokenPunctuation);
      return pos + 1;
    }
    return std::string_view::npos;
  }

  size_t commentOpenStep(size_t pos) {
    // Block openers are tried before line openers. If "--[[" opens a block and "--" a line
    // comment, the other order would take every block for a line comment.
    const auto& pairs = L.c_.blockComments;
    for (size_t i = 0; i < pairs.size(); i++) {
      if (pairs[i].first.empty() || !at(line, pos, pairs[i].first)) continue;
      mode = unsigned(i) + 1;
      depth = 0;
      size_t e = pos + pairs[i].first.size();
      add(e, TokenComment);
      return e;
    }
    // A line comment takes the rest of the line and leaves mode at 0, so nothing of it reaches the
    // next line.
    for (const auto& o : L.c_.lineComments) {
      if (o.empty() || !at(line, pos, o)) continue;
      add(n, TokenComment);
      return n;
    }
    return std::string_view::npos;
  }

  // Letters and digits are all taken in, which covers suffixes and hex digits. A dot belongs only
  // if a digit follows, so "1..5" stops after the 1. A sign belongs only after the exponent
  // letter: "1e-5" is one number, but "0xe+1" ends before the plus, as hex uses p.
  size_t numberEnd(size_t pos) const {
    bool hex = line[pos] == '0' && pos + 1 < n && (line[pos + 1] | 0x20) == 'x';
    char exp = hex ? 'p' : 'e';
    size_t i = pos + 1;
    while (i < n) {
      unsigned char b = line[i];
      if (isIdentByte(b))
        i++;
      else if (b == '.' && i + 1 < n && isDigit(line[i + 1]))
        i++;
      else if ((b == '+' || b == '-') && (line[i - 1] | 0x20) == exp)
        i++;
      else
        break;
    }
    return i;
  }

  // The order of the tests sets the priority: a listed word beats everything unless it follows a
  // dot, then come keys, assignments, calls, members and capitalised types. Thus "x.size()" is a
  // function where calls are on, and "x.size" a property.
  TokenKind identKind(size_t start, size_t end) {
    std::string_view word = line.substr(start, end - start);
    TokenKind kind;
    if (!afterDot && lookup(word, kind)) return kind;
    size_t c = end;
    while (c < n && isBlank(line[c])) c++;
    const lexConfig& cfg = L.c_;
    // A double colon does not make a key, so the name in "Foo::bar" is not taken for one.
    if (cfg.keys && c < n && line[c] == ':' && (c + 1 == n || line[c + 1] != ':')) return TokenProperty;
    if (cfg.assignKeys && ahead->assigns.ask(ahead->line, off + c, L.identExtra_)) return TokenProperty;
    if (cfg.calls && c < n && (line[c] == '(' || (line[c] == '!' && c + 1 < n && line[c + 1] == '(')))
      return TokenFunction;
    if (afterDot) return TokenProperty;
    if (cfg.capitalTypes && unicode::IsUpper(firstRune(word))) return TokenType;
    return TokenVariable;
  }

  bool lookup(std::string_view word, TokenKind& kind) const {
    // Only the word from the line is folded here. The table is stored as given, so a configuration
    // with foldCase must list its words in lower case.
    if (!L.c_.foldCase) return L.lookupWord(word, kind);
    char buf[128];
    size_t len = 0;
    for (size_t i = 0; i < word.size();) {
      auto d = utf8::DecodeRune(word, i);
      char32_t r = unicode::ToLower(d.rune);
      if (r < 0x80 && len < sizeof buf) {
        buf[len++] = char(r);
      } else {
        std::string enc =
            d.rune == utf8::RuneError && d.size == 1 ? std::string(1, word[i]) : utf8::EncodeRune(r);
        // A word that does not fit the buffer once folded counts as not listed.
        if (len + enc.size() > sizeof buf) return false;
        std::memcpy(buf + len, enc.data(), enc.size());
        len += enc.size();
      }
      i += d.size;
    }
    return L.lookupWord(std::string_view(buf, len), kind);
  }

  size_t codeStep(size_t pos) {
    unsigned char w = line[pos];
    if (w == ' ' || w == '\t' || w == '\r' || w == '\f') {
      // Blanks leave afterDot and regexOK alone, so the "/" in "a / b" is still judged by the a
      // before it.
      size_t e = pos + 1;
      while (e < n && (line[e] == ' ' || line[e] == '\t' || line[e] == '\r' || line[e] == '\f')) e++;
      add(e, TokenPlain);
      return e;
    }
    // Must come before the other code rules, or symbolStep would take the "}" that ends an
    // interpolation as plain punctuation and the string would not resume.
    if (interp != 0) {
      size_t e = interpStep(pos);
      if (e != std::string_view::npos) return e;
    }
    if (L.commentFirst_.test(w)) {
      size_t e = commentOpenStep(pos);
      if (e != std::string_view::npos) return e;
    }
    if (L.stringFirst_.test(w)) {
      size_t e = stringStart(pos, {});
      if (e != std::string_view::npos) return e;
    }
    const lexConfig& cfg = L.c_;
    if (cfg.directives && w == '#' && onlyBlanksBefore(pos)) {
      size_t e = pos + 1;
      while (e < n && isBlank(line[e])) e++;
      while (e < n && isIdentByte(line[e])) e++;
      add(e, TokenMeta);
      return e;
    }
    if (cfg.decorator != 0 && w == (unsigned char)cfg.decorator && pos + 1 < n && identStartAt(pos + 1)) {
      size_t e = pos + 1;
      while (e < n) {
        // Dots are part of the decorator, so "@a.b" is one token.
        size_t next = line[e] == '.' ? e + 1 : identPartEnd(e);
        if (next == e) break;
        e = next;
      }
      add(e, TokenMeta);
      return e;
    }
    if (cfg.variables && w == '$' && pos + 1 < n) {
      size_t e = dollarEnd(line, pos);
      if (e > pos + 1) {
        add(e, TokenVariable);
        afterDot = regexOK = false;
        return e;
      }
    }
    // After a dot, ".5" is not a number: in "1..5" the second dot stays punctuation and the 5
    // follows as a number of its own.
    if (isDigit(w) || (w == '.' && !afterDot && pos + 1 < n && isDigit(line[pos + 1]))) {
      size_t e = numberEnd(pos);
      add(e, TokenNumber);
      afterDot = regexOK = false;
      return e;
    }
    if (identStartAt(pos)) return identStep(pos);
    if (cfg.regexps && w == '/' && regexOK && pos + 1 < n && line[pos + 1] != '/' && line[pos + 1] != '*') {
      size_t e = ahead->regex.end(ahead->line, off + pos);
      if (e != std::string_view::npos) {
        // The search ran on the whole line that ahead knows, so its result is shifted back to
        // positions in this suffix. With no closing "/" the character falls through to symbolStep.
        e -= off;
        add(e, TokenRegexp);
        regexOK = false;
        return e;
      }
    }
    return symbolStep(pos, w);
  }

  size_t identStep(size_t pos) {
    size_t end = identEnd(pos);
    // A prefix counts only when the opener follows it at once, which is why this is tried before
    // blanks are skipped or the word gets a kind.
    if (end < n && L.hasPrefixes_) {
      size_t e = stringStart(end, line.substr(pos, end - pos));
      if (e != std::string_view::npos) return e;
    }
    TokenKind kind = identKind(pos, end);
    add(end, kind);
    afterDot = false;
    // After a keyword such as return a "/" can begin a regular expression; after another word it
    // divides.
    regexOK = kind == TokenKeyword;
    return end;
  }

  size_t symbolStep(size_t pos, unsigned char w) {
    switch (w) {
      case '(':
      case '[':
      case '{':
      case ',':
      case ';':
        add(pos + 1, TokenPunctuation);
        afterDot = false;
        regexOK = true;
        return pos + 1;
      case ')':
      case ']':
      case '}':
        add(pos + 1, TokenPunctuation);
        afterDot = regexOK = false;
        return pos + 1;
      case '.':
        add(pos + 1, TokenPunctuation);
        afterDot = true;
        regexOK = false;
        return pos + 1;
      default: break;
    }
    if (L.operatorByte_.test(w)) {
      size_t e = pos + 1;
      while (e < n && L.operatorByte_.test((unsigned char)line[e]) && !L.startsComment(line, e)) e++;
      add(e, TokenOperator);
      afterDot = false;
      regexOK = true;
      return e;
    }
    // Any other character is taken whole, by its UTF-8 length, and leaves regexOK as it was.
    size_t e = pos + (w < 0x80 ? 1 : size_t(utf8::DecodeRune(line, pos).size));
    add(e, TokenPlain);
    afterDot = false;
    return e;
  }

  bool onlyBlanksBefore(size_t pos) const {
    for (size_t i = 0; i < pos; i++)
      if (!isBlank(line[i])) return false;
    return true;
  }

  // A state from elsewhere (another configuration, a damaged store) must not index past
  // this configuration's tables: such parts restart in code.
  void sanitize() {
    if (mode >= 32 ? mode - 32 >= L.c_.strings.size() : mode >= 1 && mode - 1 >= L.c_.blockComments.size())
      mode = 0;
    // Checks every stacked entry, not only the top one, since interpStep uses each as an index
    // once those above it are popped. One bad entry discards the whole stack.
    for (uint32_t s = interp; s != 0; s >>= 8) {
      uint32_t entry = s & 0xFF;
      if ((entry >> 3) == 0 || (entry >> 3) - 1 >= L.c_.strings.size()) {
        interp = 0;
        break;
      }
    }
  }
};

uint64_t lexer::Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks) const {
  return run(line, state, toks, nullptr, nullptr);
}

uint64_t lexer::Tokenize(std::string_view line, uint64_t state, std::vector<Token>& toks,
                         punctuationWatch& watch, lineLookAheads& ahead) const {
  return run(line, state, toks, &watch, &ahead);
}

uint64_t lexer::run(std::string_view line, uint64_t state, std::vector<Token>& toks, punctuationWatch* watch,
                    lineLookAheads* ahead) const {
  scan s{*this, line, line.size(), lexOut{toks}};
  s.watch = watch;
  lineLookAheads own{line};
  // The shared look-aheads hold positions in their own line, so they are used only if this line is
  // the tail of that same buffer. The test compares end addresses, not text: an equal copy
  // elsewhere gets look-aheads of its own.
  bool suffix = ahead != nullptr && ahead->line.size() >= line.size() &&
                ahead->line.data() + ahead->line.size() == line.data() + line.size();
  s.ahead = suffix ? ahead : &own;
  s.off = s.ahead->line.size() - line.size();
  s.mode = unsigned(state & 0xFF);
  s.depth = unsigned((state >> 8) & 0xFF);
  s.interp = uint32_t((state >> 16) & 0xFFFFFF);
  s.sanitize();
  size_t pos = 0;
  // A watch that stops the scan leaves the rest of the line without tokens, and the state returned
  // is the one at that point.
  while (pos < s.n && !s.stopped) {
    if (s.mode >= 32)
      pos = s.stringStep(pos);
    else if (s.mode >= 1)
      pos = s.commentStep(pos);
    else
      pos = s.codeStep(pos);
  }
  // A string that may not span lines ends with its line even when unclosed, and takes the
  // interpolations around it along, so one missing quote does not recolour the lines below.
  if (s.mode >= 32 && !c_.strings[s.mode - 32].multiline) {
    s.mode = 0;
    s.interp = 0;
  }
  // Bits 0 to 7 hold the mode, 8 to 15 the depth and 16 to 39 the interpolation stack, matching
  // the unpacking above. State 0 is plain code with nothing open.
  return uint64_t(s.mode) | (uint64_t(s.depth & 0xFF) << 8) | (uint64_t(s.interp) << 16);
}

}  // namespace kestrava::syntax
