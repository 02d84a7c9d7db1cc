/*
 * Checks the built-in language table and its lookups by path and by name, from the raw fields of
 * the rows down to the tokens their tokenizers give. Rows are reached by position through
 * Languages() or by name through the helper named(); other helpers turn bracket lists, patterns
 * and lexer switches into values that compare and print well. The expected data is written out
 * here in full, so a changed row needs its entry here changed too. The tests share the
 * process-wide table, and the first of them depends on running before another test has touched it.
 * Later ones depend on getting the same pointers back from repeated lookups.
 */
#include "editor/syntax/language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "editor/syntax/lexer.h"
#include "editor/syntax/markup.h"
#include "editor/syntax/template.h"

namespace kestrava::syntax {
namespace {

// Runs first in this program, so the table does not exist yet: several threads make the
// first lookups at once and all see the same complete table.
TEST(LanguageTable, FirstUseFromManyThreads) {
  // Both result vectors get their full size before a thread starts, so each thread writes to its
  // own slot and nothing reallocates under it. That is why no lock is needed around the writes.
  std::vector<std::thread> threads;
  std::vector<const Language*> found(8);
  std::vector<size_t> sizes(8);
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop goes on changing i while the threads run;
    // the vectors are captured by reference and outlive the threads, which are joined below.
    threads.emplace_back([&, i] {
      // Odd threads enter through the path lookup and even ones through an alias, so both entry
      // points compete for the first use. Both must end at the Go row, and the size read next
      // shows whether a thread saw a half-built table.
      found[i] = (i % 2) ? LanguageFor("x/main.go") : LanguageNamed("golang");
      sizes[i] = Languages().size();
    });
  }
  // The joins must come before the checks: they order the threads' writes before the reads below,
  // and they leave no joinable std::thread to be destroyed, which would terminate the program.
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(found[i], Languages()[0]);
    EXPECT_EQ(sizes[i], 37u);
  }
}

// Pins the position of each row, since LanguagePosition exposes it as a number. Moving a row or
// inserting one in the middle shifts the numbers of the rows behind it and fails here.
TEST(LanguageTable, OrderIsFixed) {
  const std::vector<std::string> names = {
      "Go",      "JavaScript", "TypeScript", "JSON",     "Python", "Rust",       "C",        "C++",
      "Java",    "Kotlin",     "Scala",      "Swift",    "Dart",   "C#",         "Shell",    "YAML",
      "TOML",    "SQL",        "R",          "Ruby",     "Lua",    "PHP",        "CSS",      "HTML",
      "ERB",     "Svelte",     "XML",        "Markdown", "Diff",   "Dockerfile", "Makefile", "Protobuf",
      "GraphQL", "Zig",        "Nix",        "Jinja",    "HCL"};
  const auto& all = Languages();
  // This stops the test on a size mismatch, because the loop below indexes the table by the length
  // of the expected list.
  ASSERT_EQ(all.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(all[i]->Name, names[i]);
    // Positions count from 1, which leaves 0 free for "not a row": index 0 (Go) gives 1, index 36
    // (HCL) gives 37, and a null pointer gives 0.
    EXPECT_EQ(LanguagePosition(all[i]), static_cast<int>(i) + 1);
  }
  EXPECT_EQ(LanguagePosition(nullptr), 0);
}

// Works on its own copy and returns it. The lambda takes an unsigned char because std::tolower is
// undefined for negative values, which a byte of 0x80 or above would become where plain char is
// signed.
std::string lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Looks up each extension and file name a row claims and expects that very row back, compared by
// pointer. The two sets collect the claims of the whole table, so a text claimed by two rows fails
// at its second insert, where .second is false.
TEST(LanguageTable, EveryExtensionAndFileNameResolvesToItsOwnRow) {
  std::set<std::string> exts, files;
  for (const Language* lang : Languages()) {
    for (const std::string& e : lang->Extensions) {
      EXPECT_TRUE(exts.insert(e).second) << e << " claimed twice";
      // Extensions must be stored in lower case because a path's extension is lower-cased before
      // it is looked up; an entry with a capital letter could not be matched.
      EXPECT_EQ(e, lowered(e));
      EXPECT_EQ(e[0], '.');
      // For the template extensions this also shows the fallback: "dir/file.erb" leaves "file" as
      // the rest, which names no host, so the ERB row itself comes back and not a composed record.
      EXPECT_EQ(LanguageFor("dir/file" + e), lang) << e;
    }
    // File names get no lower-case check since they are compared exactly; the Makefile row
    // therefore lists "Makefile" and "makefile" as two separate entries.
    for (const std::string& f : lang->Filenames) {
      EXPECT_TRUE(files.insert(f).second) << f << " claimed twice";
      EXPECT_EQ(LanguageFor("a/b/" + f), lang) << f;
    }
  }
  // The totals catch an entry that was dropped or added, which the loop above cannot notice
  // because it tests just what the rows claim. Adding an extension or file name to a row means
  // raising the number here.
  EXPECT_EQ(exts.size(), 106u);
  EXPECT_EQ(files.size(), 27u);
}

// Holds the rules that code using a row may rely on without checking: a tokenizer is present, both
// bracket lists are non-null even when empty, and the tab width is 2 or 4.
TEST(LanguageTable, EveryRowIsComplete) {
  for (const Language* lang : Languages()) {
    SCOPED_TRACE(lang->Name);
    ASSERT_NE(lang->Tokenizer, nullptr);
    EXPECT_FALSE(lang->Highlighter);
    ASSERT_NE(lang->Brackets, nullptr);
    ASSERT_NE(lang->AutoClose, nullptr);
    EXPECT_TRUE(lang->TabSize == 2 || lang->TabSize == 4);
    for (const BracketPair& p : *lang->Brackets) EXPECT_TRUE(p.NotIn.empty());
    for (const BracketPair& p : *lang->AutoClose) {
      // A pair whose two texts are equal counts as a quote. Quotes must not be auto-closed inside
      // strings and comments, so an apostrophe typed in a comment stays single, while bracket
      // pairs carry no such restriction.
      bool quote = p.Open == p.Close;
      const std::vector<TokenKind> quoteKinds = {TokenString, TokenComment};
      EXPECT_EQ(p.NotIn, quote ? quoteKinds : std::vector<TokenKind>());
    }
    // Empty lines and arbitrary bytes never trip a tokenizer.
    std::vector<Token> toks;
    // State 0 means that nothing is open from an earlier line. The empty line has to give no
    // token, which also leaves the vector empty for the second call.
    lang->Tokenizer->Tokenize("", 0, toks);
    EXPECT_TRUE(toks.empty());
    // The line starts with bytes that are not valid UTF-8, goes on with openers of tags, strings
    // and comments from several languages, and ends in a lone backslash, so an escape has no
    // character after it.
    std::string junk = "\xff\xfe\x80 <%{{ \" ' ` /* --[[ \\";
    lang->Tokenizer->Tokenize(junk, 0, toks);
    ASSERT_FALSE(toks.empty());
    // The last token must end exactly at the line's length. A tokenizer that stopped early at an
    // unknown byte, or stepped past the end after the final backslash, would fail here.
    EXPECT_EQ(toks.back().End, static_cast<int64_t>(junk.size()));
  }
}

// Looks up a row and reports an unknown name. It uses EXPECT because the ASSERT macros return
// without a value and cannot be used in a function that returns one. Callers dereference the
// result at once, so pass names that the table is known to have.
const Language* named(std::string_view n) {
  const Language* l = LanguageNamed(n);
  EXPECT_NE(l, nullptr) << n;
  return l;
}

