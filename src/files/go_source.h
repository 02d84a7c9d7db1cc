#pragma once
// The program's Go source scanner: Go's tokens (with its automatic semicolons) on the bytes of
// a file, in byte offsets of the file, and on top of it the reader of a file's head: the
// package clause and the import declarations. It reads no further than that, so that a whole
// workspace can be scanned for its imports quickly. Pure functions, any thread.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::files {

enum class goTok : uint8_t {
  End,        // end of the source; start = end = its length
  Illegal,    // a character no token starts with, or a malformed literal (see the scanner's error)
  Comment,    // "//..." without its line feed, or "/*...*/"
  Ident,
  Keyword,    // one of the 25 keywords
  Number,     // integer, floating-point or imaginary literal
  Rune,       // 'x'
  String,     // "..." (interpreted)
  RawString,  // `...`
  Semicolon,  // written, or inserted at a line feed or the end (then start = end)
  LParen,
  RParen,
  LBrack,
  RBrack,
  LBrace,
  RBrace,
  Comma,
  Period,
  Operator,  // every other operator or punctuation
};

struct goToken {
  goTok kind = goTok::End;
  int64_t start = 0, end = 0;  // [start, end) in the source's bytes
};

// Where the source stops being Go; line and column count from 1, the column in bytes.
struct goSyntaxError {
  int64_t offset = 0;
  int64_t line = 1, col = 1;
  std::string msg;
  std::string text() const;  // "line:col: msg"
};
goSyntaxError errorAt(std::string_view src, int64_t offset, std::string msg);

// Tokens of a Go source, one by one. A byte-order mark at the very start is skipped. Comments
// are tokens too (callers skip them when they do not want them). After the first error the
// scanner goes on with what follows, and error() keeps the first one.
class goScanner {
 public:
  explicit goScanner(std::string_view src);
  goToken next();
  const std::optional<goSyntaxError>& error() const { return err_; }
  std::string_view text(const goToken& t) const { return src_.substr(size_t(t.start), size_t(t.end - t.start)); }
  std::string_view source() const { return src_; }

 private:
  void fail(int64_t at, std::string msg);
  goToken scan();
  bool identifier();  // false when the bytes at pos_ start no identifier
  void number();
  void quoted(char quote, const char* what);
  void rawString();
  bool comment();  // whether the comment held a line feed
  goTok op();

  std::string_view src_;
  int64_t pos_ = 0;
  bool semi_ = false;         // a line feed here would end a statement
  bool pendingSemi_ = false;  // a comment just read held the line feed that ends it
  std::optional<goSyntaxError> err_;
};

// One import of a file.
struct goImport {
  std::string name;                    // "", ".", "_" or the identifier given
  int64_t pathStart = 0, pathEnd = 0;  // the path literal, quotes included
  std::optional<std::string> path;     // the literal's value; nullopt when it does not unquote
};

struct goHead {
  std::string pkg;  // the package clause's name
  int64_t pkgStart = 0, pkgEnd = 0;
  std::vector<goImport> imports;  // in source order
};

// The package clause alone, or with the import declarations after it (single and grouped,
// each followed by a semicolon); reading stops at the first token after them. A source that
// does not reach a well-formed clause and import list fails.
std::expected<goHead, goSyntaxError> readGoPackage(std::string_view src);
std::expected<goHead, goSyntaxError> readGoImports(std::string_view src);

// The value of a Go string literal by Go's rules: interpreted ("..." with its escapes \a \b
// \f \n \r \t \v \\ \", octal \NNN up to 255, \xNN, \uNNNN, \UNNNNNNNN; invalid UTF-8 bytes
// as U+FFFD) or raw (`...` with carriage returns dropped); nullopt when it is none.
std::optional<std::string> unquoteGoString(std::string_view lit);

// Whether s is one of Go's 25 keywords.
bool isGoKeyword(std::string_view s);

}  // namespace kestrava::files
