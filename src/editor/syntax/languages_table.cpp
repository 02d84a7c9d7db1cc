/*
 * Builds the pieces that the rows of the language table are made of, and appends finished rows to
 * a list. The string helpers layer on one another: str fills a plain form, and cString, interp and
 * prefixed return it with one more trait set. Forms and comment syntax go into a lexConfig, while
 * the bracket lists are shared constant objects.
 */
#include "editor/syntax/languages_table.h"

#include <string>
#include <utility>

namespace kestrava::syntax::table {

const Language* add(rowList& rows, Language lang) {
  // Rows are handed out by reference for the life of the process and never freed.
  const Language* row = new Language(std::move(lang));
  rows.push_back(row);
  return row;
}

std::shared_ptr<const BracketList> standardBrackets() {
  static const auto list = std::make_shared<const BracketList>(BracketList{
      {"(", ")", {}},
      {"[", "]", {}},
      {"{", "}", {}},
  });
  return list;
}

std::shared_ptr<const BracketList> cAutoClose(std::string_view quotes) {
  // Works on a copy, because standardBrackets hands the same list to every caller. With two quote
  // characters the result has five pairs.
  BracketList list = *standardBrackets();
  for (char q : quotes) list.push_back({std::string(1, q), std::string(1, q), {TokenString, TokenComment}});
  return std::make_shared<const BracketList>(std::move(list));
}

// The views point at the parameter q, which is fine because str copies them before it returns.
lexString cString(char q) { return str(std::string_view(&q, 1), std::string_view(&q, 1), escapes); }

lexString str(std::string_view open, std::string_view close, unsigned attrs, TokenKind kind) {
  lexString s;
  s.open = std::string(open);
  s.close = std::string(close);
  // Zero means the form has no escape character; the lexer tests for that before it compares
  // bytes.
  s.escape = (attrs & escapes) ? '\\' : 0;
  s.multiline = (attrs & multiline) != 0;
  s.dollar = (attrs & dollarVars) != 0;
  s.kind = kind;
  return s;
}

lexString interp(std::string_view open, std::string_view close, unsigned attrs, std::string_view interpOpen,
                 std::string_view interpClose) {
  lexString s = str(open, close, attrs);
  s.interpOpen = std::string(interpOpen);
  s.interpClose = std::string(interpClose);
  return s;
}

lexString prefixed(std::string_view prefix, lexString form) {
  form.prefix = std::string(prefix);
  return form;
}

void setComments(const commentSyntax& comments, Language& lang, lexConfig& cfg) {
  lang.LineComment = comments.line;
  lang.BlockComment = comments.block;
  // Clearing first makes comments the only source, so openers already in cfg do not survive.
  cfg.lineComments.clear();
  if (!comments.line.empty()) cfg.lineComments.push_back(comments.line);
  cfg.lineComments.insert(cfg.lineComments.end(), comments.moreLine.begin(), comments.moreLine.end());
  cfg.blockComments.clear();
  if (!comments.block.first.empty()) cfg.blockComments.push_back(comments.block);
}

// Gives null when re does not compile, so a caller has to allow for that.
std::shared_ptr<const Regex> pattern(std::string_view re) {
  auto compiled = Regex::Compile(re);
  if (!compiled) return nullptr;
  return std::make_shared<const Regex>(std::move(*compiled));
}

}  // namespace kestrava::syntax::table