TEST(LanguageTable, SettingsOfSomeRows) {
  const Language* go = named("go");
  EXPECT_EQ(go->TabSize, 4);
  EXPECT_TRUE(go->HardTabs);
  EXPECT_EQ(go->LineComment, "//");
  EXPECT_EQ(go->BlockComment, std::make_pair(std::string("/*"), std::string("*/")));
  const Language* mk = named("makefile");
  EXPECT_TRUE(mk->HardTabs);
  EXPECT_EQ(mk->TabSize, 4);
  EXPECT_EQ(named("lua")->BlockComment.first, "--[[");
  EXPECT_EQ(named("jinja")->BlockComment, std::make_pair(std::string("{#"), std::string("#}")));
  EXPECT_EQ(named("css")->LineComment, "");
  EXPECT_EQ(named("javascript")->WordChars, "$");
  EXPECT_EQ(named("xml")->WordChars, "-:");
  EXPECT_EQ(named("python")->Interpreters, (std::vector<std::string>{"python", "pypy"}));
  EXPECT_EQ(named("shell")->Interpreters.size(), 7u);

  // Joins the closing texts in list order, so one string comparison checks which pairs are
  // auto-closed and in what order. Go gives the three bracket closers, then the double quote, the
  // apostrophe and the backtick.
  auto closers = [](const Language* l) {
    std::string s;
    for (const BracketPair& p : *l->AutoClose) s += p.Close;
    return s;
  };
  EXPECT_EQ(closers(go), ")]}\"'`");
  EXPECT_EQ(closers(named("json")), ")]}\"");
  // Markdown auto-closes the backtick but neither quote character, since an apostrophe is common
  // in prose.
  EXPECT_EQ(closers(named("markdown")), ")]}`");
  EXPECT_EQ(closers(named("diff")), "");
  // Diff has no pairs at all, yet its list is an empty object and not a null pointer, so the call
  // through the pointer is valid.
  EXPECT_TRUE(named("diff")->Brackets->empty());
  ASSERT_EQ(named("xml")->Brackets->size(), 1u);
  EXPECT_EQ((*named("xml")->Brackets)[0].Open, "<");
  // The four are the angle bracket and the three common brackets, whereas XML above has the angle
  // bracket alone.
  EXPECT_EQ(named("html")->Brackets->size(), 4u);
}

// Every row's record fields, in table order.
struct rowCase {
  const char* name;
  std::vector<std::string> extensions, filenames, interpreters;
  // No line comment is written as an empty text here, as for CSS. Just the three pattern fields
  // below use nullptr for "none", because there the row holds a null pointer and not an empty
  // value.
  const char* lineComment;
  std::pair<std::string, std::string> blockComment;
  const char* bracketOpeners;  // each pairs with its own closer
  const char* quotes;          // auto-closed after "(", "[", "{"
  const char* increaseIndent;  // nullptr: none
  const char* decreaseIndent;
  const char* imports;
  const char* wordChars;
  int tabSize;
  bool hardTabs;
};

// Gives the closing text for one opening character. A character that is not one of the four
// brackets closes itself, which is the rule for quotes.
std::string closerOf(char open) {
  switch (open) {
    case '(': return ")";
    case '[': return "]";
    case '{': return "}";
    case '<': return ">";
    default: return std::string(1, open);
  }
}

// A bracket list in a comparable form.
std::vector<std::tuple<std::string, std::string, std::vector<TokenKind>>> pairsOf(const BracketList& list) {
  // BracketPair defines no equality operator, so the pairs are copied into tuples, which compare
  // member by member. List order counts as well: the same pairs in another order are unequal.
  std::vector<std::tuple<std::string, std::string, std::vector<TokenKind>>> out;
  for (const BracketPair& p : list) out.emplace_back(p.Open, p.Close, p.NotIn);
  return out;
}

// A null `want` demands a null pointer in the row, not an empty pattern. Otherwise the source text
// must be identical; what the pattern matches is tested in PatternsCompileAndMatch. A failed
// ASSERT leaves just this helper, so the caller goes on with its remaining checks.
void expectPattern(const std::shared_ptr<const Regex>& re, const char* want) {
  if (!want) {
    EXPECT_EQ(re, nullptr);
    return;
  }
  ASSERT_NE(re, nullptr) << want;
  EXPECT_EQ(re->Pattern(), want);
}

