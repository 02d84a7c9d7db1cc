/*
 * Splits the bytes of a Go source into tokens and reads the package clause and imports from them.
 * Each read builds a fresh headReader, which pulls tokens from its goScanner with one token of
 * lookahead; next() supplies the automatic semicolons that separate the clauses. Scanner and
 * reader each keep their own first error, and the earlier one in the source is returned. The
 * scanner only views the source, which must outlive it, while the result owns copies of its
 * strings.
 */
#include "files/go_source.h"

#include <algorithm>
#include <array>

#include "base/format.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace kestrava::files {
namespace {

constexpr std::array<std::string_view, 25> kKeywords = {
    "break",  "case",  "chan",   "const",     "continue", "default", "defer",  "else",  "fallthrough",
    "for",    "func",  "go",     "goto",      "if",       "import",  "interface", "map", "package",
    "range",  "return", "select", "struct",   "switch",   "type",    "var"};

// Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 'a' (0x61). The neighbours stay
// outside: '@' gives 0x60 and '[' gives 0x7B.
constexpr bool asciiLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool asciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The bytes of ASCII identifiers, by table: the scanner's innermost loop.
constexpr std::array<bool, 256> kWordByte = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; c++) t[size_t(c)] = asciiLetter(uint8_t(c)) || asciiDigit(uint8_t(c)) || c == '_';
  return t;
}();
bool asciiWord(unsigned char c) { return kWordByte[c]; }

// The description of a token in an error message, as Go's parser words it.
std::string describe(const goScanner& s, const goToken& t) {
  switch (t.kind) {
    case goTok::End: return "EOF";
    // An inserted semicolon is empty, so it reads as newline even when it was inserted at the end
    // of the source.
    case goTok::Semicolon: return t.start == t.end ? "newline" : "';'";
    case goTok::Ident: return "IDENT " + std::string(s.text(t));
    case goTok::Number:
    case goTok::Rune:
    case goTok::String:
    case goTok::RawString: return "literal " + std::string(s.text(t));
    default: return "'" + std::string(s.text(t)) + "'";
  }
}

}  // namespace

goSyntaxError errorAt(std::string_view src, int64_t offset, std::string msg) {
  goSyntaxError e;
  e.offset = offset;
  const std::string_view before = src.substr(0, size_t(offset));
  e.line = 1 + int64_t(std::count(before.begin(), before.end(), '\n'));
  const size_t nl = before.rfind('\n');
  e.col = offset - (nl == std::string_view::npos ? 0 : int64_t(nl) + 1) + 1;
  e.msg = std::move(msg);
  return e;
}

// The limits come from the table: the shortest keywords have 2 letters, "fallthrough" has 11, and
// first letters run from 'b' to 'v'. A keyword outside them would need wider limits. The length is
// tested first, so s[0] is not read from an empty view.
bool isGoKeyword(std::string_view s) {
  // Every identifier is looked up: only the keywords of its first letter and length are compared.
  if (s.size() < 2 || s.size() > 11 || s[0] < 'b' || s[0] > 'v') return false;
  for (std::string_view k : kKeywords)
    if (k.size() == s.size() && k[0] == s[0] && k == s) return true;
  return false;
}

std::string goSyntaxError::text() const { return Sprintf("%d:%d: %s", line, col, msg); }

