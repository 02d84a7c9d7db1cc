// Table rows 1-13: Go, JavaScript, TypeScript, JSON, Python, Rust, C, C++, Java, Kotlin,
// Scala, Swift, Dart.
#include <memory>
#include <string>

#include "editor/syntax/json.h"
#include "editor/syntax/languages_table.h"

// Rows name only the fields they set; every other field is empty, as designated
// initializers leave it.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kestrava::syntax::table {

namespace {

// Builds the table rows for Go through Dart. Each row pairs a Language, which holds file matching,
// brackets and indent settings, with a lexConfig that drives its tokenizer. addGoToDart, the one
// function here outside the unnamed namespace, calls the add functions in table order and hands
// each the same rowList. Most of them pass both halves to addLexed; JSON names jsonLexer as its
// template argument, and Scala builds its row by hand and calls add. The word lists at the top are
// shared: the js lists serve JavaScript and TypeScript, the c lists C and C++, so an edit to one
// reaches two languages.
const char* const jsKeywords =
    "async await break case catch class const continue debugger default delete do else export extends "
    "finally for from function get if import in instanceof let new of return set static super switch "
    "this throw try typeof var void while with yield as";
// undefined, NaN and Infinity are predefined global names in the language rather than literals,
// but they take the same kind as true and null.
const char* const jsConstants = "true false null undefined NaN Infinity";
// Besides real constructors this holds host globals such as console, window and document, which
// therefore get TokenType; the app.js sample expects that kind for console.
const char* const jsTypes =
    "Array Boolean Date Error Function JSON Map Math Number Object Promise Proxy Reflect RegExp Set "
    "String Symbol WeakMap WeakSet BigInt console window document globalThis";

// The compiler joins adjacent literals with nothing between them, so each piece except the last
// must end in a space. Without the one after restrict, the list would hold the single word
// restrictreturn and lose both keywords. The same holds for the other split lists in these rows.
const char* const cKeywords =
    "auto break case const continue default do else enum extern for goto if inline register restrict "
    "return sizeof static struct switch typedef union volatile while _Alignas _Alignof _Atomic _Bool "
    "_Generic _Noreturn _Static_assert _Thread_local";
// Library names such as size_t, uint8_t and FILE stand beside the built-in types, so they are
// coloured without any look at the includes. The C++ row takes this list too and adds its own
// types to it.
const char* const cTypes =
    "char double float int long short signed unsigned void size_t ssize_t int8_t int16_t int32_t "
    "int64_t uint8_t uint16_t uint32_t uint64_t bool FILE";
const char* const cConstants = "NULL true false";

// Built-in functions are listed as TokenFunction, so len or append has that kind by name, while
// .calls covers names that are not listed, such as Sprintf in hello.go. capitalTypes is left
// unset: in Go a capital first letter marks an exported name, which may as well be a function or a
// variable as a type.
void addGo(rowList& rows) {
  // The backquote form is noEscape because a backslash is an ordinary character in a Go raw
  // string: `\n` is two characters there, but an escape in "\n". It is multiline because a raw
  // string may run over several lines. This is the one row of the group that sets HardTabs, so
  // here TabSize is the width at which a tab is shown.
  addLexed(
      rows, cComments,
      Language{
          .Name = "Go",
          .Extensions = {".go"},
          .Brackets = standardBrackets(),
          .AutoClose = cAutoClose("\"'`"),
          .Imports = pattern(R"(^import\b)"),
          .TabSize = 4,
          .HardTabs = true,
      },
      lexConfig{
          .strings = {cString('"'), cString('\''), str("`", "`", noEscape | multiline)},
          .words = words(TokenKeyword,
                         "break case chan const continue default defer else fallthrough for func go goto if "
                         "import interface map package range return select struct switch type var",
                         TokenType,
                         "any bool byte comparable complex64 complex128 error float32 float64 int int8 int16 "
                         "int32 int64 rune string uint uint8 uint16 uint32 uint64 uintptr",
                         TokenConstant, "true false nil iota", TokenFunction,
                         "append cap clear close complex copy delete imag len make max min new panic print "
                         "println real recover"),
          .calls = true,
          .operators = std::string(cOperators),
      });
}

// JavaScript and TypeScript share the configuration but not the tokenizer object; the rows
// add the comments.
lexConfig scriptConfig(wordMap w) {
  // Takes the word map by value and moves it into the config, so each caller builds its own with
  // words(). The template literal form is multiline and interpolates from "${" to "}"; app.js
  // expects TokenEscape at the "${". The "$" in identChars keeps a name such as $el in one piece;
  // both rows also set WordChars to "$" in their Language half, and the two settings should change
  // together.
  return lexConfig{
      .strings = {cString('"'), cString('\''), interp("`", "`", escapes | multiline, "${", "}")},
      .words = std::move(w),
      .identChars = "$",
      .capitalTypes = true,
      .calls = true,
      .decorator = '@',
      .regexps = true,
      .operators = std::string(cOperators),
  };
}

// The import pattern needs a space, brace, star or quote right after the word. It takes import fs
// from "fs", import{a} from "b" and import"x", but not the call import("x") or import.meta, which
// are expressions and not part of the import block. The ^ also leaves out an indented import.
void addScripts(rowList& rows) {
  addLexed(rows, cComments,
           Language{
               .Name = "JavaScript",
               .Extensions = {".js", ".mjs", ".cjs", ".jsx"},
               .Interpreters = {"node", "nodejs"},
               .Brackets = standardBrackets(),
               .AutoClose = cAutoClose("\"'`"),
               .Imports = pattern(R"(^import[\s{*'"])"),
               .WordChars = "$",
               .TabSize = 2,
           },
           scriptConfig(words(TokenKeyword, jsKeywords, TokenConstant, jsConstants, TokenType, jsTypes)));
  // The word list is the JavaScript one followed by TypeScript's additions, so a word can occur
  // twice with different kinds. void is a keyword in jsKeywords and a type in the last list, and
  // service.ts expects TokenType for it, so the later entry has to win. Keep the additions after
  // the shared lists.
  addLexed(rows, cComments,
           Language{
               .Name = "TypeScript",
               .Extensions = {".ts", ".mts", ".cts", ".tsx"},
               .Interpreters = {"deno", "ts-node", "tsx"},
               .Brackets = standardBrackets(),
               .AutoClose = cAutoClose("\"'`"),
               .Imports = pattern(R"(^import[\s{*'"])"),
               .WordChars = "$",
               .TabSize = 2,
           },
           scriptConfig(
               words(TokenKeyword, jsKeywords, TokenConstant, jsConstants, TokenType, jsTypes, TokenKeyword,
                     "abstract declare enum implements interface keyof namespace private protected public "
                     "readonly type infer is satisfies override module",
                     TokenType, "any boolean never number object string symbol unknown void bigint")));
}