TEST(LanguageTable, EveryRowHasItsFileNamesCommentsBracketsIndentRulesAndTabs) {
  // Entries are matched to rows by index, so they must stand in table order. Some patterns are
  // split into two adjacent literals that the compiler joins: in the Python row the first ends
  // with "[" and the second begins with "\\[({]", which together form the character class of the
  // three opening brackets.
  const std::vector<rowCase> rows = {
      // One row per line, as a table.
      // clang-format off
      {"Go", {".go"}, {}, {}, "//", {"/*", "*/"}, "([{", "\"'`", nullptr, nullptr, "^import\\b", "", 4, true},
      {"JavaScript", {".js", ".mjs", ".cjs", ".jsx"}, {}, {"node", "nodejs"}, "//", {"/*", "*/"}, "([{", "\"'`", nullptr, nullptr, "^import[\\s{*'\"]", "$", 2, false},
      {"TypeScript", {".ts", ".mts", ".cts", ".tsx"}, {}, {"deno", "ts-node", "tsx"}, "//", {"/*", "*/"}, "([{", "\"'`", nullptr, nullptr, "^import[\\s{*'\"]", "$", 2, false},
      {"JSON", {".json", ".jsonc", ".json5", ".webmanifest"}, {".babelrc", ".eslintrc", "tsconfig.json"}, {}, "//", {"/*", "*/"}, "([{", "\"", nullptr, nullptr, nullptr, "", 2, false},
      {"Python", {".py", ".pyi", ".pyw"}, {"SConstruct", "SConscript"}, {"python", "pypy"}, "#", {"", ""}, "([{", "\"'", "^\\s*(class|def|elif|else|except|finally|for|if|try|while|with|async|match|case)\\b.*:\\s*(#.*)?$|[" "\\[({]\\s*$", nullptr, "^(import|from)\\s", "", 4, false},
      {"Rust", {".rs"}, {}, {}, "//", {"/*", "*/"}, "([{", "\"", nullptr, nullptr, "^(pub(\\([^)]*\\))?\\s+)?(use|extern\\s+crate)\\s", "", 4, false},
      {"C", {".c", ".h"}, {}, {}, "//", {"/*", "*/"}, "([{", "\"'", nullptr, nullptr, "^#\\s*(include|import)\\b", "", 4, false},
      {"C++", {".cpp", ".cc", ".cxx", ".hpp", ".hh", ".hxx", ".ino", ".mm", ".m"}, {}, {}, "//", {"/*", "*/"}, "([{", "\"'", nullptr, nullptr, "^#\\s*(include|import)\\b", "", 4, false},
      {"Java", {".java"}, {}, {}, "//", {"/*", "*/"}, "([{", "\"'", nullptr, nullptr, "^import\\s", "", 4, false},
      {"Kotlin", {".kt", ".kts"}, {}, {"kotlin"}, "//", {"/*", "*/"}, "([{", "\"'", nullptr, nullptr, "^import\\s", "", 4, false},
      {"Scala", {".scala", ".sc", ".sbt"}, {}, {"scala"}, "//", {"/*", "*/"}, "([{", "\"'", nullptr, nullptr, "^import\\s", "", 2, false},
      {"Swift", {".swift"}, {}, {"swift"}, "//", {"/*", "*/"}, "([{", "\"", nullptr, nullptr, "^(@\\w+(\\([^)]*\\))?\\s+)?import\\s", "", 4, false},
      {"Dart", {".dart"}, {}, {"dart"}, "//", {"/*", "*/"}, "([{", "\"'", nullptr, nullptr, "^(import|export|part)\\s", "$", 2, false},
      {"C#", {".cs", ".csx"}, {}, {}, "//", {"/*", "*/"}, "([{", "\"'", nullptr, nullptr, "^(global\\s+)?using\\s+(static\\s+)?[\\w.]+(\\s*=\\s*[^;]+)?;", "", 4, false},
      {"Shell", {".sh", ".bash", ".zsh", ".fish", ".ksh", ".command"}, {".bashrc", ".zshrc", ".profile", ".bash_profile", "PKGBUILD", ".envrc"}, {"sh", "bash", "zsh", "ksh", "dash", "ash", "fish"}, "#", {"", ""}, "([{", "\"'`", "(\\bthen|\\bdo|\\{|\\(|\\belse)\\s*$", "^\\s*(fi|done|esac|else|elif|\\}|\\))\\b", nullptr, "", 2, false},
      {"YAML", {".yaml", ".yml"}, {".clang-format"}, {}, "#", {"", ""}, "([{", "\"'", ":\\s*(#.*)?$|^\\s*-\\s*$", nullptr, nullptr, "", 2, false},
      {"TOML", {".toml", ".ini", ".cfg", ".conf", ".properties", ".editorconfig"}, {"Cargo.lock", ".gitconfig", ".npmrc"}, {}, "#", {"", ""}, "([{", "\"'", nullptr, nullptr, nullptr, "", 2, false},
      {"SQL", {".sql"}, {}, {}, "--", {"/*", "*/"}, "([{", "\"'", nullptr, nullptr, nullptr, "", 2, false},
      {"R", {".r"}, {".Rprofile"}, {"Rscript"}, "#", {"", ""}, "([{", "\"'`", nullptr, nullptr, "^(library|require)\\(", ".", 2, false},
      {"Ruby", {".rb", ".rake", ".gemspec", ".rbs"}, {"Gemfile", "Rakefile", "Podfile", "Fastfile"}, {"ruby", "jruby", "truffleruby"}, "#", {"", ""}, "([{", "\"'", "^\\s*(class|module|def|if|unless|else|elsif|while|until|for|begin|rescue|ensure|case|when)\\b|\\bdo(" "\\s*\\|.*\\|)?\\s*$|[\\[({]\\s*$", "^\\s*(end|else|elsif|rescue|ensure|when)\\b", "^require(_relative)?\\b", "", 2, false},
      {"Lua", {".lua"}, {}, {"lua", "luajit"}, "--", {"--[[", "]]"}, "([{", "\"'", "\\b(then|do|else|function\\b.*\\))\\s*$|^\\s*(local\\s+)?function\\b|[\\[({]\\s*$", "^\\s*(end|else|elseif|until|\\}|\\))", "^local\\s+\\w+\\s*=\\s*require\\b", "", 2, false},
      {"PHP", {".php"}, {}, {"php"}, "//", {"/*", "*/"}, "([{", "\"'", nullptr, nullptr, "^(use|require|require_once|include|include_once)\\s", "", 4, false},
      {"CSS", {".css", ".scss", ".less", ".sass", ".pcss"}, {}, {}, "", {"/*", "*/"}, "([{", "\"'", nullptr, nullptr, "^@(import|use|forward)\\s", "-", 2, false},
      {"HTML", {".html", ".htm", ".xhtml", ".vue"}, {}, {}, "", {"<!--", "-->"}, "<([{", "\"'", "<(\\w[\\w-]*)(\\s[^>]*)?>[^<]*$|[\\[({]\\s*$", "^\\s*</", nullptr, "-", 2, false},
      {"ERB", {".erb", ".rhtml", ".tt"}, {}, {}, "", {"<!--", "-->"}, "<([{", "\"'", "<(\\w[\\w-]*)(\\s[^>]*)?>[^<]*$|[\\[({]\\s*$", "^\\s*</", nullptr, "-", 2, false},
      {"Svelte", {".svelte"}, {}, {}, "", {"<!--", "-->"}, "<([{", "\"'", "<(\\w[\\w-]*)(\\s[^>]*)?>[^<]*$|\\{[#:][^}]*\\}\\s*$|[\\[({]\\s*$", "^\\s*(</|\\{[/:])", nullptr, "-", 2, false},
      {"XML", {".xml", ".svg", ".plist", ".xsd", ".xsl", ".rss", ".atom", ".csproj", ".storyboard", ".xib"}, {}, {}, "", {"<!--", "-->"}, "<", "\"'", "<(\\w[\\w:-]*)(\\s[^>]*)?>[^<]*$", "^\\s*</", nullptr, "-:", 2, false},
      {"Markdown", {".md", ".markdown", ".mdx", ".mkd"}, {"README", "CHANGELOG"}, {}, "", {"<!--", "-->"}, "([{", "`", nullptr, nullptr, nullptr, "", 2, false},
      {"Diff", {".diff", ".patch", ".rej"}, {}, {}, "", {"", ""}, "", "", nullptr, nullptr, nullptr, "", 4, false},
      {"Dockerfile", {".dockerfile"}, {"Dockerfile", "Containerfile"}, {}, "#", {"", ""}, "([{", "\"'", nullptr, nullptr, nullptr, "", 4, false},
      {"Makefile", {".mk", ".mak"}, {"Makefile", "makefile", "GNUmakefile"}, {"make"}, "#", {"", ""}, "([{", "\"'", nullptr, nullptr, nullptr, "", 4, true},
      {"Protobuf", {".proto"}, {}, {}, "//", {"/*", "*/"}, "([{", "\"", nullptr, nullptr, "^import\\s", "", 2, false},
      {"GraphQL", {".graphql", ".gql", ".graphqls"}, {}, {}, "#", {"", ""}, "([{", "\"", nullptr, nullptr, nullptr, "", 2, false},
      {"Zig", {".zig", ".zon"}, {}, {}, "//", {"", ""}, "([{", "\"'", nullptr, nullptr, "^(pub\\s+)?const\\s+\\w+\\s*=\\s*@import\\(", "", 4, false},
      {"Nix", {".nix"}, {}, {}, "#", {"/*", "*/"}, "([{", "\"", nullptr, nullptr, nullptr, "-", 2, false},
      {"Jinja", {".j2", ".jinja", ".jinja2"}, {}, {}, "", {"{#", "#}"}, "([{", "\"'", nullptr, nullptr, nullptr, "", 2, false},
      {"HCL", {".hcl", ".tf", ".tfvars"}, {}, {}, "#", {"/*", "*/"}, "([{", "\"", "[\\[({]\\s*$", nullptr, nullptr, "-", 2, false},
      // clang-format on
  };
  const auto& all = Languages();
  ASSERT_EQ(all.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const rowCase& want = rows[i];
    const Language& got = *all[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got.Name, want.name);
    EXPECT_EQ(got.Extensions, want.extensions);
    EXPECT_EQ(got.Filenames, want.filenames);
    EXPECT_EQ(got.Interpreters, want.interpreters);
    EXPECT_EQ(got.LineComment, want.lineComment);
    EXPECT_EQ(got.BlockComment, want.blockComment);
    BracketList brackets;
    // Expands the compact opener text into pairs, keeping its order. "<([{" for HTML becomes four
    // pairs with the angle bracket first; an empty text, as for Diff, gives an empty list.
    for (const char* c = want.bracketOpeners; *c; ++c)
      brackets.push_back({std::string(1, *c), closerOf(*c), {}});
    EXPECT_EQ(pairsOf(*got.Brackets), pairsOf(brackets));
    BracketList autoClose;
    // The auto-close list does not follow the row's own openers. A row with at least one bracket
    // gets the three common ones, so XML, whose single bracket is "<", still auto-closes "(", "["
    // and "{", and "<" is auto-closed in no row. Diff has no openers and gets none.
    if (*want.bracketOpeners) {
      for (char c : std::string_view("([{")) autoClose.push_back({std::string(1, c), closerOf(c), {}});
    }
    // Quotes come after the brackets, and each carries the two token kinds inside which it is
    // ignored. Go therefore ends up with six pairs: three brackets and three quotes.
    for (const char* q = want.quotes; *q; ++q) {
      autoClose.push_back({std::string(1, *q), std::string(1, *q), {TokenString, TokenComment}});
    }
    EXPECT_EQ(pairsOf(*got.AutoClose), pairsOf(autoClose));
    expectPattern(got.IncreaseIndent, want.increaseIndent);
    expectPattern(got.DecreaseIndent, want.decreaseIndent);
    expectPattern(got.Imports, want.imports);
    EXPECT_EQ(got.WordChars, want.wordChars);
    EXPECT_EQ(got.TabSize, want.tabSize);
    EXPECT_EQ(got.HardTabs, want.hardTabs);
  }
}

