// Table rows 23-37: CSS, HTML, ERB, Svelte, XML, Markdown, Diff, Dockerfile, Makefile,
// Protobuf, GraphQL, Zig, Nix, Jinja, HCL.
#include <memory>
#include <string>

#include "editor/syntax/css.h"
#include "editor/syntax/diff_tokenizer.h"
#include "editor/syntax/hcl.h"
#include "editor/syntax/languages_table.h"
#include "editor/syntax/markdown.h"
#include "editor/syntax/markup.h"
#include "editor/syntax/template.h"

// Rows name only the fields they set; every other field is empty, as designated
// initializers leave it.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kestrava::syntax::table {

namespace {

// Table positions of the rows whose tokenizers the markup and template rows embed.
constexpr int javaScriptRow = 2;
// Used for the ts field of the Svelte row; HTML passes no TypeScript tokenizer.
constexpr int typeScriptRow = 3;
// C# opens its group at position 14 and Ruby is the seventh row there, so 14 + 6 = 20. The number
// is written by hand: a row added or moved ahead of Ruby calls for a change here.
constexpr int rubyRow = 20;

// The pair is the opener and then the closer. HTML, ERB, Svelte, XML and Markdown use it as their
// block comment, and none of them sets a line comment.
const std::pair<std::string, std::string> markupComment{"<!--", "-->"};

// CSS, HTML and Svelte share the one style-sheet tokenizer.
void addMarkup(rowList& rows) {
  // The tokenizer is held through a shared pointer because several rows keep it at once. ERB
  // reaches it too, by way of the HTML tokenizer it uses as host, so a change to this object shows
  // in four languages.
  auto css = std::make_shared<cssLexer>();
  add(rows, Language{
                .Name = "CSS",
                .Extensions = {".css", ".scss", ".less", ".sass", ".pcss"},
                .BlockComment = {"/*", "*/"},
                .Brackets = standardBrackets(),
                .AutoClose = cAutoClose("\"'"),
                .Imports = pattern(R"(^@(import|use|forward)\s)"),
                .WordChars = "-",
                .TabSize = 2,
                .Tokenizer = css,
            });

  // Angle brackets are added to the three usual pairs so that tags can be matched. The list is
  // const because HTML, ERB and Svelte use the same one; no row can alter it for the others.
  auto htmlBrackets = std::make_shared<const BracketList>(BracketList{
      {"<", ">", {}},
      {"(", ")", {}},
      {"[", "]", {}},
      {"{", "}", {}},
  });
  // The returned pointer is read again for Svelte after the ERB row has been added, so rowList
  // must keep its rows at fixed addresses while it grows. The indent pattern matches a line whose
  // last tag is an opening one, such as <div class="a">. In <p>text</p> the text is followed by <
  // rather than the end of the line, and </p> fails because a letter, digit or underscore must
  // follow the <.
  const Language* html =
      add(rows, Language{
                    .Name = "HTML",
                    .Extensions = {".html", ".htm", ".xhtml", ".vue"},
                    .BlockComment = markupComment,
                    .Brackets = htmlBrackets,
                    .AutoClose = cAutoClose("\"'"),
                    .IncreaseIndent = pattern(R"(<(\w[\w-]*)(\s[^>]*)?>[^<]*$|[\[({]\s*$)"),
                    .DecreaseIndent = pattern(R"(^\s*</)"),
                    .WordChars = "-",
                    .TabSize = 2,
                    .Tokenizer = std::make_shared<markupLexer>(markupConfig{
                        .html = true,
                        .script = row(rows, javaScriptRow).Tokenizer,
                        .style = css,
                    }),
                });

  // ERB is HTML with Ruby between its tags, so the Ruby row must already be in the list when this
  // runs. The comment tag <%# stands ahead of <%, which is its beginning; taken in the other
  // order, a comment could be read as code. marks lists what may follow an opener, as in <%=,
  // trims what may precede a closer, as in -%>, and <%% is ERB's way to write a literal <%.
  add(rows, Language{
                .Name = "ERB",
                .Extensions = {".erb", ".rhtml", ".tt"},
                .BlockComment = markupComment,
                .Brackets = html->Brackets,
                .AutoClose = html->AutoClose,
                .IncreaseIndent = html->IncreaseIndent,
                .DecreaseIndent = html->DecreaseIndent,
                .WordChars = "-",
                .TabSize = 2,
                .Tokenizer = std::make_shared<templateLexer>(templateConfig{
                    .host = html->Tokenizer,
                    .code = row(rows, rubyRow).Tokenizer,
                    .tags = {{"<%#", "%>", true}, {"<%", "%>", false}},
                    .marks = "=-",
                    .trims = "-",
                    .escape = "<%%",
                }),
            });

  // The patterns extend those of HTML with Svelte's blocks. {#if ok} at the end of a line indents
  // what follows and {/if} steps back. {:else} matches both patterns, so it lines up with its
  // {#if} while its own body is indented. {@html x} matches neither, as @ is in neither set. The
  // ts field adds a TypeScript tokenizer beside the JavaScript one.
  add(rows, Language{
                .Name = "Svelte",
                .Extensions = {".svelte"},
                .BlockComment = markupComment,
                .Brackets = html->Brackets,
                .AutoClose = html->AutoClose,
                .IncreaseIndent = pattern(R"(<(\w[\w-]*)(\s[^>]*)?>[^<]*$|\{[#:][^}]*\}\s*$|[\[({]\s*$)"),
                .DecreaseIndent = pattern(R"(^\s*(</|\{[/:]))"),
                .WordChars = "-",
                .TabSize = 2,
                .Tokenizer = std::make_shared<markupLexer>(markupConfig{
                    .html = true,
                    .script = row(rows, javaScriptRow).Tokenizer,
                    .style = css,
                    .braces = true,
                    .ts = row(rows, typeScriptRow).Tokenizer,
                }),
            });

  // XML takes an empty markupConfig, so no script or style tokenizer is embedded. Its tag names
  // may hold a colon: <xsl:if test="a"> matches here, while the HTML pattern would stop at the
  // colon. Round, square and curly brackets are plain text in XML, so they are missing from both
  // the bracket list and the indent pattern.
  add(rows, Language{
                .Name = "XML",
                .Extensions = {".xml", ".svg", ".plist", ".xsd", ".xsl", ".rss", ".atom", ".csproj",
                               ".storyboard", ".xib"},
                .BlockComment = markupComment,
                .Brackets = std::make_shared<const BracketList>(BracketList{{"<", ">", {}}}),
                .AutoClose = cAutoClose("\"'"),
                .IncreaseIndent = pattern(R"(<(\w[\w:-]*)(\s[^>]*)?>[^<]*$)"),
                .DecreaseIndent = pattern(R"(^\s*</)"),
                .WordChars = "-:",
                .TabSize = 2,
                .Tokenizer = std::make_shared<markupLexer>(markupConfig{}),
            });
}

// Neither language here has a word table, so both rows go through add with a ready tokenizer
// instead of through addLexed.
void addDocuments(rowList& rows) {
  // Just the backtick is passed to cAutoClose. Markdown is mostly prose, where an apostrophe as in
  // don't has no partner.
  add(rows, Language{
                .Name = "Markdown",
                .Extensions = {".md", ".markdown", ".mdx", ".mkd"},
                .Filenames = {"README", "CHANGELOG"},
                .BlockComment = markupComment,
                .Brackets = standardBrackets(),
                .AutoClose = cAutoClose("`"),
                .TabSize = 2,
                .Tokenizer = std::make_shared<markdownLexer>(),
            });
  // Both lists are set to empty ones on purpose, which differs from leaving the fields out. A
  // patch shows fragments of files, so its brackets often have no partner and pairing them would
  // mislead. TokenizerFunc wraps the plain function tokenizeDiff so that it fits the same field as
  // the lexer objects.
  add(rows, Language{
                .Name = "Diff",
                .Extensions = {".diff", ".patch", ".rej"},
                .Brackets = std::make_shared<const BracketList>(),
                .AutoClose = std::make_shared<const BracketList>(),
                .TabSize = 4,
                .Tokenizer = std::make_shared<TokenizerFunc>(tokenizeDiff),
            });
}

void addBuildFiles(rowList& rows) {
  // The instructions are listed in upper case and foldCase is not set, so a lower-case run or add
  // inside a shell command is not taken for an instruction. Neither string form is multiline, so
  // an unmatched quote does not reach the following lines.
  addLexed(rows, commentSyntax{"#"},
           Language{
               .Name = "Dockerfile",
               .Extensions = {".dockerfile"},
               .Filenames = {"Dockerfile", "Containerfile"},
               .Brackets = standardBrackets(),
               .AutoClose = cAutoClose("\"'"),
               .TabSize = 4,
           },
           lexConfig{
               .strings = {str("\"", "\"", escapes | dollarVars), str("'", "'", noEscape)},
               .words = words(TokenKeyword,
                              "FROM AS RUN CMD LABEL MAINTAINER EXPOSE ENV ADD COPY ENTRYPOINT VOLUME USER "
                              "WORKDIR ARG ONBUILD STOPSIGNAL HEALTHCHECK SHELL"),
               .identChars = "-",
               .variables = true,
               .operators = "=&|;<>",
           });
  // HardTabs must stay on: make expects a recipe line to begin with a tab and rejects one indented
  // with spaces. The characters in identChars keep a target such as build/main.o in one piece, and
  // the operator set covers =, :=, ?=, += and != as well as the @ that silences a command.
  addLexed(rows, commentSyntax{"#"},
           Language{
               .Name = "Makefile",
               .Extensions = {".mk", ".mak"},
               .Filenames = {"Makefile", "makefile", "GNUmakefile"},
               .Interpreters = {"make"},
               .Brackets = standardBrackets(),
               .AutoClose = cAutoClose("\"'"),
               .TabSize = 4,
               .HardTabs = true,
           },
           lexConfig{
               .strings = {str("\"", "\"", escapes | dollarVars), str("'", "'", noEscape)},
               .words = words(TokenKeyword,
                              "ifeq ifneq ifdef ifndef else endif include define endef export override"),
               .identChars = "-./",
               .keys = true,
               .variables = true,
               .operators = "=:?+!@",
           });
}

// Both languages describe data types, so capitalTypes is set for each to cover the names a schema
// declares itself, which no word list can hold.
void addSchemas(rowList& rows) {
  // Imports asks for a space after the word, so import "a.proto"; and import public "a.proto";
  // match and a name such as importance does not. The built-in types start with a small letter and
  // so need the TokenType list.
  addLexed(rows, cComments,
           Language{
               .Name = "Protobuf",
               .Extensions = {".proto"},
               .Brackets = standardBrackets(),
               .AutoClose = cAutoClose("\""),
               .Imports = pattern(R"(^import\s)"),
               .TabSize = 2,
           },
           lexConfig{
               .strings = {cString('"'), cString('\'')},
               .words = words(TokenKeyword,
                              "syntax package import option message enum service rpc returns repeated "
                              "optional required oneof map reserved extend extensions to max stream public "
                              "weak",
                              TokenType,
                              "double float int32 int64 uint32 uint64 sint32 sint64 fixed32 fixed64 sfixed32 "
                              "sfixed64 bool string bytes",
                              TokenConstant, "true false"),
               .capitalTypes = true,
               .operators = "=<>",
           });
  // The triple quote stands ahead of the single one, which is its beginning, and it alone may run
  // over lines. The dot is not among the operators because the ... form takes care of it.
  // decorator covers directives such as @include and variables covers names such as $id.
  addLexed(rows, commentSyntax{"#"},
           Language{
               .Name = "GraphQL",
               .Extensions = {".graphql", ".gql", ".graphqls"},
               .Brackets = standardBrackets(),
               .AutoClose = cAutoClose("\""),
               .TabSize = 2,
           },
           lexConfig{
               .strings =
                   {
                       str(R"(""")", R"(""")", noEscape | multiline),
                       cString('"'),
                       // The spread operator: an empty closer makes the opener one token.
                       str("...", "", noEscape, TokenPunctuation),
                   },
               .words = words(TokenKeyword,
                              "query mutation subscription fragment on type interface union enum input "
                              "scalar schema extend implements directive repeatable",
                              TokenType, "Int Float String Boolean ID", TokenConstant, "true false null"),
               .capitalTypes = true,
               .keys = true,
               .decorator = '@',
               .variables = true,
               .operators = "!=:|&",
           });
}

// Zig has line comments alone, so its commentSyntax stops after the first field, while Nix fills
// the block pair as well.
void addZigNix(rowList& rows) {
  // The closer is built as std::string(1, '\0') because a literal "\0" would be read as a C string
  // and end at once, giving an empty closer, which means a form made of the opener alone. The
  // opener R"(\\)" is two backslashes, since a raw literal does not fold them into one. Imports
  // accepts const std = @import("std"); with or without pub in front.
  addLexed(rows, commentSyntax{"//"},
           Language{
               .Name = "Zig",
               .Extensions = {".zig", ".zon"},
               .Brackets = standardBrackets(),
               .AutoClose = cAutoClose("\"'"),
               .Imports = pattern(R"(^(pub\s+)?const\s+\w+\s*=\s*@import\()"),
               .TabSize = 4,
           },
           lexConfig{
               .strings =
                   {
                       cString('"'),
                       cString('\''),
                       // A multi-line string line: its closer is one NUL byte, which text does
                       // not hold, so the form runs to the end of its line.
                       str(R"(\\)", std::string(1, '\0'), noEscape),
                   },
               .words = words(
                   TokenKeyword,
                   "addrspace align allowzero and anyframe anytype asm async await break callconv catch "
                   "comptime const continue defer else enum errdefer error export extern fn for if inline "
                   "linksection noalias noinline nosuspend opaque or orelse packed pub resume return struct "
                   "suspend switch test threadlocal try union unreachable usingnamespace var volatile while",
                   TokenType,
                   "i8 u8 i16 u16 i32 u32 i64 u64 i128 u128 isize usize f16 f32 f64 f80 f128 bool void "
                   "noreturn type anyerror comptime_int comptime_float",
                   TokenConstant, "true false null undefined"),
               .capitalTypes = true,
               .calls = true,
               .decorator = '@',
               .operators = std::string(cOperators),
           });
  // Both string kinds run over lines and embed code between ${ and }, but just the double-quoted
  // one has escapes; between paired single quotes a backslash is plain text. The dash in
  // identChars keeps a name such as built-in whole, so its last part is not taken for the keyword
  // in. Attributes are written name = value, hence assignKeys rather than keys.
  addLexed(
      rows, commentSyntax{"#", {"/*", "*/"}},
      Language{
          .Name = "Nix",
          .Extensions = {".nix"},
          .Brackets = standardBrackets(),
          .AutoClose = cAutoClose("\""),
          .WordChars = "-",
          .TabSize = 2,
      },
      lexConfig{
          .strings =
              {
                  interp("\"", "\"", escapes | multiline, "${", "}"),
                  interp("''", "''", noEscape | multiline, "${", "}"),
              },
          .words = words(TokenKeyword, "assert else if in inherit let or rec then with", TokenConstant,
                         "true false null builtins", TokenFunction,
                         "import abort throw derivation toString map removeAttrs baseNameOf dirOf isNull "
                         "fetchTarball fetchGit"),
          .identChars = "-",
          .assignKeys = true,
          .operators = "+-*/=<>!&|?:@",
      });
}

// A Jinja file can produce text of any kind, so no host tokenizer is set here, whereas ERB names
// HTML as its host.
void addJinja(rowList& rows) {
  // The lexer for the code inside the tags is built in place and belongs to this row alone. It
  // needs no comment markers, because {# is listed as a tag with its comment flag set. The three
  // openers differ in their second character, so none is the beginning of another and their order
  // is free. marks and trims both hold - and +, as in {%- if x +%}.
  add(rows,
      Language{
          .Name = "Jinja",
          .Extensions = {".j2", ".jinja", ".jinja2"},
          .BlockComment = {"{#", "#}"},
          .Brackets = standardBrackets(),
          .AutoClose = cAutoClose("\"'"),
          .TabSize = 2,
          .Tokenizer = std::make_shared<templateLexer>(templateConfig{
              .code = std::make_shared<lexer>(lexConfig{
                  .strings = {cString('"'), cString('\'')},
                  .words = words(TokenKeyword,
                                 "for in if elif else endif endfor set endset macro endmacro call endcall "
                                 "block endblock extends include import from as with endwith without "
                                 "context filter endfilter raw endraw autoescape endautoescape trans "
                                 "endtrans pluralize do continue break and or not is recursive scoped "
                                 "required ignore missing",
                                 TokenConstant, "true false none True False None"),
                  .calls = true,
                  .operators = "+-*/%=<>!|~:?",
              }),
              .tags = {{"{#", "#}", true}, {"{{", "}}", false}, {"{%", "%}", false}},
              .marks = "-+",
              .trims = "-+",
          }),
      });
}

void addHCL(rowList& rows) {
  // Blocks open with a bracket at the end of a line, as in resource "a" "b" {, so the indent
  // pattern needs no words. String escapes and ${ } are both active, but the form is not
  // multiline, so an unclosed quote stays on its line. Names may hold a dash, which is why it is
  // in both WordChars and identChars.
  addLexed<hclLexer>(
      rows, commentSyntax{"#", {"/*", "*/"}, {"//"}},
      Language{
          .Name = "HCL",
          .Extensions = {".hcl", ".tf", ".tfvars"},
          .Brackets = standardBrackets(),
          .AutoClose = cAutoClose("\""),
          .IncreaseIndent = pattern(R"([\[({]\s*$)"),
          .WordChars = "-",
          .TabSize = 2,
      },
      lexConfig{
          .strings = {interp("\"", "\"", escapes, "${", "}")},
          .words = words(TokenKeyword,
                         "for in if else endif endfor resource data variable output module provider "
                         "locals terraform",
                         TokenType, "string number bool list map set object tuple any", TokenConstant,
                         "true false null"),
          .identChars = "-",
          .calls = true,
          .assignKeys = true,
          .operators = "+-*/%=<>!&|?:",
      });
}

}  // namespace

// Call this after the groups that fill positions 0 to 22. The calls below add 5, 2, 2, 2, 2, 1 and
// 1 rows, 15 in all, which gives positions 23 to 37; changing their order moves the languages to
// other numbers.
void addCSSToHCL(rowList& rows) {
  // Of the calls here, this one alone reads rows added earlier. It copies the JavaScript,
  // TypeScript and Ruby tokenizers at the moment it runs, so a tokenizer put into those rows later
  // would not reach the markup languages.
  addMarkup(rows);
  addDocuments(rows);
  addBuildFiles(rows);
  addSchemas(rows);
  addZigNix(rows);
  addJinja(rows);
  addHCL(rows);
}

}  // namespace kestrava::syntax::table
