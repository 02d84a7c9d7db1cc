// Table rows 14-22: C#, Shell, YAML, TOML, SQL, R, Ruby, Lua, PHP.
#include <memory>
#include <string>

#include "editor/syntax/languages_table.h"
#include "editor/syntax/toml.h"

// Rows name only the fields they set; every other field is empty, as designated
// initializers leave it.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kestrava::syntax::table {

namespace {

// Puts C# at table position 14. addLexed takes the row in three parts: the comment markers, the
// Language record and the lexConfig with the token rules. The Tokenizer field is not named here,
// unlike in rows that go straight to add.
void addCSharp(rowList& rows) {
  // Imports accepts global using static System.Math; and using Json = System.Text.Json; at the
  // start of a line. It turns down using (var f = Open()), because a parenthesis is outside [\w.],
  // and using var f = Open();, because a second name follows var where = or ; must come. The @"
  // form has noEscape, so the last backslash in @"C:\dir\" does not hide the closing quote.
  addLexed(rows, cComments,
           Language{
               .Name = "C#",
               .Extensions = {".cs", ".csx"},
               .Brackets = standardBrackets(),
               .AutoClose = cAutoClose("\"'"),
               .Imports = pattern(R"(^(global\s+)?using\s+(static\s+)?[\w.]+(\s*=\s*[^;]+)?;)"),
               .TabSize = 4,
           },
           lexConfig{
               .strings =
                   {
                       str("@\"", "\"", noEscape | multiline),
                       interp("$\"", "\"", escapes, "{", "}"),
                       cString('"'),
                       cString('\''),
                   },
               .words = words(TokenKeyword,
                              "abstract as base break case catch checked class const continue default "
                              "delegate do else enum event explicit extern finally fixed for foreach goto "
                              "if implicit in interface internal is lock namespace new operator out "
                              "override params private protected public readonly ref return sealed sizeof "
                              "stackalloc static struct switch this throw try typeof unchecked unsafe using "
                              "virtual volatile while async await var get set init record when where yield",
                              TokenType,
                              "bool byte char decimal double float int long object sbyte short string uint "
                              "ulong ushort void dynamic",
                              TokenConstant, "true false null"),
               .capitalTypes = true,
               .calls = true,
               .directives = true,
               .operators = std::string(cOperators),
           });
}

// The indent patterns look at opposite ends of a line: IncreaseIndent at its last word or bracket,
// DecreaseIndent at its first word. A bare else matches both, so it steps back itself and its body
// steps in again. An elif line steps back by its first word and indents its body through the then
// at its end.
void addShell(rowList& rows) {
  // The \b marks keep longer words out. A line ending in sudo does not count as do, since u and d
  // have no boundary between them, and a line starting with file does not count as fi. Double
  // quotes take escapes and dollarVars while single quotes take neither, as in the shell itself,
  // where a backslash or $ between single quotes is plain text.
  addLexed(rows, commentSyntax{"#"},
           Language{
               .Name = "Shell",
               .Extensions = {".sh", ".bash", ".zsh", ".fish", ".ksh", ".command"},
               .Filenames = {".bashrc", ".zshrc", ".profile", ".bash_profile", "PKGBUILD", ".envrc"},
               .Interpreters = {"sh", "bash", "zsh", "ksh", "dash", "ash", "fish"},
               .Brackets = standardBrackets(),
               .AutoClose = cAutoClose("\"'`"),
               .IncreaseIndent = pattern(R"((\bthen|\bdo|\{|\(|\belse)\s*$)"),
               .DecreaseIndent = pattern(R"(^\s*(fi|done|esac|else|elif|\}|\))\b)"),
               .TabSize = 2,
           },
           lexConfig{
               .strings =
                   {
                       str("\"", "\"", escapes | multiline | dollarVars),
                       str("'", "'", noEscape | multiline),
                       cString('`'),
                   },
               .words = words(TokenKeyword,
                              "if then else elif fi case esac for select while until do done in function "
                              "time coproc return exit break continue local export declare readonly unset "
                              "shift source alias eval exec set trap",
                              TokenFunction,
                              "echo printf cd pwd test read mkdir rm cp mv ls cat grep sed awk find xargs "
                              "sudo chmod chown curl git go bun npm"),
               .identChars = "-",
               .variables = true,
               .operators = "|&;<>=!*?",
           });
}

// YAML nests by indentation and has no closing word, so the row sets IncreaseIndent and leaves
// DecreaseIndent empty.
void addYAML(rowList& rows) {
  // The pattern matches a line that ends in a colon, with or without a trailing comment, such as
  // key: or key: # note, and a line holding just a dash. key: value does not match, since text
  // other than a comment follows the colon. foldCase is not set, so each accepted spelling of a
  // constant is listed by itself, such as true and True.
  addLexed(rows, commentSyntax{"#"},
           Language{
               .Name = "YAML",
               .Extensions = {".yaml", ".yml"},
               .Filenames = {".clang-format"},
               .Brackets = standardBrackets(),
               .AutoClose = cAutoClose("\"'"),
               .IncreaseIndent = pattern(R"(:\s*(#.*)?$|^\s*-\s*$)"),
               .TabSize = 2,
           },
           lexConfig{
               .strings = {cString('"'), str("'", "'", noEscape)},
               .words = words(TokenConstant, "true false null yes no on off True False Null"),
               .identChars = "-./",
               .keys = true,
               .operators = "|>-*&!?:",
           });
}

// This row names tomlLexer as the template argument of addLexed, where the other rows of this
// group take the default lexer. The row also serves .ini, .cfg and similar files, so a change made
// for TOML reaches those formats too.
void addTOML(rowList& rows) {
  // The empty braces in commentSyntax hold the place of the block comment pair, which TOML lacks,
  // so that ; lands in the third field as a further line marker beside #. Among the strings, the
  // triple-quoted forms stand ahead of the single ones whose quote they begin with: a search that
  // took the first fit in the other order would read """ as an empty string and a stray quote.
  addLexed<tomlLexer>(rows, commentSyntax{"#", {}, {";"}},
                      Language{
                          .Name = "TOML",
                          .Extensions = {".toml", ".ini", ".cfg", ".conf", ".properties", ".editorconfig"},
                          .Filenames = {"Cargo.lock", ".gitconfig", ".npmrc"},
                          .Brackets = standardBrackets(),
                          .AutoClose = cAutoClose("\"'"),
                          .TabSize = 2,
                      },
                      lexConfig{
                          .strings =
                              {
                                  str(R"(""")", R"(""")", escapes | multiline),
                                  str("'''", "'''", noEscape | multiline),
                                  cString('"'),
                                  str("'", "'", noEscape),
                              },
                          .words = words(TokenConstant, "true false"),
                          .identChars = "-.",
                          .operators = "=",
                      });
}

// The words are listed in lower case and foldCase is set, so SELECT, Select and select find the
// same entry. Write new words in lower case as well.
void addSQL(rowList& rows) {
  // The three quote forms differ in token. Single quotes hold text and may run over lines, while
  // double quotes and backticks quote table or column names in SQL dialects, so they are coloured
  // as TokenVariable and stay on one line. All three have noEscape: in 'C:\' the backslash is
  // plain and the second quote closes the string.
  addLexed(rows, commentSyntax{"--", {"/*", "*/"}},
           Language{
               .Name = "SQL",
               .Extensions = {".sql"},
               .Brackets = standardBrackets(),
               .AutoClose = cAutoClose("\"'"),
               .TabSize = 2,
           },
           lexConfig{
               .strings =
                   {
                       str("'", "'", noEscape | multiline),
                       str("\"", "\"", noEscape, TokenVariable),
                       str("`", "`", noEscape, TokenVariable),
                   },
               .words = words(
                   TokenKeyword,
                   "select from where and or not insert into values update set delete create table drop "
                   "alter add column index view as on join left right inner outer full cross group by order "
                   "having limit offset union all distinct case when then else end is null in exists between "
                   "like primary key foreign references default unique check constraint begin commit "
                   "rollback transaction if returning with recursive asc desc trigger function procedure "
                   "replace temporary temp database schema grant revoke cascade conflict do nothing using "
                   "natural explain analyze pragma vacuum",
                   TokenType,
                   "int integer bigint smallint tinyint real float double decimal numeric text varchar char "
                   "boolean bool date time timestamp blob json jsonb uuid serial",
                   TokenConstant, "true false null"),
               .foldCase = true,
               .calls = true,
               .operators = "+-*/%=<>!|",
           });
}

// R's raw strings: r or R, a quote, then one of three bracket pairs.
std::vector<lexString> rStrings() {
  // The % form covers R's infix operators: %in% is one token from the first percent sign to the
  // next, coloured as an operator, and %% is the same form with nothing inside. It has no
  // multiline flag, so a lone % cannot take in the lines below it. Backticks quote a name in R,
  // hence TokenVariable.
  std::vector<lexString> forms = {
      str("\"", "\"", escapes | multiline),
      str("'", "'", escapes | multiline),
      str("%", "%", noEscape, TokenOperator),
      str("`", "`", noEscape, TokenVariable),
  };
  // Each entry is one pair, with the opening bracket at index 0 and the closing one at index 1;
  // the loop below relies on that order.
  static const char* const brackets[] = {"()", "[]", "{}"};
  // Two prefixes, two quotes and three bracket pairs give 2 * 2 * 3 = 12 raw forms, which with the
  // four above make 16.
  for (std::string_view prefix : {"r", "R"}) {
    for (char q : {'"', '\''}) {
      for (std::string_view b : brackets) {
        // The braces matter: they build a string from the two characters listed. With parentheses,
        // open(q, b[0]) would mean a count and a fill character, so a double quote, code 34, would
        // give 34 opening brackets. For q = " and b = () the results are "( and )", the closer
        // having its bracket before its quote.
        std::string open{q, b[0]}, close{b[1], q};
        // noEscape keeps backslashes plain, so r"(C:\dir\)" closes at the bracket and quote. A
        // quote without the matching bracket before it does not end the string.
        forms.push_back(prefixed(prefix, str(open, close, noEscape | multiline)));
      }
    }
  }
  return forms;
}

// The dot is set twice because the two records are separate: WordChars belongs to the Language
// record and identChars to the lexer. Names such as read.csv need it in both.
void addR(rowList& rows) {
  // The operators are a raw literal, so the backslash at the end stands for itself; R uses it for
  // short functions, as in \(x) x + 1. The percent sign is absent because rStrings already handles
  // it as a paired form. Imports wants the bracket right after the word, as in library(dplyr).
  addLexed(rows, commentSyntax{"#"},
           Language{
               .Name = "R",
               .Extensions = {".r"},
               .Filenames = {".Rprofile"},
               .Interpreters = {"Rscript"},
               .Brackets = standardBrackets(),
               .AutoClose = cAutoClose("\"'`"),
               .Imports = pattern(R"(^(library|require)\()"),
               .WordChars = ".",
               .TabSize = 2,
           },
           lexConfig{
               .strings = rStrings(),
               .words = words(
                   TokenKeyword, "if else repeat while function for in next break return", TokenConstant,
                   "TRUE FALSE NULL NA NA_integer_ NA_real_ NA_complex_ NA_character_ Inf NaN", TokenFunction,
                   "library require source print cat paste paste0 stop warning message invisible"),
               .identChars = ".",
               .calls = true,
               .operators = R"(+-*/^=&|!<>~?:$@\)",
           });
}

// Ruby has to stay at position 20. The ERB row looks it up by that number for the code between its
// tags, so a row added ahead of this one would give ERB another language's tokenizer.
void addRuby(rowList& rows) {
  // IncreaseIndent has three branches: a block word at the start of the line, a do at its end with
  // or without parameters, as in items.each do |x|, and an open bracket at its end. return if done
  // matches none of them, since its if is not the first word. identChars holds ? and !, which the
  // listed word defined? needs to be read whole.
  addLexed(
      rows, commentSyntax{"#"},
      Language{
          .Name = "Ruby",
          .Extensions = {".rb", ".rake", ".gemspec", ".rbs"},
          .Filenames = {"Gemfile", "Rakefile", "Podfile", "Fastfile"},
          .Interpreters = {"ruby", "jruby", "truffleruby"},
          .Brackets = standardBrackets(),
          .AutoClose = cAutoClose("\"'"),
          .IncreaseIndent = pattern(
              R"(^\s*(class|module|def|if|unless|else|elsif|while|until|for|begin|rescue|ensure|case|when)\b|\bdo(\s*\|.*\|)?\s*$|[\[({]\s*$)"),
          .DecreaseIndent = pattern(R"(^\s*(end|else|elsif|rescue|ensure|when)\b)"),
          .Imports = pattern(R"(^require(_relative)?\b)"),
          .TabSize = 2,
      },
      lexConfig{
          .strings = {interp("\"", "\"", escapes | multiline, "#{", "}"), str("'", "'", escapes | multiline)},
          .words =
              words(TokenKeyword,
                    "alias and begin break case class def defined? do else elsif end ensure for if in "
                    "module next not or redo rescue retry return self super then undef unless until when "
                    "while yield require require_relative attr_accessor attr_reader attr_writer private "
                    "protected public",
                    TokenConstant, "true false nil"),
          .identChars = "?!",
          .capitalTypes = true,
          .calls = true,
          .operators = std::string(cOperators),
      });
}

// Both the block comment opener --[[ and the long string opener [[ end in the same two brackets;
// the dashes in front are what make it a comment.
void addLua(rowList& rows) {
  // The first indent branch also takes a function passed as an argument: foo(function(x) matches
  // from the word function to the bracket that ends the line. Imports accepts local json =
  // require("json") and the form without brackets, since just a word boundary must follow require,
  // but it allows a single name before the equals sign.
  addLexed(rows, commentSyntax{"--", {"--[[", "]]"}},
           Language{
               .Name = "Lua",
               .Extensions = {".lua"},
               .Interpreters = {"lua", "luajit"},
               .Brackets = standardBrackets(),
               .AutoClose = cAutoClose("\"'"),
               .IncreaseIndent =
                   pattern(R"(\b(then|do|else|function\b.*\))\s*$|^\s*(local\s+)?function\b|[\[({]\s*$)"),
               .DecreaseIndent = pattern(R"(^\s*(end|else|elseif|until|\}|\)))"),
               .Imports = pattern(R"(^local\s+\w+\s*=\s*require\b)"),
               .TabSize = 2,
           },
           lexConfig{
               .strings = {str("[[", "]]", noEscape | multiline), cString('"'), cString('\'')},
               .words = words(TokenKeyword,
                              "and break do else elseif end for function goto if in local not or repeat "
                              "return then until while",
                              TokenConstant, "true false nil"),
               .calls = true,
               .operators = "+-*/%^#=<>~.:",
           });
}

// PHP has two line comment markers. The first field takes //, and # goes into the list of further
// markers.
void addPHP(rowList& rows) {
  // The \s after the Imports group decides between words that share a beginning: for require_once
  // 'a.php' the branch require fails on the underscore and require_once is tried next. With
  // foldCase unset, the constants appear in both lower and upper case. Double quotes have
  // dollarVars and single quotes do not, as PHP expands $name in the first kind alone.
  addLexed(
      rows, commentSyntax{"//", {"/*", "*/"}, {"#"}},
      Language{
          .Name = "PHP",
          .Extensions = {".php"},
          .Interpreters = {"php"},
          .Brackets = standardBrackets(),
          .AutoClose = cAutoClose("\"'"),
          .Imports = pattern(R"(^(use|require|require_once|include|include_once)\s)"),
          .TabSize = 4,
      },
      lexConfig{
          .strings = {str("\"", "\"", escapes | multiline | dollarVars), str("'", "'", escapes | multiline)},
          .words =
              words(TokenKeyword,
                    "abstract and array as break callable case catch class clone const continue declare "
                    "default do echo else elseif empty enddeclare endfor endforeach endif endswitch endwhile "
                    "extends final finally fn for foreach function global goto if implements include "
                    "include_once instanceof insteadof interface isset list match namespace new or print "
                    "private protected public readonly require require_once return static switch throw trait "
                    "try unset use var while xor yield",
                    TokenConstant, "true false null TRUE FALSE NULL"),
          .capitalTypes = true,
          .calls = true,
          .variables = true,
          .operators = std::string(cOperators),
      });
}

}  // namespace

// Call this once the 14 rows for positions 0 to 13 are in the list. Each call below adds one row,
// so the order of the calls fixes the positions 14 to 22, and other rows are looked up by such
// numbers.
void addCSharpToPHP(rowList& rows) {
  addCSharp(rows);
  addShell(rows);
  addYAML(rows);
  addTOML(rows);
  addSQL(rows);
  addR(rows);
  addRuby(rows);
  addLua(rows);
  addPHP(rows);
}

}  // namespace kestrava::syntax::table