// Reads the configuration of a row whose tokenizer is the generic lexer itself. ERB and Jinja have
// a templateLexer there, so the cast does not fit them; use templateOf for those rows.
const lexConfig& configOf(const Language* l) {
  auto* lex = dynamic_cast<const lexer*>(l->Tokenizer.get());
  EXPECT_NE(lex, nullptr) << l->Name;
  return lex->config();
}

// The generic lexer's configuration of every row that uses it directly (Jinja: its code).
struct lexCase {
  const char* name;
  std::vector<std::string> lineComments;
  std::vector<std::pair<std::string, std::string>> blockComments;
  bool nestComments;
  // Names separated by single spaces, in the order in which switchesOf adds them. A Makefile entry
  // has to read "keys variables", not the other way round.
  const char* switches;  // the ones that are on
  // The configuration holds a single character; an empty text here stands for the value 0, meaning
  // none.
  const char* decorator;
  const char* identChars;
  const char* operators;
  // Just the number of string forms. Their contents are spot-checked in StringForms and through
  // the tokens in RowsColourTheirWords.
  size_t strings;
};

// Turns the eight switches into one text, so a failed comparison shows at once which of them
// differ. A new switch must be added here as well, or the table test will not see it.
std::string switchesOf(const lexConfig& c) {
  std::string out;
  auto add = [&](bool on, const char* name) {
    if (!on) return;
    // The space goes in front of a name once there is already text, so there is none at either end
    // and a lexer with nothing switched on gives an empty string.
    if (!out.empty()) out += ' ';
    out += name;
  };
  add(c.foldCase, "foldCase");
  add(c.capitalTypes, "capitalTypes");
  add(c.calls, "calls");
  add(c.keys, "keys");
  add(c.assignKeys, "assignKeys");
  add(c.directives, "directives");
  add(c.regexps, "regexps");
  add(c.variables, "variables");
  return out;
}

// Covers 27 of the 37 rows. The others, such as JSON, TOML, CSS and HTML, are not in the list, so
// rows are found by name here and not by position.
TEST(LanguageTable, EveryLexerRowHasItsCommentsSwitchesOperatorsAndStringForms) {
  const std::vector<lexCase> rows = {
      // One row per line, as a table.
      // clang-format off
      {"Go", {"//"}, {{"/*", "*/"}}, false, "calls", "", "", "+-*/%=&|^!<>~?:@#", 3},
      {"JavaScript", {"//"}, {{"/*", "*/"}}, false, "capitalTypes calls regexps", "@", "$", "+-*/%=&|^!<>~?:@#", 3},
      {"TypeScript", {"//"}, {{"/*", "*/"}}, false, "capitalTypes calls regexps", "@", "$", "+-*/%=&|^!<>~?:@#", 3},
      {"Python", {"#"}, {}, false, "capitalTypes calls", "@", "", "+-*/%=&|^!<>~?:@#", 68},
      {"Rust", {"//"}, {{"/*", "*/"}}, true, "capitalTypes calls", "#", "", "+-*/%=&|^!<>~?:@#", 5},
      {"C", {"//"}, {{"/*", "*/"}}, false, "calls directives", "", "", "+-*/%=&|^!<>~?:@#", 2},
      {"C++", {"//"}, {{"/*", "*/"}}, false, "capitalTypes calls directives", "", "", "+-*/%=&|^!<>~?:@#", 3},
      {"Java", {"//"}, {{"/*", "*/"}}, false, "capitalTypes calls", "@", "", "+-*/%=&|^!<>~?:@#", 3},
      {"Kotlin", {"//"}, {{"/*", "*/"}}, true, "capitalTypes calls", "@", "", "+-*/%=&|^!<>~?:@#", 3},
      {"Scala", {"//"}, {{"/*", "*/"}}, true, "capitalTypes calls", "@", "", "+-*/%=&|^!<>~?:@#", 10},
      {"Swift", {"//"}, {{"/*", "*/"}}, true, "capitalTypes calls directives", "@", "", "+-*/%=&|^!<>~?:@#", 2},
      {"Dart", {"//"}, {{"/*", "*/"}}, true, "capitalTypes calls", "@", "$", "+-*/%=&|^!<>~?:@#", 8},
      {"C#", {"//"}, {{"/*", "*/"}}, false, "capitalTypes calls directives", "", "", "+-*/%=&|^!<>~?:@#", 4},
      {"Shell", {"#"}, {}, false, "variables", "", "-", "|&;<>=!*?", 3},
      {"YAML", {"#"}, {}, false, "keys", "", "-./", "|>-*&!?:", 2},
      {"SQL", {"--"}, {{"/*", "*/"}}, false, "foldCase calls", "", "", "+-*/%=<>!|", 3},
      {"R", {"#"}, {}, false, "calls", "", ".", "+-*/^=&|!<>~?:$@\\", 16},
      {"Ruby", {"#"}, {}, false, "capitalTypes calls", "", "?!", "+-*/%=&|^!<>~?:@#", 2},
      {"Lua", {"--"}, {{"--[[", "]]"}}, false, "calls", "", "", "+-*/%^#=<>~.:", 3},
      {"PHP", {"//", "#"}, {{"/*", "*/"}}, false, "capitalTypes calls variables", "", "", "+-*/%=&|^!<>~?:@#", 2},
      {"Dockerfile", {"#"}, {}, false, "variables", "", "-", "=&|;<>", 2},
      {"Makefile", {"#"}, {}, false, "keys variables", "", "-./", "=:?+!@", 2},
      {"Protobuf", {"//"}, {{"/*", "*/"}}, false, "capitalTypes", "", "", "=<>", 2},
      {"GraphQL", {"#"}, {}, false, "capitalTypes keys variables", "@", "", "!=:|&", 3},
      {"Zig", {"//"}, {}, false, "capitalTypes calls", "@", "", "+-*/%=&|^!<>~?:@#", 3},
      {"Nix", {"#"}, {{"/*", "*/"}}, false, "assignKeys", "", "-", "+-*/=<>!&|?:@", 2},
      {"Jinja", {}, {}, false, "calls", "", "", "+-*/%=<>!|~:?", 2},

      // clang-format on
  };
  for (const lexCase& want : rows) {
    SCOPED_TRACE(want.name);
    const Language* l = named(want.name);
    const Tokenizer* t = l->Tokenizer.get();
    // Jinja's row holds a templateLexer, and the generic lexer to be checked is the one for the
    // code inside its tags. It is unwrapped first; other rows in this list pass through unchanged.
    if (auto* tmpl = dynamic_cast<const templateLexer*>(t)) t = tmpl->config().code.get();
    auto* lex = dynamic_cast<const lexer*>(t);
    ASSERT_NE(lex, nullptr);
    const lexConfig& c = lex->config();
    EXPECT_EQ(c.lineComments, want.lineComments);
    EXPECT_EQ(c.blockComments, want.blockComments);
    EXPECT_EQ(c.nestComments, want.nestComments);
    EXPECT_EQ(switchesOf(c), want.switches);
    // The value 0 is mapped to an empty string by hand, because std::string(1, 0) would be a
    // string of length one holding a NUL byte and would not equal "".
    EXPECT_EQ(c.decorator ? std::string(1, c.decorator) : std::string(), want.decorator);
    EXPECT_EQ(c.identChars, want.identChars);
    EXPECT_EQ(c.operators, want.operators);
    EXPECT_EQ(c.strings.size(), want.strings);
  }
}