// The mark is stepped over rather than cut off, so offsets still count from the start of the file.
goScanner::goScanner(std::string_view src) : src_(src) {
  if (src_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

// Tokens are scanned left to right and errors are placed at their start, so the first error is
// also the one with the lowest offset.
void goScanner::fail(int64_t at, std::string msg) {
  if (!err_) err_ = errorAt(src_, at, std::move(msg));
}

// Adds the semicolon rule to scan(): semi_ records whether the last token can end a statement. It
// is updated after scan() returns, because scan() still needs the value left by the token before.
goToken goScanner::next() {
  if (pendingSemi_) {
    pendingSemi_ = false;
    return {goTok::Semicolon, pos_, pos_};
  }
  const goToken t = scan();
  switch (t.kind) {
    case goTok::Comment:
    case goTok::Illegal: break;  // neither ends nor continues a statement
    case goTok::Ident:
    case goTok::Number:
    case goTok::Rune:
    case goTok::String:
    case goTok::RawString:
    case goTok::RParen:
    case goTok::RBrack:
    case goTok::RBrace: semi_ = true; break;
    case goTok::Keyword: {
      const std::string_view k = text(t);
      // A line feed after "return" ends the statement, but after "if" or "import" it is plain
      // space.
      semi_ = k == "break" || k == "continue" || k == "fallthrough" || k == "return";
      break;
    }
    case goTok::Operator: {
      const std::string_view o = text(t);
      semi_ = o == "++" || o == "--";
      break;
    }
    default: semi_ = false;
  }
  return t;
}

goToken goScanner::scan() {
  const int64_t n = int64_t(src_.size());
  // A line feed is skipped like a blank unless semi_ is set; then the loop stops on it and it
  // becomes a semicolon below.
  for (; pos_ < n; pos_++) {
    const char c = src_[size_t(pos_)];
    if (!(c == ' ' || c == '\t' || c == '\r' || (c == '\n' && !semi_))) break;
  }
  if (pos_ >= n) {
    // The end closes an open statement first. With semi_ cleared, the next call returns End, and
    // so does every later one.
    if (semi_) {
      semi_ = false;
      return {goTok::Semicolon, n, n};
    }
    return {goTok::End, n, n};
  }
  const int64_t start = pos_;
  const unsigned char c = static_cast<unsigned char>(src_[size_t(pos_)]);
  if (c == '\n') {  // semi_ is set: the line ends a statement
    pos_++;
    semi_ = false;
    return {goTok::Semicolon, start, start};
  }
  if (c == '/' && pos_ + 1 < n && (src_[size_t(pos_) + 1] == '/' || src_[size_t(pos_) + 1] == '*')) {
    // A general comment over several lines ends the statement like the line feed it holds.
    if (comment() && semi_) {
      // The comment goes out first and the semicolon with the next call.
      semi_ = false;
      pendingSemi_ = true;
    }
    return {goTok::Comment, start, pos_};
  }
  if (asciiLetter(c) || c == '_' || c >= 0x80) {
    if (identifier()) {
      const goToken t{goTok::Ident, start, pos_};
      return isGoKeyword(text(t)) ? goToken{goTok::Keyword, start, pos_} : t;
    }
    // identifier() has left pos_ at the start, and only a byte from 0x80 gets here, since an ASCII
    // letter or '_' is accepted. A RuneError of size 1 is a malformed byte; a written U+FFFD takes
    // three.
    const utf8::Decoded d = utf8::DecodeRune(src_, size_t(pos_));
    if (d.rune == utf8::RuneError && d.size == 1)
      fail(start, "illegal UTF-8 encoding");
    else if (d.rune == 0xFEFF)
      fail(start, "illegal byte order mark");
    else
      fail(start, Sprintf("illegal character U+%04X", int64_t(d.rune)));
    pos_ += d.size;
    return {goTok::Illegal, start, pos_};
  }
  // A period starts a number when a digit follows: ".5" is one token, while "a.b" holds a Period.
  if (asciiDigit(c) || (c == '.' && pos_ + 1 < n && asciiDigit(static_cast<unsigned char>(src_[size_t(pos_) + 1])))) {
    number();
    return {goTok::Number, start, pos_};
  }
  switch (c) {
    case '"': quoted('"', "string literal not terminated"); return {goTok::String, start, pos_};
    case '\'': quoted('\'', "rune literal not terminated"); return {goTok::Rune, start, pos_};
    case '`': rawString(); return {goTok::RawString, start, pos_};
    default: break;
  }
  const goTok k = op();
  if (k == goTok::Illegal) {
    fail(start, c == 0 ? std::string("illegal character NUL") : Sprintf("illegal character U+%04X", int64_t(c)));
    // op() does not move on failure, so without this step the next call would meet the same byte
    // again.
    pos_++;
  }
  return {k, start, pos_};
}

// ASCII runs go through the table, other bytes are decoded rune by rune. A digit is refused in
// first place. On false pos_ has not moved, which scan() relies on to report the character.
bool goScanner::identifier() {
  const int64_t n = int64_t(src_.size());
  const int64_t start = pos_;
  while (pos_ < n) {
    const unsigned char c = static_cast<unsigned char>(src_[size_t(pos_)]);
    if (c < 0x80) {
      if (!asciiWord(c) || (pos_ == start && asciiDigit(c))) break;
      pos_++;
      while (pos_ < n && asciiWord(static_cast<unsigned char>(src_[size_t(pos_)]))) pos_++;
      continue;
    }
    const utf8::Decoded d = utf8::DecodeRune(src_, size_t(pos_));
    const bool ok = unicode::IsLetter(d.rune) || (pos_ > start && unicode::IsDigit(d.rune));
    if (!ok || (d.rune == utf8::RuneError && d.size == 1)) break;
    pos_ += d.size;
  }
  return pos_ > start;
}

// Takes the longest run a number literal can be made of: digits of any base, "_", ".", the
// letters of prefixes, exponents and the imaginary suffix, and the sign after an exponent.
// Its validity is the compiler's business; only its extent matters here.
void goScanner::number() {
  const int64_t n = int64_t(src_.size());
  bool hex = false;
  // In hexadecimal 'e' is a digit and 'p' starts the exponent: "0x1p-2" is one token, but "0x1e+2"
  // is the three tokens "0x1e", "+" and "2".
  if (src_[size_t(pos_)] == '0' && pos_ + 1 < n && (src_[size_t(pos_) + 1] | 0x20) == 'x') {
    hex = true;
    pos_ += 2;
  }
  while (pos_ < n) {
    const unsigned char c = static_cast<unsigned char>(src_[size_t(pos_)]);
    if (c == '.' || asciiWord(c)) {
      pos_++;
      const unsigned char e = c | 0x20;
      if (((!hex && e == 'e') || (hex && e == 'p')) && pos_ < n && (src_[size_t(pos_)] == '+' || src_[size_t(pos_)] == '-'))
        pos_++;
      continue;
    }
    break;
  }
}

// Finds the literal's extent and leaves its escapes unchecked. An unterminated one stops before
// the line feed, which can then still end the statement; its token has the usual kind, so the
// failure shows in error() alone.
void goScanner::quoted(char quote, const char* what) {
  const int64_t start = pos_;
  const int64_t n = int64_t(src_.size());
  pos_++;
  while (pos_ < n) {
    const char c = src_[size_t(pos_)];
    if (c == '\n') break;
    pos_++;
    if (c == quote) return;
    // The byte after a backslash is skipped so that an escaped quote does not close the literal. A
    // line feed is not skipped, because the loop must stop on it.
    if (c == '\\' && pos_ < n && src_[size_t(pos_)] != '\n') pos_++;
  }
  fail(start, what);
}

void goScanner::rawString() {
  const int64_t start = pos_;
  const size_t close = src_.find('`', size_t(pos_) + 1);
  if (close == std::string_view::npos) {
    pos_ = int64_t(src_.size());
    fail(start, "raw string literal not terminated");
    return;
  }
  pos_ = int64_t(close) + 1;
}

bool goScanner::comment() {
  const int64_t start = pos_;
  if (src_[size_t(pos_) + 1] == '/') {
    const size_t nl = src_.find('\n', size_t(pos_));
    pos_ = nl == std::string_view::npos ? int64_t(src_.size()) : int64_t(nl);
    // The line feed stays unread for scan(), which turns it into a semicolon if one is due.
    return false;
  }
  const size_t close = src_.find("*/", size_t(pos_) + 2);
  if (close == std::string_view::npos) {
    pos_ = int64_t(src_.size());
    fail(start, "comment not terminated");
    return true;  // ends the statement as the end of the source does
  }
  pos_ = int64_t(close) + 2;
  return src_.substr(size_t(start), size_t(pos_ - start)).find('\n') != std::string_view::npos;
}

// On success pos_ moves past the token; on Illegal it stays. The caller makes sure that a byte is
// left, which rest[0] needs.
goTok goScanner::op() {
  const std::string_view rest = src_.substr(size_t(pos_));
  auto take = [&](size_t len, goTok k) {
    pos_ += int64_t(len);
    return k;
  };
  switch (rest[0]) {
    case '(': return take(1, goTok::LParen);
    case ')': return take(1, goTok::RParen);
    case '[': return take(1, goTok::LBrack);
    case ']': return take(1, goTok::RBrack);
    case '{': return take(1, goTok::LBrace);
    case '}': return take(1, goTok::RBrace);
    case ',': return take(1, goTok::Comma);
    case ';': return take(1, goTok::Semicolon);
    case '.': return rest.starts_with("...") ? take(3, goTok::Operator) : take(1, goTok::Period);
    default: break;
  }
  // The remaining operators, longest first where one is the prefix of another; only those of
  // the first byte are tried.
  static constexpr std::array<std::string_view, 38> ops = {
      "<<=", ">>=", "&^=", "&&", "||", "<-", "++", "--", "==", "!=", "<=", ">=", ":=",
      "+=",  "-=",  "*=",  "/=", "%=", "&=", "|=", "^=", "<<", ">>", "&^", "+",  "-",
      "*",   "/",   "%",   "&",  "|",  "^",  "<",  ">",  "=",  "!",  ":",  "~"};
  // The first match wins, so the table's order matters: "&^=" has to come before "&^" and "&", or
  // "a &^= b" would split into several operators.
  for (std::string_view o : ops)
    if (o[0] == rest[0] && rest.starts_with(o)) return take(o.size(), goTok::Operator);
  return goTok::Illegal;
}

namespace {

// The head reader: the package clause, then import declarations while they come.
class headReader {
 public:
  explicit headReader(std::string_view src) : s_(src) { advance(); }

  std::expected<goHead, goSyntaxError> read(bool imports) {
    goHead h;
    if (!packageClause(h)) return failure();
    if (imports)
      while (!perr_ && isKeyword("import")) importDecl(h);
    // cur_ is already scanned, so a scanner error in the first token after the head, or in a
    // comment before it, fails the read as well.
    if (perr_ || s_.error()) return failure();
    return h;
  }

 private:
  void advance() {
    do cur_ = s_.next();
    while (cur_.kind == goTok::Comment);
  }
  bool isKeyword(std::string_view k) const { return cur_.kind == goTok::Keyword && s_.text(cur_) == k; }

  void expected(std::string_view what) {
    if (perr_) return;
    perr_ = Sprintf("expected %s, found %s", what, describe(s_, cur_));
    perrAt_ = cur_.start;
  }

  // A semicolon, or a closing bracket that stays for the caller.
  void expectSemi() {
    // The bracket is left in place so that import ("a") needs no semicolon and importDecl() still
    // sees the end of its group.
    if (cur_.kind == goTok::RParen || cur_.kind == goTok::RBrace) return;
    if (cur_.kind == goTok::Semicolon) return advance();
    expected("';'");
  }

  bool packageClause(goHead& h) {
    if (!isKeyword("package")) {
      expected("'package'");
      return false;
    }
    advance();
    if (cur_.kind != goTok::Ident) {
      expected("package name");
      return false;
    }
    h.pkg = std::string(s_.text(cur_));
    h.pkgStart = cur_.start;
    h.pkgEnd = cur_.end;
    if (h.pkg == "_") {
      perr_ = "invalid package name _";
      perrAt_ = cur_.start;
      return false;
    }
    advance();
    expectSemi();
    return !perr_ && !s_.error();
  }

  void importDecl(goHead& h) {
    advance();  // "import"
    if (cur_.kind != goTok::LParen) return importSpec(h);
    // importSpec() either advances or sets perr_, so the loop ends. End is tested for a group that
    // is not closed.
    advance();
    while (!perr_ && cur_.kind != goTok::RParen && cur_.kind != goTok::End) importSpec(h);
    if (perr_) return;
    if (cur_.kind != goTok::RParen) return expected("')'");
    advance();
    expectSemi();
  }

  void importSpec(goHead& h) {
    goImport imp;
    if (cur_.kind == goTok::Period || cur_.kind == goTok::Ident) {
      imp.name = std::string(s_.text(cur_));
      advance();
    }
    if (cur_.kind != goTok::String && cur_.kind != goTok::RawString) return expected("import path");
    imp.pathStart = cur_.start;
    imp.pathEnd = cur_.end;
    // A path that does not unquote is no error here: the import is kept, with nullopt and its
    // offsets.
    imp.path = unquoteGoString(s_.text(cur_));
    h.imports.push_back(std::move(imp));
    advance();
    expectSemi();
  }

  // The first error in the source: the scanner's or the reader's.
  std::unexpected<goSyntaxError> failure() const {
    const auto& scanErr = s_.error();
    // On a tie the scanner wins: for "import #" both errors are at '#', and the illegal character
    // is reported instead of the missing path.
    if (scanErr && (!perr_ || scanErr->offset <= perrAt_)) return std::unexpected(*scanErr);
    return std::unexpected(errorAt(s_.source(), perrAt_, perr_.value_or("")));
  }

  goScanner s_;
  goToken cur_;
  std::optional<std::string> perr_;
  int64_t perrAt_ = 0;
};

// Appends the value of the escape at lit[i] (just after its backslash); false when invalid.
bool unescape(std::string_view lit, size_t& i, std::string& out) {
  if (i >= lit.size()) return false;
  const char c = lit[i++];
  switch (c) {
    case 'a': out += '\a'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'v': out += '\v'; return true;
    case '\\': out += '\\'; return true;
    case '"': out += '"'; return true;
    default: break;
  }
  auto digits = [&](size_t count, int base, uint32_t& v) {
    // i moves only when all the digits are there and valid. Eight hexadecimal digits fill 32 bits
    // exactly, so v cannot overflow.
    if (i + count > lit.size()) return false;
    v = 0;
    for (size_t k = 0; k < count; k++) {
      const char d = lit[i + k];
      int x;
      if (d >= '0' && d <= '9') x = d - '0';
      else if ((d | 0x20) >= 'a' && (d | 0x20) <= 'f') x = (d | 0x20) - 'a' + 10;
      else return false;
      if (x >= base) return false;
      v = v * uint32_t(base) + uint32_t(x);
    }
    i += count;
    return true;
  };
  uint32_t v = 0;
  if (c >= '0' && c <= '7') {
    // The digit just read is the first of the three, so it is read again. \377 gives 255 and is
    // accepted; \400 gives 4 * 64 = 256 and is refused.
    i--;
    if (!digits(3, 8, v) || v > 255) return false;
    out += char(v);
    return true;
  }
  if (c == 'x') {
    if (!digits(2, 16, v)) return false;
    out += char(v);
    return true;
  }
  if (c == 'u' || c == 'U') {
    // Surrogates (D800 to DFFF) and values above the highest rune are not characters, so they are
    // refused.
    if (!digits(c == 'u' ? 4 : 8, 16, v) || v > utf8::MaxRune || (v >= 0xD800 && v < 0xE000)) return false;
    utf8::AppendRune(out, char32_t(v));
    return true;
  }
  // \' ends here too, since Go allows it in rune literals but not in strings.
  return false;
}

}  // namespace

std::expected<goHead, goSyntaxError> readGoPackage(std::string_view src) { return headReader(src).read(false); }
std::expected<goHead, goSyntaxError> readGoImports(std::string_view src) { return headReader(src).read(true); }

std::optional<std::string> unquoteGoString(std::string_view lit) {
  // The length test refuses a lone quote, whose first and last character are the same.
  if (lit.size() < 2 || lit.front() != lit.back()) return std::nullopt;
  const std::string_view body = lit.substr(1, lit.size() - 2);
  std::string out;
  if (lit.front() == '`') {
    if (body.find('`') != std::string_view::npos) return std::nullopt;
    out.reserve(body.size());
    for (char c : body)
      if (c != '\r') out += c;
    return out;
  }
  if (lit.front() != '"') return std::nullopt;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size();) {
    const unsigned char c = static_cast<unsigned char>(body[i]);
    // A quote met here is unescaped, because unescape() consumes the escaped ones.
    if (c == '"' || c == '\n') return std::nullopt;
    if (c == '\\') {
      i++;
      if (!unescape(body, i, out)) return std::nullopt;
      continue;
    }
    if (c < 0x80) {
      out += char(c);
      i++;
      continue;
    }
    const utf8::Decoded d = utf8::DecodeRune(body, i);
    if (d.rune == utf8::RuneError && d.size == 1)
      utf8::AppendRune(out, utf8::RuneError);
    else
      out.append(body.substr(i, size_t(d.size)));
    i += size_t(d.size);
  }
  return out;
}

}  // namespace kestrava::files
