#pragma once
// Internal to the language table: the building blocks the rows are written with, and the
// three parts of the table, each appending its rows in table order.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/syntax/language.h"
#include "editor/syntax/lexer.h"

namespace kestrava::syntax::table {

// The rows built so far, in table order; a row is never moved once added.
using rowList = std::vector<const Language*>;

// Adds a row that lives for the rest of the process and returns it.
const Language* add(rowList& rows, Language lang);

// "(" ")", "[" "]", "{" "}": one list shared by every row that uses it.
std::shared_ptr<const BracketList> standardBrackets();

// A new auto-close list: the three standard pairs, then (q, q) for each quote character in
// the order given, not closed inside strings and comments.
std::shared_ptr<const BracketList> cAutoClose(std::string_view quotes);

// A string form that opens and closes with q, backslash escapes, one line.
lexString cString(char q);

// Attributes of the other string forms.
enum : unsigned {
  noEscape = 0,
  escapes = 1,     // backslash escapes
  multiline = 2,   // may span lines
  dollarVars = 4,  // "$name" inside the string is a variable
};

// A string form open ... close with the given attributes.
lexString str(std::string_view open, std::string_view close, unsigned attrs, TokenKind kind = TokenString);
// The same form with an interpolation opener and closer.
lexString interp(std::string_view open, std::string_view close, unsigned attrs, std::string_view interpOpen,
                 std::string_view interpClose);
// A form that needs the identifier `prefix` directly before its opener.
lexString prefixed(std::string_view prefix, lexString form);

// The C-family operator characters.
inline constexpr std::string_view cOperators = "+-*/%=&|^!<>~?:@#";

// A row's comment syntax, stated once for the row's comment fields and for its lexer: line
// is the row's LineComment and its lexer's first line comment opener, block the row's
// BlockComment and its lexer's only pair; moreLine are further openers that only the lexer
// reads. Empty texts mean none.
struct commentSyntax {
  std::string line{};
  std::pair<std::string, std::string> block{};
  std::vector<std::string> moreLine{};
};

// "//" and "/*" "*/": the comments of the C family.
inline const commentSyntax cComments{"//", {"/*", "*/"}};

// Sets the comment fields of lang and the comment openers of cfg from comments.
void setComments(const commentSyntax& comments, Language& lang, lexConfig& cfg);

// Adds a row whose tokenizer is an L (the generic lexer or one built on it) over cfg, with
// the comments of both given once.
template <class L = lexer>
const Language* addLexed(rowList& rows, const commentSyntax& comments, Language lang, lexConfig cfg) {
  setComments(comments, lang, cfg);
  lang.Tokenizer = std::make_shared<L>(std::move(cfg));
  return add(rows, std::move(lang));
}

// A compiled pattern; the patterns of the table are constants, so a failure to compile is
// a defect in the table (the tests compile every one of them).
std::shared_ptr<const Regex> pattern(std::string_view re);

// Rows 1-13, 14-22 and 23-37. The later parts read earlier rows by position.
void addGoToDart(rowList& rows);
void addCSharpToPHP(rowList& rows);
void addCSSToHCL(rowList& rows);

// The row at a 1-based table position among the rows built so far.
inline const Language& row(const rowList& rows, int position) { return *rows[position - 1]; }

}  // namespace kestrava::syntax::table