// Checks chosen string forms by index, so the order of the forms within a row is part of what is
// tested. The sizes are asserted first where later lines index into the list.
TEST(LanguageTable, StringForms) {
  // Zig's multi-line string line closes with one NUL byte: a closer of length one, not an
  // empty one, so the form runs to the end of its line.
  const auto& zig = configOf(named("zig")).strings;
  ASSERT_EQ(zig.size(), 3u);
  EXPECT_EQ(zig[2].open, "\\\\");
  EXPECT_EQ(zig[2].close, std::string(1, '\0'));
  std::vector<Token> toks;
  // The C++ literal stands for four characters: two backslashes, then "ab". One string token must
  // come back, so the opener and the text after it are not split.
  named("zig")->Tokenizer->Tokenize("\\\\ab", 0, toks);
  ASSERT_EQ(toks.size(), 1u);
  EXPECT_EQ(toks[0].Kind, TokenString);

  const auto& py = configOf(named("python")).strings;
  ASSERT_EQ(py.size(), 68u);
  // The first 24 forms are the ones that open an interpolation, and the other 44 have none. Index
  // 24 then begins the forms without a prefix, which the next lines look at.
  for (size_t i = 0; i < py.size(); ++i) EXPECT_EQ(!py[i].interpOpen.empty(), i < 24) << i;
  EXPECT_EQ(py[24].prefix, "");
  EXPECT_EQ(py[24].open, "\"\"\"");
  EXPECT_TRUE(py[24].multiline);
  EXPECT_EQ(py[27].open, "'");
  EXPECT_EQ(py[27].escape, '\\');
  EXPECT_EQ(py.back().prefix, "bR");
  // The last form is a raw one: escape 0 means that no character introduces an escape, so a
  // backslash stays part of the string. Compare index 27 above, where the escape is a backslash.
  EXPECT_EQ(py.back().escape, 0);
  EXPECT_EQ(configOf(named("r")).strings.size(), 16u);
  EXPECT_EQ(configOf(named("scala")).strings.size(), 10u);
  EXPECT_EQ(configOf(named("dart")).strings.size(), 8u);
  const auto& gql = configOf(named("graphql")).strings;
  ASSERT_EQ(gql.size(), 3u);
  // Here the closer really is empty, unlike Zig's closer of one NUL byte, and the form colours its
  // text as punctuation and not as a string.
  EXPECT_TRUE(gql[2].close.empty());
  EXPECT_EQ(gql[2].kind, TokenPunctuation);
}

// Compares shared_ptr values, which means the address of the object and not its contents: two
// equal lists built separately would fail. Code may use such pointers to tell whether two rows
// have the same settings.
TEST(LanguageTable, SharedObjects) {
  const Language* html = named("html");
  const Language* erb = named("erb");
  const Language* svelte = named("svelte");
  EXPECT_EQ(named("go")->Brackets, named("rust")->Brackets);
  EXPECT_EQ(erb->Brackets, html->Brackets);
  EXPECT_EQ(svelte->Brackets, html->Brackets);
  EXPECT_EQ(erb->AutoClose, html->AutoClose);
  EXPECT_EQ(svelte->AutoClose, html->AutoClose);
  EXPECT_EQ(erb->IncreaseIndent, html->IncreaseIndent);
  EXPECT_EQ(erb->DecreaseIndent, html->DecreaseIndent);
  // Svelte needs its own indent pattern because it also indents after block tags such as "{#if
  // ok}", which the HTML pattern does not match.
  EXPECT_NE(svelte->IncreaseIndent, html->IncreaseIndent);

  auto* htmlTok = dynamic_cast<const markupLexer*>(html->Tokenizer.get());
  auto* svelteTok = dynamic_cast<const markupLexer*>(svelte->Tokenizer.get());
  auto* erbTok = dynamic_cast<const templateLexer*>(erb->Tokenizer.get());
  // One check for the three casts; the lines below dereference them, so the test must stop here if
  // a row has another kind of tokenizer.
  ASSERT_TRUE(htmlTok && svelteTok && erbTok);
  // An embedded language is the very tokenizer of that language's row. A change to the JavaScript
  // row therefore also changes how scripts inside HTML and Svelte are coloured.
  EXPECT_EQ(htmlTok->config().script, named("javascript")->Tokenizer);
  EXPECT_EQ(htmlTok->config().style, named("css")->Tokenizer);
  EXPECT_EQ(svelteTok->config().script, named("javascript")->Tokenizer);
  EXPECT_EQ(svelteTok->config().ts, named("typescript")->Tokenizer);
  EXPECT_EQ(svelteTok->config().style, named("css")->Tokenizer);
  EXPECT_TRUE(svelteTok->config().braces);
  EXPECT_EQ(erbTok->config().host, html->Tokenizer);
  EXPECT_EQ(erbTok->config().code, named("ruby")->Tokenizer);
  // The two must stay separate objects although their lexer settings look alike: "void" is a
  // keyword in JavaScript and a type in TypeScript.
  EXPECT_NE(named("javascript")->Tokenizer, named("typescript")->Tokenizer);
  auto* jinja = dynamic_cast<const templateLexer*>(named("jinja")->Tokenizer.get());
  ASSERT_NE(jinja, nullptr);
  // The bare Jinja row has no host, so text outside its tags stays plain. ERB differs: its row
  // already has HTML as the host.
  EXPECT_EQ(jinja->config().host, nullptr);
  ASSERT_EQ(jinja->config().tags.size(), 3u);
  EXPECT_TRUE(jinja->config().tags[0].comment);
  ASSERT_EQ(erbTok->config().tags.size(), 2u);
  // The comment tag stands first of the two. Its opener begins with the same two characters as an
  // ordinary "<% if x %>" tag, so the order of the tags is pinned here.
  EXPECT_EQ(erbTok->config().tags[0].open, "<%#");
}

// What a row's patterns are for, shown on lines they must and must not match.
struct patternCase {
  const char* lang;
  char which;  // 'i' IncreaseIndent, 'd' DecreaseIndent, 'm' Imports
  const char* yes;
  const char* no;
};