void addJSON(rowList& rows) {
  // Comments and single-quoted strings are not part of plain JSON, but the row also serves .jsonc
  // and .json5 files, where they occur. The sample marks both, with "// comments" and 'lib'. Colon
  // is the sole operator.
  addLexed<jsonLexer>(rows, cComments,
                      Language{
                          .Name = "JSON",
                          .Extensions = {".json", ".jsonc", ".json5", ".webmanifest"},
                          .Filenames = {".babelrc", ".eslintrc", "tsconfig.json"},
                          .Brackets = standardBrackets(),
                          .AutoClose = cAutoClose("\""),
                          .TabSize = 2,
                      },
                      lexConfig{
                          .strings = {cString('"'), cString('\'')},
                          .words = words(TokenConstant, "true false null"),
                          .operators = ":",
                      });
}

// Python's 68 string forms: four per prefix, the interpolating "f" prefixes first so that
// they fall within the forms that can interpolate.
std::vector<lexString> pythonStrings() {
  // Six prefixes contain f and come first, so with four quotes each the interpolating forms are
  // entries 0 to 23 of the result. A new f prefix belongs in that leading group, not at the end.
  // The empty prefix stands for a plain string such as "abc".
  static const char* const prefixes[] = {"f", "F", "fr", "rf", "Fr", "rF", "",   "r", "R",
                                         "b", "B", "u",  "U",  "rb", "br", "Rb", "bR"};
  // Triple quotes precede single ones because """ also begins with ": taken as the short form,
  // """doc""" would start with an empty string. The size of an entry, 3 or 1, also decides below
  // whether the form may span lines.
  static const char* const quotes[] = {R"(""")", "'''", "\"", "'"};
  std::vector<lexString> forms;
  for (std::string_view p : prefixes) {
    // The letters are looked up anywhere in the prefix, so rf and fr give the same two flags. For
    // "rf" both raw and format are true; for "b" both are false, which gives a plain string with
    // escapes; for the empty prefix the search returns npos and both are false as well.
    bool raw = p.find_first_of("rR") != std::string_view::npos;
    bool format = p.find_first_of("fF") != std::string_view::npos;
    for (std::string_view q : quotes) {
      // For "rf" with """ this gives noEscape | multiline, and for "u" with ' just escapes. The
      // braces around multiline give both arms of the conditional the type unsigned.
      unsigned attrs = (raw ? noEscape : escapes) | (q.size() == 3 ? unsigned{multiline} : 0u);
      // The opening and closing quotes are the same text, so q is passed twice. Interpolation
      // starts at a bare "{", without the "$" that the other interpolating rows use; tool.py
      // expects TokenEscape at "{path}".
      lexString form = format ? interp(q, q, attrs, "{", "}") : str(q, q, attrs);
      forms.push_back(prefixed(p, std::move(form)));
    }
  }
  return forms;
}

// IncreaseIndent has two alternatives. The first needs a block keyword at the start and a colon at
// the end, with at most spaces and a comment after it: "if x:  # note" matches, but "if x: return"
// does not, as its body is already on the line, and neither does "match = 3", which has no colon.
// The second takes any line ending in an open bracket, such as "x = f(".
void addPython(rowList& rows) {
  // The row has a line comment marker and no block form, since Python has none. A docstring is
  // therefore an ordinary triple-quoted string, and tool.py expects TokenString inside one.
  addLexed(
      rows, commentSyntax{"#"},
      Language{
          .Name = "Python",
          .Extensions = {".py", ".pyi", ".pyw"},
          .Filenames = {"SConstruct", "SConscript"},
          .Interpreters = {"python", "pypy"},
          .Brackets = standardBrackets(),
          .AutoClose = cAutoClose("\"'"),
          .IncreaseIndent = pattern(
              R"(^\s*(class|def|elif|else|except|finally|for|if|try|while|with|async|match|case)\b.*:\s*(#.*)?$|[\[({]\s*$)"),
          .Imports = pattern(R"(^(import|from)\s)"),
          .TabSize = 4,
      },
      lexConfig{
          .strings = pythonStrings(),
          .words =
              words(TokenKeyword,
                    "and as assert async await break class continue def del elif else except finally "
                    "for from global if import in is lambda nonlocal not or pass raise return try "
                    "while with yield match case",
                    TokenConstant, "True False None NotImplemented Ellipsis __name__ __file__", TokenType,
                    "int float str bytes bool list dict set tuple object type complex frozenset "
                    "bytearray range Exception",
                    TokenFunction, "print len open isinstance super self cls"),
          .capitalTypes = true,
          .calls = true,
          .decorator = '@',
          .operators = std::string(cOperators),
      });
}

// The import pattern allows an optional visibility before use or extern crate. For "pub(crate) use
// a::b;" the first group takes "pub(crate) ", then "use" and a space follow; extern "C" fails
// because crate must come after extern. The apostrophe is not in AutoClose because it also starts
// a lifetime such as &'a str, which has no closing quote.
void addRust(rowList& rows) {
  addLexed(rows, cComments,
           Language{
               .Name = "Rust",
               .Extensions = {".rs"},
               .Brackets = standardBrackets(),
               .AutoClose = cAutoClose("\""),
               .Imports = pattern(R"(^(pub(\([^)]*\))?\s+)?(use|extern\s+crate)\s)"),
               .TabSize = 4,
           },
           lexConfig{
               .nestComments = true,
               .strings =
                   {
                       str("\"", "\"", escapes | multiline),
                       prefixed("b", str("\"", "\"", escapes | multiline)),
                       prefixed("r", str("#\"", "\"#", noEscape | multiline)),
                       prefixed("r", str("\"", "\"", noEscape | multiline)),
                       cString('\''),
                   },
               .words = words(TokenKeyword,
                              "as async await break const continue crate dyn else enum extern fn for if "
                              "impl in let loop match mod move mut pub ref return self Self static struct "
                              "super trait type unsafe use where while yield",
                              TokenType,
                              "bool char f32 f64 i8 i16 i32 i64 i128 isize str u8 u16 u32 u64 u128 usize "
                              "String Vec Option Result Box",
                              TokenConstant, "true false None Some Ok Err"),
               .capitalTypes = true,
               .calls = true,
               .decorator = '#',
               .operators = std::string(cOperators),
           });
}

// Adds two rows, C and then C++, built from the same three word lists. C leaves capitalTypes unset
// and C++ sets it, so a capitalised name that is in no list may be treated differently in the two.
void addCFamily(rowList& rows) {
  // The .h extension belongs to this row, so a C++ header with that ending is shown as C. The
  // import pattern allows spaces after the hash, as in "#  include <a.h>", but not before it.
  addLexed(rows, cComments,
           Language{
               .Name = "C",
               .Extensions = {".c", ".h"},
               .Brackets = standardBrackets(),
               .AutoClose = cAutoClose("\"'"),
               .Imports = pattern(R"(^#\s*(include|import)\b)"),
               .TabSize = 4,
           },
           lexConfig{
               .strings = {cString('"'), cString('\'')},
               .words = words(TokenKeyword, cKeywords, TokenType, cTypes, TokenConstant, cConstants),
               .calls = true,
               .directives = true,
               .operators = std::string(cOperators),
           });
  // The row also serves Objective-C through .m and .mm, which is where nil, YES and NO among the
  // constants come from, and the import in the pattern. The raw string form closes at )" and not
  // at a quote alone, so R"(a "b" c)" is one string; it has no escapes and may span lines.
  addLexed(
      rows, cComments,
      Language{
          .Name = "C++",
          .Extensions = {".cpp", ".cc", ".cxx", ".hpp", ".hh", ".hxx", ".ino", ".mm", ".m"},
          .Brackets = standardBrackets(),
          .AutoClose = cAutoClose("\"'"),
          .Imports = pattern(R"(^#\s*(include|import)\b)"),
          .TabSize = 4,
      },
      lexConfig{
          .strings = {cString('"'), cString('\''), str("R\"(", ")\"", noEscape | multiline)},
          .words = words(TokenKeyword, cKeywords, TokenType, cTypes, TokenConstant, cConstants, TokenKeyword,
                         "alignas alignof and asm catch class concept consteval constexpr constinit co_await "
                         "co_return co_yield decltype delete dynamic_cast explicit export friend mutable "
                         "namespace new noexcept not operator or private protected public reinterpret_cast "
                         "requires static_assert static_cast template this thread_local throw try typeid "
                         "typename using virtual xor override final",
                         "self", TokenType, "wchar_t char8_t char16_t char32_t std string vector map",
                         TokenConstant, "nullptr nil YES NO"),
          .capitalTypes = true,
          .calls = true,
          .directives = true,
          .operators = std::string(cOperators),
      });
}

// The text block form is listed ahead of the plain string because """ begins with " as well. It
// keeps escapes, since Java handles backslashes inside text blocks, unlike the triple-quoted
// strings of Kotlin and Scala.
void addJava(rowList& rows) {
  addLexed(rows, cComments,
           Language{
               .Name = "Java",
               .Extensions = {".java"},
               .Brackets = standardBrackets(),
               .AutoClose = cAutoClose("\"'"),
               .Imports = pattern(R"(^import\s)"),
               .TabSize = 4,
           },
           lexConfig{
               .strings = {str(R"(""")", R"(""")", escapes | multiline), cString('"'), cString('\'')},
               .words = words(TokenKeyword,
                              "abstract assert break case catch class const continue default do else enum "
                              "extends final finally for goto if implements import instanceof interface "
                              "native new package private protected public return static strictfp super "
                              "switch synchronized this throw throws transient try volatile while var "
                              "record sealed permits yield",
                              TokenType,
                              "boolean byte char double float int long short void String Object Integer",
                              TokenConstant, "true false null"),
               .capitalTypes = true,
               .calls = true,
               .decorator = '@',
               .operators = std::string(cOperators),
           });
}

// Both double-quoted forms interpolate, through "${...}" and, by dollarVars, through a bare $name;
// Main.kt expects TokenEscape for the first and TokenVariable for the second. They differ in the
// backslash: in a """ string it is plain text, so "\n" stays two characters, while $name is still
// replaced.
void addKotlin(rowList& rows) {
  // Soft keywords such as data, file and get, which Kotlin also allows as names, share the list
  // with hard ones such as fun and when. Main.kt expects TokenKeyword at data.
  addLexed(
      rows, cComments,
      Language{
          .Name = "Kotlin",
          .Extensions = {".kt", ".kts"},
          .Interpreters = {"kotlin"},
          .Brackets = standardBrackets(),
          .AutoClose = cAutoClose("\"'"),
          .Imports = pattern(R"(^import\s)"),
          .TabSize = 4,
      },
      lexConfig{
          .nestComments = true,
          .strings =
              {
                  interp(R"(""")", R"(""")", noEscape | multiline | dollarVars, "${", "}"),
                  interp("\"", "\"", escapes | dollarVars, "${", "}"),
                  cString('\''),
              },
          .words = words(
              TokenKeyword,
              "as break class continue do else for fun if in interface is object package return super "
              "this "
              "throw try typealias typeof val var when while by catch constructor delegate dynamic field "
              "file "
              "finally get import init param property receiver set setparam where actual abstract "
              "annotation "
              "companion const crossinline data enum expect external final infix inline inner internal "
              "lateinit noinline open operator out override private protected public reified sealed "
              "suspend "
              "tailrec vararg",
              TokenConstant, "true false null", TokenType,
              "Any Boolean Byte Char Double Float Int Long Nothing Short String Unit"),
          .capitalTypes = true,
          .calls = true,
          .decorator = '@',
          .operators = std::string(cOperators),
      });
}

void addScala(rowList& rows) {
  // Four flag sets cover the prefixed strings: with or without escapes, for one line or many. All
  // four include dollarVars because an s, f or raw prefix turns on $name as well as "${...}";
  // unprefixed strings use neither the sets nor interp.
  const unsigned line = escapes | dollarVars;
  const unsigned block = escapes | multiline | dollarVars;
  // The raw prefix switches off backslash handling but not substitution: raw"\n$x" keeps the
  // backslash and still replaces $x.
  const unsigned rawLine = noEscape | dollarVars;
  const unsigned rawBlock = noEscape | multiline | dollarVars;
  // The comment markers are written twice here, in the Language fields and again in the lexConfig,
  // so change both together or the editor and the highlighter will disagree on what a comment is.
  // The backquote form passes TokenVariable as its kind because `type` in Scala is a quoted
  // identifier and not a string.
  add(rows,
      Language{
          .Name = "Scala",
          .Extensions = {".scala", ".sc", ".sbt"},
          .Interpreters = {"scala"},
          .LineComment = "//",
          .BlockComment = {"/*", "*/"},
          .Brackets = standardBrackets(),
          .AutoClose = cAutoClose("\"'"),
          .Imports = pattern(R"(^import\s)"),
          .TabSize = 2,
          .Tokenizer =
              std::make_shared<lexer>(
                  lexConfig{
                      .lineComments = {"//"},
                      .blockComments = {{"/*", "*/"}},
                      .nestComments = true,
                      .strings =
                          {
                              prefixed("s", interp(R"(""")", R"(""")", block, "${", "}")),
                              prefixed("s", interp("\"", "\"", line, "${", "}")),
                              prefixed("f", interp(R"(""")", R"(""")", block, "${", "}")),
                              prefixed("f", interp("\"", "\"", line, "${", "}")),
                              prefixed("raw", interp(R"(""")", R"(""")", rawBlock, "${", "}")),
                              prefixed("raw", interp("\"", "\"", rawLine, "${", "}")),
                              str(R"(""")", R"(""")", noEscape | multiline),
                              cString('"'),
                              cString('\''),
                              str("`", "`", noEscape, TokenVariable),
                          },
                      .words = words(
                          TokenKeyword,
                          "abstract case catch class def derives do else end enum export extends "
                          "extension final finally for forSome given if implicit import inline lazy "
                          "match new object opaque override package private protected return sealed "
                          "super then this throw trait transparent try type using val var while with "
                          "yield",
                          TokenType,
                          "Any AnyRef AnyVal Boolean Byte Char Double Float Int Long Nothing Null Short "
                          "String Unit",
                          TokenConstant, "true false null None Some Nil"),
                      .capitalTypes = true,
                      .calls = true,
                      .decorator = '@',
                      .operators = std::string(cOperators),
                  }),
      });
}

// The import pattern allows one attribute before the word, with or without arguments: "@testable
// import A" and "@_spi(B) import A" both match. The single quote is missing from both AutoClose
// and the string forms because Swift writes characters in double quotes too.
void addSwift(rowList& rows) {
  // Both prefix characters of the language are covered: '@' as the decorator for attributes such
  // as @main, and directives for lines such as #if. Block comments nest in Swift, hence
  // nestComments.
  addLexed(rows, cComments,
           Language{
               .Name = "Swift",
               .Extensions = {".swift"},
               .Interpreters = {"swift"},
               .Brackets = standardBrackets(),
               .AutoClose = cAutoClose("\""),
               .Imports = pattern(R"(^(@\w+(\([^)]*\))?\s+)?import\s)"),
               .TabSize = 4,
           },
           lexConfig{
               .nestComments = true,
               .strings = {str(R"(""")", R"(""")", escapes | multiline), cString('"')},
               .words = words(
                   TokenKeyword,
                   "associatedtype class deinit enum extension fileprivate func import init inout internal "
                   "let open operator private precedencegroup protocol public rethrows static struct "
                   "subscript typealias var break case catch continue default defer do else fallthrough "
                   "for guard if in repeat return throw switch where while as is try await async throws "
                   "some any self Self super actor nonisolated isolated mutating nonmutating override weak "
                   "unowned lazy final required convenience",
                   TokenConstant, "true false nil", TokenType,
                   "Int Double Float String Bool Character Array Dictionary Set Optional Void"),
               .capitalTypes = true,
               .calls = true,
               .decorator = '@',
               .directives = true,
               .operators = std::string(cOperators),
           });
}

void addDart(rowList& rows) {
  // Dart's four unprefixed forms share two flag sets, line for " and ' and block for their tripled
  // versions. In both, $name and "${...}" are live.
  const unsigned line = escapes | dollarVars;
  const unsigned block = escapes | multiline | dollarVars;
  // The r forms use str instead of interp and carry noEscape, so nothing inside them is special;
  // main.dart expects plain TokenString at "no $interp". Within each group the tripled quotes come
  // ahead of the single ones they begin with. As in the script rows, "$" is set in both WordChars
  // and identChars.
  addLexed(rows, cComments,
           Language{
               .Name = "Dart",
               .Extensions = {".dart"},
               .Interpreters = {"dart"},
               .Brackets = standardBrackets(),
               .AutoClose = cAutoClose("\"'"),
               .Imports = pattern(R"(^(import|export|part)\s)"),
               .WordChars = "$",
               .TabSize = 2,
           },
           lexConfig{
               .nestComments = true,
               .strings =
                   {
                       interp(R"(""")", R"(""")", block, "${", "}"),
                       interp("'''", "'''", block, "${", "}"),
                       interp("\"", "\"", line, "${", "}"),
                       interp("'", "'", line, "${", "}"),
                       prefixed("r", str(R"(""")", R"(""")", noEscape | multiline)),
                       prefixed("r", str("'''", "'''", noEscape | multiline)),
                       prefixed("r", str("\"", "\"", noEscape)),
                       prefixed("r", str("'", "'", noEscape)),
                   },
               .words = words(TokenKeyword,
                              "abstract as assert async await base break case catch class const continue "
                              "covariant default deferred do else enum export extends extension external "
                              "factory final finally for get hide if implements import in interface is "
                              "late library mixin new on operator part required rethrow return sealed set "
                              "show static super switch sync this throw try typedef var when while with "
                              "yield",
                              TokenType,
                              "bool double dynamic int num void Never Null Object String List Map Set "
                              "Iterable Future FutureOr Stream Function Record Symbol Type",
                              TokenConstant, "true false null"),
               .identChars = "$",
               .capitalTypes = true,
               .calls = true,
               .decorator = '@',
               .operators = std::string(cOperators),
           });
}

}  // namespace

// The order of the calls is the order of the table, so a new language goes where its row should
// stand. Eleven calls give 13 rows, because addScripts and addCFamily add two each.
void addGoToDart(rowList& rows) {
  addGo(rows);
  addScripts(rows);
  addJSON(rows);
  addPython(rows);
  addRust(rows);
  addCFamily(rows);
  addJava(rows);
  addKotlin(rows);
  addScala(rows);
  addSwift(rows);
  addDart(rows);
}

}  // namespace kestrava::syntax::table