TEST(LanguageTable, PatternsCompileAndMatch) {
  // Most of the lines that must not match are near misses. "values = [" ends in an open bracket
  // and matches the Python pattern, while "values = []" ends in "]" and does not. "importer := 1"
  // fails for Go because "\\b" wants the word to end after "import". A match may cover part of the
  // line: "^import\\b" accepts "import (" although it says nothing about the rest.
  const patternCase cases[] = {
      {"go", 'm', "import (", "importer := 1"},
      {"javascript", 'm', "import { a } from 'b'", "important()"},
      {"typescript", 'm', "import * as x from \"y\"", "imports.push(1)"},
      {"python", 'i', "    def f(x):  # doc", "    return x"},
      {"python", 'i', "values = [", "values = []"},
      {"python", 'm', "from os import path", "fromage = 1"},
      {"rust", 'm', "pub(crate) use std::io;", "user.name"},
      {"rust", 'm', "extern crate serde;", "external()"},
      {"c", 'm', "#  include <stdio.h>", "#define X"},
      {"c++", 'm', "#import <Foundation/Foundation.h>", "int include;"},
      {"java", 'm', "import java.util.List;", "imports();"},
      {"kotlin", 'm', "import kotlin.math.max", "val import2 = 1"},
      {"scala", 'm', "import scala.util._", "val x = 1"},
      {"swift", 'm', "@testable import App", "let imports = 1"},
      {"dart", 'm', "part 'a.dart';", "partial()"},
      {"c#", 'm', "global using static System.Math;", "using (var f = open())"},
      {"c#", 'm', "using Json = System.Text.Json;", "usingX"},
      {"shell", 'i', "if true; then", "echo then-what"},
      {"shell", 'd', "  fi", "  find ."},
      {"yaml", 'i', "key:  # note", "key: value"},
      {"yaml", 'i', "  -", "  - item"},
      {"r", 'm', "library(stats)", "libraryx(1)"},
      {"ruby", 'i', "  items.each do |x|", "  x += 1"},
      {"ruby", 'd', "  end", "  endless"},
      {"ruby", 'm', "require_relative 'x'", "required = 1"},
      {"lua", 'i', "local function f(x)", "x = 1"},
      {"lua", 'd', "  end", "  x = 1"},
      {"lua", 'm', "local json = require \"json\"", "local x = 1"},
      {"php", 'm', "require_once 'a.php';", "$use = 1;"},
      {"css", 'm', "@import url(a.css);", "@media print {"},
      {"html", 'i', "<div class=\"a\">", "<br/><b>x</b>"},
      {"html", 'd', "  </div>", "  <div>"},
      {"svelte", 'i', "{#if ok}", "{/if}"},
      {"svelte", 'd', "{:else}", "text"},
      {"xml", 'i', "<ns:item a=\"1\">", "<item/>x</item>"},
      {"xml", 'd', "</item>", "<item>"},
      {"protobuf", 'm', "import \"a.proto\";", "message A {"},
      {"zig", 'm', "pub const std = @import(\"std\");", "const x = 1;"},
      {"hcl", 'i', "resource \"a\" \"b\" {", "}"},
  };
  for (const patternCase& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.which + " " + c.yes);
    const Language* l = named(c.lang);
    // Any letter other than 'i' and 'd' selects Imports. The three members have the same type, so
    // the reference binds to the row's own pointer and no copy is made.
    const auto& re = c.which == 'i' ? l->IncreaseIndent : c.which == 'd' ? l->DecreaseIndent : l->Imports;
    ASSERT_NE(re, nullptr);
    EXPECT_TRUE(re->Matches(c.yes));
    EXPECT_FALSE(re->Matches(c.no));
  }
  // Every row that names a pattern has it compiled; these counts are the table's.
  int inc = 0, dec = 0, imp = 0;
  // Counts rows and not distinct patterns: ERB shares its two indent patterns with HTML but is
  // counted for itself. A row that loses or gains a pattern changes one of the three sums.
  for (const Language* lang : Languages()) {
    inc += lang->IncreaseIndent != nullptr;
    dec += lang->DecreaseIndent != nullptr;
    imp += lang->Imports != nullptr;
  }
  EXPECT_EQ(inc, 10);
  EXPECT_EQ(dec, 7);
  EXPECT_EQ(imp, 20);
}

struct pathCase {
  // LanguageNamed's test reuses this struct, and there the field holds a free-form name instead of
  // a path.
  const char* path;
  const char* name;  // "" for none
};

TEST(LanguageFor, Paths) {
  // The cases separate the two rules for letter case. "src\\Main.GO" is found because extensions
  // are lower-cased, while "MAKEFILE" and ".BASHRC" are not because file names must match exactly.
  // Trailing separators are dropped, so "dir/main.go/" is Go. ".editorconfig" is found through the
  // extension list, and "README.txt" fails since "README" must be the whole base name.
  const pathCase cases[] = {
      {"", ""},
      {"///", ""},
      {"src\\Main.GO", "Go"},
      {"x.R", "R"},
      {"Makefile", "Makefile"},
      {"makefile", "Makefile"},
      {"GNUmakefile", "Makefile"},
      {"MAKEFILE", ""},
      {"/home/u/.bashrc", "Shell"},
      {".BASHRC", ""},
      {"README", "Markdown"},
      {"README.txt", ""},
      {"Cargo.lock", "TOML"},
      {"tsconfig.json", "JSON"},
      {"x/.editorconfig", "TOML"},
      {"a.h", "C"},
      {"a.m", "C++"},
      {"a.mm", "C++"},
      {"App.vue", "HTML"},
      {"icon.svg", "XML"},
      {"Info.plist", "XML"},
      {"main.tf", "HCL"},
      {"dir/", ""},
      {"dir/main.go/", "Go"},
      {"C:\\work\\Dockerfile", "Dockerfile"},
      {"notes", ""},
      {"a.ÉRB", ""},
  };
  for (const pathCase& c : cases) {
    const Language* l = LanguageFor(c.path);
    // An empty expected name means that the lookup must return null; the branch is needed because
    // the other one reads a field of the result.
    if (*c.name == 0) {
      EXPECT_EQ(l, nullptr) << c.path;
    } else {
      ASSERT_NE(l, nullptr) << c.path;
      EXPECT_EQ(l->Name, c.name) << c.path;
    }
  }
}

// Gives the template lexer behind a table row or a composed record. It reports a wrong type but
// still dereferences the cast, so use it just for ERB, Jinja and the records composed from them.
const templateLexer& templateOf(const Language* l) {
  auto* t = dynamic_cast<const templateLexer*>(l->Tokenizer.get());
  EXPECT_NE(t, nullptr);
  return *t;
}

TEST(LanguageFor, TemplatesComposeWithTheirHost) {
  const Language* erb = named("erb");
  const Language* jinja = named("jinja");
  // HTML is the host that the ERB row already has, so nothing is composed and the row itself comes
  // back. The same holds when the rest of the name has no extension or is a template itself, as in
  // "x.erb.erb".
  EXPECT_EQ(LanguageFor("show.html.erb"), erb);
  EXPECT_EQ(LanguageFor("notes.erb"), erb);
  EXPECT_EQ(LanguageFor("x.erb.erb"), erb);
  EXPECT_EQ(LanguageFor("x.j2"), jinja);
  // No row matches ".txt", so there is no host, which is just what the bare Jinja row has. The
  // same inner name under ERB needs a separate record, as shown below.
  EXPECT_EQ(LanguageFor("x.txt.j2"), jinja);
  EXPECT_EQ(LanguageFor("a.j2.jinja"), jinja);

  // JavaScript differs from ERB's usual host, so a new record is made. It keeps the name, brackets
  // and extensions of the ERB row and its Ruby code lexer; what changes is the host tokenizer.
  const Language* js = LanguageFor("app.js.erb");
  ASSERT_NE(js, nullptr);
  EXPECT_NE(js, erb);
  EXPECT_EQ(js->Name, "ERB");
  EXPECT_EQ(templateOf(js).config().host, named("javascript")->Tokenizer);
  EXPECT_EQ(templateOf(js).config().code, named("ruby")->Tokenizer);
  EXPECT_EQ(js->Brackets, erb->Brackets);
  EXPECT_EQ(js->Extensions, erb->Extensions);
  // Another path with the same template and host must give the same pointer. Records are thus kept
  // per combination and not per file, and callers can compare languages by address.
  EXPECT_EQ(LanguageFor("other/dir/x.js.erb"), js);
  // A composed record is not part of the table, so it has no position and gets 0 although its name
  // is "ERB".
  EXPECT_EQ(LanguagePosition(js), 0);

  // The ERB row would colour the surrounding text as HTML, which is wrong for a file whose inner
  // extension names no language. A record without a host is used instead, and it too is shared
  // between paths.
  const Language* plain = LanguageFor("notes.txt.erb");
  ASSERT_NE(plain, nullptr);
  EXPECT_NE(plain, erb);
  EXPECT_EQ(templateOf(plain).config().host, nullptr);
  EXPECT_EQ(LanguageFor("more.txt.erb"), plain);

  const Language* yaml = LanguageFor("site.yaml.j2");
  ASSERT_NE(yaml, nullptr);
  EXPECT_EQ(yaml->Name, "Jinja");
  EXPECT_NE(yaml, jinja);
  EXPECT_EQ(templateOf(yaml).config().host, named("yaml")->Tokenizer);

  // The host can also come from a file name: without ".j2" the rest is "Dockerfile", which matches
  // that row exactly and has no extension.
  const Language* docker = LanguageFor("Dockerfile.j2");
  ASSERT_NE(docker, nullptr);
  EXPECT_EQ(templateOf(docker).config().host, named("dockerfile")->Tokenizer);

  // Outside the tags a composed template colours its host; the bare row leaves it plain.
  std::vector<Token> toks;
  templateOf(jinja).Tokenize("name: true", 0, toks);
  ASSERT_EQ(toks.size(), 1u);
  EXPECT_EQ(toks[0].Kind, TokenPlain);
  // Cleared so that the checks below see just the tokens of the second call and not the plain one
  // from before.
  toks.clear();
  yaml->Tokenizer->Tokenize("name: true", 0, toks);
  // The offsets are bytes in "name: true": the key starts at 0 and, after four letters, a colon
  // and a space, the value starts at 6.
  EXPECT_EQ(kindAt(toks, 0), TokenProperty);
  EXPECT_EQ(kindAt(toks, 6), TokenConstant);
}

TEST(LanguageFor, ComposingFromManyThreadsGivesOneRecord) {
  std::vector<std::thread> threads;
  std::vector<const Language*> found(8);
  for (int i = 0; i < 8; ++i) {
    // The eight paths differ, from "t0.py.erb" to "t7.py.erb", but share one template and one
    // host. No earlier test here composes ERB over Python, so in a full run the threads compete to
    // create the record and not merely to read it.
    threads.emplace_back([&, i] { found[i] = LanguageFor("t" + std::to_string(i) + ".py.erb"); });
  }
  for (auto& t : threads) t.join();
  ASSERT_NE(found[0], nullptr);
  EXPECT_EQ(templateOf(found[0]).config().host, named("python")->Tokenizer);
  // One address for all eight threads shows that a thread which loses the race returns the
  // winner's record and not one of its own.
  for (const Language* l : found) EXPECT_EQ(l, found[0]);
}

TEST(LanguageNamed, Names) {
  // The cases cover trimming ("  GoLang \t"), display names in any case, aliases, and extensions
  // without their dot, such as "tsx" and "h". With its dot an extension is not a name, so ".go"
  // gives null, as does a text of blanks alone.
  const pathCase cases[] = {
      {"  GoLang \t", "Go"},
      {"", ""},
      {"   ", ""},
      {"tsx", "TypeScript"},
      {"h", "C"},
      {"vue", "HTML"},
      {"c#", "C#"},
      {"csharp", "C#"},
      {"objective-c", "C++"},
      {".go", ""},
      {"erb", "ERB"},
      {"Shell", "Shell"},
      {"zsh", "Shell"},
      {"ini", "TOML"},
      {"jsonc", "JSON"},
      {"terraform", "HCL"},
      {"docker", "Dockerfile"},
      {"patch", "Diff"},
      {"node", "JavaScript"},
      {"md", "Markdown"},
      {"C++", "C++"},
      {"proto", "Protobuf"},
      {"yml", "YAML"},
      {"less", "CSS"},
      {"postgresql", "SQL"},
      {"cobol", ""},
  };
  for (const pathCase& c : cases) {
    const Language* l = LanguageNamed(c.path);
    if (*c.name == 0) {
      EXPECT_EQ(l, nullptr) << c.path;
    } else {
      ASSERT_NE(l, nullptr) << c.path;
      EXPECT_EQ(l->Name, c.name) << c.path;
    }
  }
  // Both lookups lead to the table row itself, so a language picked by name and one found by path
  // compare equal by address.
  EXPECT_EQ(LanguageNamed("erb"), LanguageFor("a.erb"));
}

TEST(LanguageNamed, EveryAliasNamesARow) {
  // The list repeats the aliases by hand, so an alias removed from the code fails here. A new
  // alias is not noticed until it is added to this list.
  for (std::string_view a :
       {"sh",    "zsh",   "bash",       "fish",        "console",    "shellscript", "js",
        "mjs",   "cjs",   "node",       "ts",          "py",         "python3",     "rb",
        "rs",    "kt",    "md",         "mk",          "make",       "cc",          "cpp",
        "cxx",   "objc",  "objectivec", "objective-c", "cs",         "csharp",      "svg",
        "plist", "yml",   "ini",        "cfg",         "conf",       "scss",        "less",
        "plsql", "mysql", "sqlite",     "postgres",    "postgresql", "proto",       "patch",
        "udiff", "eruby", "json5",      "jsonc",       "golang",     "docker",      "terraform"}) {
    std::string_view canonical = languageAlias(a);
    // An unknown text is returned unchanged, so getting the same text back would mean that it is
    // not an alias at all. Without this check a name that is found merely as an extension could
    // pass.
    EXPECT_NE(canonical, a);
    const Language* l = LanguageNamed(a);
    ASSERT_NE(l, nullptr) << a;
    // The canonical form is the row's display name in lower case: "golang" becomes "go", and the
    // row it finds is called "Go".
    EXPECT_EQ(lowered(l->Name), canonical) << a;
  }
  EXPECT_EQ(languageAlias("kotlin"), "kotlin");
  // The function does not change letter case itself; its argument must already be trimmed and
  // lower-cased. Capitals therefore fall through as an unknown name.
  EXPECT_EQ(languageAlias("GOLANG"), "GOLANG");
}

// The table's word lists and string forms, seen through the tokens they give.
struct tokenCase {
  const char* lang;
  const char* line;
  const char* at;  // the first occurrence of this text is checked
  TokenKind kind;
};

TEST(LanguageTable, RowsColourTheirWords) {
  // Many cases come in pairs that differ in one respect. "nullptr" is a constant in C++ and a
  // plain variable in C; "\\x00" is an escape in Python's b'' but string text in rb''. "fR" before
  // a quote is coloured as a variable, so that spelling is not among the string prefixes. In the
  // Rust raw string, the "b" after the inner quote must still be string text, which shows that a
  // quote without its "#" does not close it.
  const tokenCase cases[] = {
      {"go", "x := 'a'", "'a'", TokenString},
      {"go", "func f() {", "func", TokenKeyword},
      {"go", "n := len(s)", "len", TokenFunction},
      {"go", "var e error = nil", "nil", TokenConstant},
      {"javascript", "void 0", "void", TokenKeyword},
      {"typescript", "let x: void", "void", TokenType},
      {"typescript", "if (a satisfies B) {}", "satisfies", TokenKeyword},
      {"c++", "auto p = nullptr;", "nullptr", TokenConstant},
      {"c++", "self.x = 1;", "self", TokenKeyword},
      {"c", "auto p = nullptr;", "nullptr", TokenVariable},
      {"python", "b'\\x00'", "\\x00", TokenEscape},
      {"python", "rb'\\x00'", "\\x00", TokenString},
      {"python", "f'{x}'", "{", TokenEscape},
      {"python", "fR'x'", "fR", TokenVariable},
      {"rust", "r#\"a\"b\"#", "b", TokenString},
      {"scala", "val `type` = 1", "`type`", TokenVariable},
      {"json", "{'a': 1}", "'a'", TokenProperty},
      {"sql", "SELECT name FROM t", "SELECT", TokenKeyword},
      {"sql", "select NULL", "NULL", TokenConstant},
      {"sql", "select \"col\"", "\"col\"", TokenVariable},
      {"yaml", "a: True", "True", TokenConstant},
      {"yaml", "a: TRUE", "TRUE", TokenVariable},
      {"yaml", "name: x", "name", TokenProperty},
      {"toml", "; note", "; note", TokenComment},
      {"shell", "echo '$x'", "$x", TokenString},
      {"shell", "echo \"$x\"", "$x", TokenVariable},
      {"php", "$user = 1;", "$user", TokenVariable},
      {"r", "a %in% b", "%in%", TokenOperator},
      {"r", "`odd name` <- 1", "`odd name`", TokenVariable},
      {"ruby", "defined?(x)", "defined?", TokenKeyword},
      {"ruby", "\"a #{b} c\"", "#{", TokenEscape},
      {"lua", "--[[ block ]] x", "block", TokenComment},
      {"lua", "s = [[raw]]", "raw", TokenString},
      {"c#", "@\"C:\\temp\"", "\\t", TokenString},
      {"c#", "$\"a {b}\"", "{", TokenEscape},
      {"dockerfile", "FROM x AS y", "FROM", TokenKeyword},
      {"dockerfile", "from x", "from", TokenVariable},
      {"makefile", "ifeq (a,b)", "ifeq", TokenKeyword},
      {"graphql", "...Fields", "...", TokenPunctuation},
      {"graphql", "query($id: ID)", "$id", TokenVariable},
      {"zig", "\\\\line \" of text", "line", TokenString},
      {"nix", "''a ${b} c''", "${", TokenEscape},
      {"hcl", "// note", "note", TokenComment},
      {"hcl", "a = \"x${y}\"", "${", TokenEscape},
      {"kotlin", "\"a $b\"", "$b", TokenVariable},
      {"dart", "r'$a'", "$a", TokenString},
      {"dart", "'$a'", "$a", TokenVariable},
      {"swift", "let a = nil", "nil", TokenConstant},
      {"protobuf", "repeated int32 ids = 2;", "int32", TokenType},
      {"java", "String s = null;", "null", TokenConstant},
      {"go", "s := `a\\n`", "\\n", TokenString},
      {"c", "#include <stdio.h>", "include", TokenMeta},
      {"c++", "s = R\"(a\\t)\";", "\\t", TokenString},
      {"c++", "s = \"a\\t\";", "\\t", TokenEscape},
      {"rust", "r\"a\\n\"", "\\n", TokenString},
      {"rust", "b\"a\\n\"", "\\n", TokenEscape},
      {"python", "F'{x}'", "{", TokenEscape},
      {"python", "@property", "property", TokenMeta},
      {"javascript", "x = /a+/g;", "/a+/", TokenRegexp},
      {"javascript", "let $el = 1", "$el", TokenVariable},
      {"java", "@Override", "Override", TokenMeta},
      {"java", "s = \"\"\"a\\n\"\"\"", "\\n", TokenEscape},
      {"kotlin", "s = \"\"\"a\\n\"\"\"", "\\n", TokenString},
      {"kotlin", "\"${a}\"", "${", TokenEscape},
      {"scala", "s\"a $b\"", "$b", TokenVariable},
      {"scala", "raw\"a\\n\"", "\\n", TokenString},
      {"swift", "#if DEBUG", "if", TokenMeta},
      {"dart", "\"${a}\"", "${", TokenEscape},
      {"dart", "r\"a\\n\"", "\\n", TokenString},
      {"c#", "#region x", "region", TokenMeta},
      {"shell", "cd $HOME", "$HOME", TokenVariable},
      {"shell", "echo `date`", "`date`", TokenString},
      {"sql", "select `col`", "`col`", TokenVariable},
      {"sql", "-- note", "note", TokenComment},
      {"r", "r\"(a\\n)\"", "\\n", TokenString},
      {"r", "x <- \"a\\n\"", "\\n", TokenEscape},
      {"lua", "-- note", "note", TokenComment},
      {"php", "# note", "note", TokenComment},
      {"php", "\"a $b\"", "$b", TokenVariable},
      {"php", "'a $b'", "$b", TokenString},
      {"toml", "a-b.c = 1", "a-b.c", TokenProperty},
      {"protobuf", "Foo foo = 1;", "Foo", TokenType},
      {"nix", "a.b = 1;", "a.b", TokenProperty},
      {"makefile", "CC: x", "CC", TokenProperty},
      {"makefile", "echo $HOME", "$HOME", TokenVariable},
      {"dockerfile", "RUN echo $HOME", "$HOME", TokenVariable},
      {"hcl", "# note", "note", TokenComment},
      {"hcl", "a = x(1)", "x", TokenFunction},
      {"graphql", "type User {", "User", TokenType},
      {"erb", "<%# note %>", "note", TokenComment},
      {"erb", "<% if x %>", "if", TokenKeyword},
      {"jinja", "{% for x in y %}", "for", TokenKeyword},
      {"jinja", "{# note #}", "note", TokenComment},
      {"html", "<div class=\"a\">", "div", TokenTag},
  };
  for (const tokenCase& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + ": " + c.line);
    const Language* l = named(c.lang);
    std::vector<Token> toks;
    l->Tokenizer->Tokenize(c.line, 0, toks);
    // Finds the byte offset to look at, for example 2 for "{" in "f'{x}'". The first occurrence
    // counts, so choose a text that does not appear earlier in the line with another meaning. The
    // check for npos catches a mistyped case before it is used as an offset.
    size_t at = std::string_view(c.line).find(c.at);
    ASSERT_NE(at, std::string_view::npos);
    EXPECT_EQ(kindAt(toks, static_cast<int64_t>(at)), c.kind);
  }
}

TEST(LanguageTable, MultiLineForms) {
  // Whether a string or comment opened on one line carries on to the next.
  struct carry {
    const char* lang;
    const char* first;
    bool carries;
  };
  const carry cases[] = {
      {"go", "x := `raw", true},        {"go", "x := \"open", false},    {"python", "s = '''doc", true},
      {"python", "s = 'open", false},   {"sql", "select 'a", true},      {"sql", "select \"a", false},
      {"zig", "\\\\to the end", false}, {"rust", "/* a /* b */", true},  {"c", "/* a /* b */", false},
      {"kotlin", "/* a /* b */", true}, {"scala", "/* a /* b */", true}, {"swift", "/* a /* b */", true},
      {"dart", "/* a /* b */", true},   {"java", "/* a /* b */", false}, {"nix", "x = ''", true},
      {"hcl", "a = \"open", false},     {"shell", "echo 'open", true},   {"php", "$a = 'open", true},
  };
  for (const carry& c : cases) {
    std::vector<Token> toks;
    // The return value is the state to pass in for the next line, where 0 means that nothing is
    // left open. Just this zero test is made, since the other values belong to the tokenizer.
    uint64_t st = named(c.lang)->Tokenizer->Tokenize(c.first, 0, toks);
    EXPECT_EQ(st != 0, c.carries) << c.lang << ": " << c.first;
  }
}

}  // namespace
}  // namespace kestrava::syntax
