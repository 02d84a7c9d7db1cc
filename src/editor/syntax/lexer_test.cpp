/*
 * Checks the generic lexer and its helper scans against expected tokens and end states. A table of
 * single lines runs through one shared script-like lexer, each with the state it starts from and
 * the state it must leave, so constructs that span lines are tested one line at a time. Separate
 * tests build small configurations for switches the shared one leaves off. The look-aheads that
 * remember earlier searches are compared with plain scans on random lines, and very long repeated
 * lines exercise them at scale.
 */
#include "editor/syntax/lexer.h"

#include <gtest/gtest.h>

#include <random>

#include "editor/syntax/token_test_util.h"

namespace kestrava::syntax {
namespace {

using testing::run;
using Case = testing::TokenCase;
using testing::Span;
using testing::visible;

// A C-family configuration with every switch that the cases below exercise.
lexConfig scriptConfig() {
  // The order of the lists is part of the expectations below. Block comment pair 0 gives mode 1,
  // and string form i gives mode 32 + i, so an open backquoted string, form 1, ends its line in
  // state 33. Inserting a form before it would change the states in the cases. The form with
  // prefix r shares its opener with form 0 but has no escape, so in r"a\n" the backslash is
  // ordinary text.
  return lexConfig{
      .lineComments = {"//"},
      .blockComments = {{"/*", "*/"}},
      .nestComments = true,
      .strings = {lexString{.open = "\"", .close = "\"", .escape = '\\'},
                  lexString{.open = "`",
                            .close = "`",
                            .escape = '\\',
                            .multiline = true,
                            .interpOpen = "${",
                            .interpClose = "}"},
                  lexString{.open = "\"", .close = "\"", .prefix = "r"}},
      .words = words(TokenKeyword, "if return func typeof", TokenType, "int", TokenConstant, "true nil"),
      .identChars = "$",
      .capitalTypes = true,
      .calls = true,
      .keys = true,
      .decorator = '@',
      .directives = true,
      .regexps = true,
      .variables = false,
      .operators = "+-*/%=&|^!<>~?:",
  };
}

// Built on first use and then shared by the tests. Sharing works because tokenizing is const and
// what carries over between lines travels in the state argument, not in the lexer.
const lexer& script() {
  static const lexer l(scriptConfig());
  return l;
}

class ScriptLexer : public testing::TokenCases {};

TEST_P(ScriptLexer, Cases) { testing::expectCase(script(), GetParam()); }

// One-letter names keep the expected token lists short enough to read beside their lines.
constexpr TokenKind K = TokenKeyword, V = TokenVariable, P = TokenPunctuation, O = TokenOperator,
                    S = TokenString, E = TokenEscape, C = TokenComment, F = TokenFunction, R = TokenProperty,
                    N = TokenNumber;

// A case gives its name, the line, the state before it, the visible tokens and the state after it.
// Blanks between tokens are left out of the lists. Comment depth counts the openers beyond the
// first, so three openers leave 1 | (2 << 8). An interpolation takes eight bits from bit 16 up:
// the form's index plus one in the upper five, the count of open braces in the lower three. Form 1
// with no brace open is therefore (2 << 3) << 16.
INSTANTIATE_TEST_SUITE_P(
    Lexer, ScriptLexer,
    ::testing::Values(
        Case{"NestedCommentStaysOpen", "/* a /* b */ c", 0, {{"/* a /* b */ c", C}}, 1},
        Case{"CommentCloses", "/* a */ x", 0, {{"/* a */", C}, {"x", V}}, 0},
        Case{"CommentCarriesDepth", "/* /* /*", 0, {{"/* /* /*", C}}, 1 | (2 << 8)},
        Case{"CommentResumes", "a */ b */ x", 1 | (1 << 8), {{"a */ b */", C}, {"x", V}}, 0},
        Case{"SingleLineStringEndsWithLine", "x = \"abc", 0, {{"x", V}, {"=", O}, {"\"abc", S}}, 0},
        Case{"MultilineStringCarries", "`abc", 0, {{"`abc", S}}, 32 + 1},
        Case{"MultilineStringResumes", "def` x", 32 + 1, {{"def`", S}, {"x", V}}, 0},
        Case{"Escape", R"("a\nb")", 0, {{"\"a", S}, {"\\n", E}, {"b\"", S}}, 0},
        Case{"EscapeOfMultiByteCharacter", "\"\\é\"", 0, {{"\"", S}, {"\\é", E}, {"\"", S}}, 0},
        Case{"EscapeAtLineEnd", "\"a\\", 0, {{"\"a", S}, {"\\", E}}, 0},
        Case{"Interpolation",
             "`a${f({x: 1})}b`",
             0,
             {{"`a", S},
              {"${", E},
              {"f", F},
              {"({", P},
              {"x", R},
              {":", O},
              {"1", N},
              {"})", P},
              {"}", E},
              {"b`", S}},
             0},
        Case{"InterpolationOpenAtLineEnd",
             "`a${b",
             0,
             {{"`a", S}, {"${", E}, {"b", V}},
             uint64_t(2 << 3) << 16},
        Case{"InterpolationResumes", "} c`", uint64_t(2 << 3) << 16, {{"}", E}, {" c`", S}}, 0},
        Case{"PrefixedString", "r\"a\\n\"", 0, {{"r\"a\\n\"", S}}, 0},
        Case{"RegexAfterOperator",
             "x = /a[/]b/gi;",
             0,
             {{"x", V}, {"=", O}, {"/a[/]b/gi", TokenRegexp}, {";", P}},
             0},
        Case{"RegexAtLineStart",
             "/ab/.test(s)",
             0,
             {{"/ab/", TokenRegexp}, {".", P}, {"test", F}, {"(", P}, {"s", V}, {")", P}},
             0},
        Case{
            "DivisionAfterIdentifier", "a / b / c", 0, {{"a", V}, {"/", O}, {"b", V}, {"/", O}, {"c", V}}, 0},
        Case{"DivisionAfterParen",
             "(a) / 2 / 3",
             0,
             {{"(", P}, {"a", V}, {")", P}, {"/", O}, {"2", N}, {"/", O}, {"3", N}},
             0},
        Case{"RegexAfterKeyword", "return /x/", 0, {{"return", K}, {"/x/", TokenRegexp}}, 0},
        Case{"UnclosedSlashIsOperator", "x = /abc", 0, {{"x", V}, {"=", O}, {"/", O}, {"abc", V}}, 0},
        // A literal after one that found no closer: it closes at a "/" before any bracket.
        Case{"RegexAfterUnclosedOne",
             "a(/[b, c(/d/)",
             0,
             {{"a", F},
              {"(", P},
              {"/", O},
              {"[", P},
              {"b", V},
              {",", P},
              {"c", F},
              {"(", P},
              {"/d/", TokenRegexp},
              {")", P}},
             0},
        Case{"ClassAfterUnclosedOneStaysOpen",
             "a(/[b, c(/[d/)",
             0,
             {{"a", F},
              {"(", P},
              {"/", O},
              {"[", P},
              {"b", V},
              {",", P},
              {"c", F},
              {"(", P},
              {"/", O},
              {"[", P},
              {"d", V},
              {"/", O},
              {")", P}},
             0},
        Case{"EscapedBracketAfterUnclosedOne",
             R"(a(/[b\/, c(/\]/))",
             0,
             {{"a", F},
              {"(", P},
              {"/", O},
              {"[", P},
              {"b", V},
              {"\\", TokenPlain},
              {"/", O},
              {",", P},
              {"c", F},
              {"(", P},
              {"/\\]/", TokenRegexp},
              {")", P}},
             0},
        Case{"CallAfterDot",
             "a.b(c.if)",
             0,
             {{"a", V}, {".", P}, {"b", F}, {"(", P}, {"c", V}, {".", P}, {"if", R}, {")", P}},
             0},
        Case{"KeyNotBeforeDoubleColon", "a :: b", 0, {{"a", V}, {"::", O}, {"b", V}}, 0},
        Case{"KeyBeforeBlanksAndColon", "a  : b", 0, {{"a", R}, {":", O}, {"b", V}}, 0},
        Case{"WordKeepsKindBeforeParen", "typeof(x)", 0, {{"typeof", K}, {"(", P}, {"x", V}, {")", P}}, 0},
        Case{"CapitalIsType",
             "Foo int nil",
             0,
             {{"Foo", TokenType}, {"int", TokenType}, {"nil", TokenConstant}},
             0},
        Case{"LeadingDotNumber", "x = .5", 0, {{"x", V}, {"=", O}, {".5", N}}, 0},
        Case{"DotDigitAfterDot", "a..5", 0, {{"a", V}, {"..", P}, {"5", N}}, 0},
        Case{"Numbers",
             "1e+5 0x1p-2 1_000 1.2.3 0x1e+2 7.a",
             0,
             {{"1e+5", N},
              {"0x1p-2", N},
              {"1_000", N},
              {"1.2.3", N},
              {"0x1e", N},
              {"+", O},
              {"2", N},
              {"7", N},
              {".", P},
              {"a", R}},
             0},
        Case{"Directive", "  # include <x>", 0, {{"# include", TokenMeta}, {"<", O}, {"x", V}, {">", O}}, 0},
        Case{"NoDirectiveAfterCode", "a # b", 0, {{"a", V}, {" # ", TokenPlain}, {"b", V}}, 0},
        Case{"Decorator", "@app.route(x)", 0, {{"@app.route", TokenMeta}, {"(", P}, {"x", V}, {")", P}}, 0},
        Case{"OperatorStopsBeforeComment", "=// c", 0, {{"=", O}, {"// c", C}}, 0},
        Case{"OperatorStopsBeforeBlockComment", "+/* c */", 0, {{"+", O}, {"/* c */", C}}, 0},
        Case{"IdentCharsExtend", "$a$b", 0, {{"$a$b", V}}, 0},
        Case{"UnicodeIdentifier", "größe(x)", 0, {{"größe", F}, {"(", P}, {"x", V}, {")", P}}, 0},
        Case{"InvalidBytes", "\xff\xfe", 0, {{"\xff\xfe", TokenPlain}}, 0}),
    testing::caseName);

TEST(Lexer, WithoutNestingFirstCloserEnds) {
  auto cfg = scriptConfig();
  // The shared configuration leaves this same line inside the comment, in state 1. With nesting
  // off the second opener is plain comment text, so the one closer ends the comment and c is code
  // again.
  cfg.nestComments = false;
  lexer l(cfg);
  auto r = run(l, "/* a /* b */ c");
  EXPECT_EQ(visible("/* a /* b */ c", r.toks), (std::vector<Span>{{"/* a /* b */", C}, {"c", V}}));
  EXPECT_EQ(r.state, 0u);
}

TEST(Lexer, VariablesAndDollarStrings) {
  // The dollar sign is not an identifier character here, unlike in the shared configuration, so it
  // is free to start variables both in code and inside the string.
  lexer sh(lexConfig{
      .lineComments = {"#"},
      .strings = {lexString{.open = "\"", .close = "\"", .escape = '\\', .multiline = true, .dollar = true}},
      .capitalTypes = true,
      .assignKeys = true,
      .variables = true,
      .operators = "=|&<>",
  });
  // A positional variable takes a single digit, so $1Ab splits into $1 and the capitalised Ab, a
  // type. The last dollar sign stands before the closing quote and names nothing, so it stays
  // string text and must not swallow the quote. Both y and z are properties because the look-ahead
  // from y walks over .z to the equals sign.
  std::string line = "$1Ab x=\"$HOME ${P}/$\" y.z = 1";
  auto r = run(sh, line);
  EXPECT_TRUE(testing::covers(line, r.toks));
  EXPECT_EQ(visible(line, r.toks), (std::vector<Span>{{"$1", V},
                                                      {"Ab", TokenType},
                                                      {"x", R},
                                                      {"=", O},
                                                      {"\"", S},
                                                      {"$HOME", V},
                                                      {" ", S},
                                                      {"${P}", V},
                                                      {"/$\"", S},
                                                      {"y", R},
                                                      {".", P},
                                                      {"z", R},
                                                      {"=", O},
                                                      {"1", N}}));
}

TEST(Lexer, FoldCaseWords) {
  // The configured words are in lower case because the lookup folds the identifier from the line,
  // not the table. The tokens still span the original spelling.
  lexer sql(lexConfig{.words = words(TokenKeyword, "select from"), .foldCase = true});
  auto r = run(sql, "SELECT x From");
  EXPECT_EQ(visible("SELECT x From", r.toks), (std::vector<Span>{{"SELECT", K}, {"x", V}, {"From", K}}));
}

// Closers are byte strings with their own length: a NUL closer is an ordinary byte.
TEST(Lexer, NulByteCloser) {
  // The length of 1 is needed: built from a C string the closer would be empty, and an empty
  // closer ends the token right after its opener.
  lexer l(lexConfig{.strings = {lexString{.open = "<<", .close = std::string("\0", 1), .multiline = true}}});
  std::string line = std::string("<<ab\0cd", 7);
  auto r = run(l, line);
  ASSERT_TRUE(testing::covers(line, r.toks));
  // A token stores the offset where it ends. The opener takes two bytes, ab two and the NUL one,
  // so the string ends at 5 and cd is code.
  EXPECT_EQ(r.toks.front(), (Token{5, TokenString}));
  EXPECT_EQ(r.state, 0u);
  auto open = run(l, "<<ab");
  // State 32 is string form 0, carried to the next line because the form is multiline.
  EXPECT_EQ(open.state, 32u);  // still open: the end of the text is no closer
}

TEST(Lexer, EmptyCloserIsTheOpenerAlone) {
  // With no closer to look for, the lexer never enters a string mode: x right after the dots is an
  // ordinary identifier. The token takes its kind from the form.
  lexer l(lexConfig{.strings = {lexString{.open = "...", .close = "", .kind = TokenOperator}}});
  auto r = run(l, "...x");
  EXPECT_EQ(visible("...x", r.toks), (std::vector<Span>{{"...", O}, {"x", V}}));
}

TEST(Lexer, InterpolationDepthLimits) {
  // Beyond three nested interpolations the opener is an escape and the rest stays string.
  std::string line = "`${`${`${`${x}`}`}`}`";
  // The openers at offsets 1, 4 and 7 fill the three places of the interpolation stack. The one at
  // 10 finds no room, so x at 12 and the brace at 13 belong to the fourth string, which the
  // backquote at 14 closes. From there braces and backquotes unwind the three real levels in turn,
  // which is why the line ends in state 0.
  auto r = run(script(), line);
  ASSERT_TRUE(testing::covers(line, r.toks));
  EXPECT_EQ(kindAt(r.toks, 12), TokenString);  // the x inside the fourth level
  EXPECT_EQ(r.state, 0u);
  // Braces beyond seven inside one interpolation are not counted.
  std::string braces = "`${" + std::string(9, '{') + std::string(9, '}') + "x";
  // The brace count has three bits, so it stops at seven although nine braces open. Only full
  // coverage and the bound on the state are asserted; how the surplus braces are coloured is left
  // open.
  auto b = run(script(), braces);
  ASSERT_TRUE(testing::covers(braces, b.toks));
  EXPECT_LT(b.state, uint64_t(1) << 40);
}

// Every "/" here may start a literal and none closes; the scans must still agree with the
// rule (and stay linear, which keeps this fast under the sanitizers).
TEST(Lexer, ManyUnclosedRegexCandidates) {
  std::string line;
  // The parenthesis lets the slash start a literal, and the bracket opens a class that no later
  // bracket closes, so no following slash can end it. Scanning to the end of the line from each of
  // the 20,000 slashes would take about 600 million steps.
  for (int i = 0; i < 20000; i++) line += "(/[";
  line += "(/x/";
  auto r = run(script(), line);
  ASSERT_TRUE(testing::covers(line, r.toks));
  EXPECT_EQ(kindAt(r.toks, 1), O);
  EXPECT_EQ(kindAt(r.toks, int64_t(line.size()) - 4), P);
  // The last slash pair has no bracket between its ends, so it is a literal even though the
  // searches before it failed. What is remembered about unclosed classes must not be applied to
  // it.
  EXPECT_EQ(kindAt(r.toks, int64_t(line.size()) - 3), TokenRegexp);
  EXPECT_EQ(r.toks.back(), (Token{int64_t(line.size()), TokenRegexp}));
}

// A line of pieces that matter to the look-aheads below, mixed at random.
std::string randomPieces(std::mt19937& rng, const std::vector<std::string>& pieces, size_t len) {
  // Draws straight from the generator, whose sequence the standard fixes, instead of through a
  // distribution, so a seed gives the same lines on every platform. The result may exceed len by
  // part of a piece, and is empty for a len of 0.
  std::string s;
  while (s.size() < len) s += pieces[rng() % pieces.size()];
  return s;
}

// The closing-slash search as a scan from each "/" on its own: a backslash skips two bytes,
// "[" enters a class, "]" leaves it, a "/" outside a class closes and lower-case flags follow.
size_t regexEndByScan(std::string_view line, size_t pos) {
  bool inClass = false;
  for (size_t i = pos + 1; i < line.size();) {
    char b = line[i];
    if (b == '\\') {
      // A backslash as the last byte moves i past the end, which the loop condition catches, so
      // the literal counts as unclosed.
      i += 2;
      continue;
    }
    if (b == '[' || b == ']') {
      // Classes do not nest: a second opening bracket changes nothing, and one closing bracket
      // leaves the class. In /a[/]b/gi the slash at 3 is inside the class, the one at 6 closes,
      // and the flags carry the result to 9.
      inClass = b == '[';
    } else if (b == '/' && !inClass) {
      size_t e = i + 1;
      while (e < line.size() && line[e] >= 'a' && line[e] <= 'z') e++;
      return e;
    }
    i++;
  }
  return std::string_view::npos;
}

// The remembered search answers as a scan from each "/" would, for any increasing choice of
// slashes, on lines dense in escapes, classes and slashes.
TEST(Lexer, RegexCloserAgreesWithAScanFromEverySlash) {
  std::mt19937 rng(7);
  const std::vector<std::string> pieces = {"/", "\\", "[", "]", "a", "g", " ", "/\\", "\\/", "x/"};
  for (int round = 0; round < 3000; round++) {
    std::string line = randomPieces(rng, pieces, rng() % 40);
    // A fresh closer for each line, since it remembers offsets that mean nothing in another line.
    regexCloser closer;
    for (size_t pos = 0; pos < line.size(); pos++) {
      // About a third of the slashes are skipped, because the lexer does not ask at each one
      // either: those inside a literal or comment are passed over. The loop keeps the positions
      // increasing, as the closer requires.
      if (line[pos] != '/' || rng() % 3 == 0) continue;
      ASSERT_EQ(closer.end(line, pos), regexEndByScan(line, pos)) << testing::quoted(line) << " at " << pos;
    }
  }
}

TEST(Lexer, AssignAheadsAgreeWithAWalkFromEveryPosition) {
  std::mt19937 rng(11);
  // The pieces include quoted and ${} path parts, whole and broken, dots inside quotes, and a
  // two-byte letter, so that walks start and stop in awkward places, even in the middle of a
  // character.
  const std::vector<std::string> pieces = {".", "a",  "b-c", ".\"", "\"", "\\",  "${",    "}",
                                           "=", "==", " ",   "\t",  "é",  "x.y", ".${k}", ".\"q.r\""};
  for (int round = 0; round < 3000; round++) {
    std::string line = randomPieces(rng, pieces, rng() % 40);
    assignAheads memo;
    std::bitset<256> dash;
    // The two functions take the extra identifier bytes in different forms, a bit set and a
    // string. Both must list just the dash, or the answers would differ for that reason alone.
    dash.set('-');
    for (size_t pos = 0; pos < line.size(); pos++) {
      if (rng() % 2 == 0) continue;
      ASSERT_EQ(memo.ask(line, pos, dash), assignAhead(line, pos, "-"))
          << testing::quoted(line) << " at " << pos;
    }
  }
}

// A line of 10,000 bytes made of one construct repeated: dotted paths, where every name
// looks ahead along the rest of the path, and "/\", where every slash may start a literal
// that no slash closes.
TEST(Lexer, RepeatedLookAheadsOnOneLongLine) {
  lexer hclLike(lexConfig{.identChars = "-", .assignKeys = true, .operators = "=+-"});
  std::string path;
  while (path.size() < 10000) path += "a.";
  path += "a = 1";
  auto p = run(hclLike, path);
  ASSERT_TRUE(testing::covers(path, p.toks));
  // The path is 5,000 times "a." and then the assignment, so the first name is a property only if
  // its look-ahead reaches an equals sign 10,000 bytes away. The name at size minus 5 is the last
  // one, directly before it.
  EXPECT_EQ(kindAt(p.toks, 0), R);
  EXPECT_EQ(kindAt(p.toks, int64_t(path.size()) - 5), R);
  // Cutting four bytes removes the blank, the equals sign, the blank and the digit, leaving the
  // path to end in a plus sign. The first name then falls back to a variable, while later ones
  // stay properties because of the dot before them.
  std::string path2 = path.substr(0, path.size() - 4) + "+ 1";
  auto q = run(hclLike, path2);
  EXPECT_EQ(kindAt(q.toks, 0), V);
  EXPECT_EQ(kindAt(q.toks, 2), TokenProperty);  // after a dot

  std::string slashes;
  while (slashes.size() < 10000) slashes += "/\\";
  auto r = run(script(), slashes);
  ASSERT_TRUE(testing::covers(slashes, r.toks));
  // From any of these slashes the scan meets a backslash first and skips the next slash with it,
  // and so on to the end, so none closes and each is an operator.
  EXPECT_EQ(kindAt(r.toks, 0), O);
  EXPECT_EQ(kindAt(r.toks, int64_t(slashes.size()) - 2), O);
  // The last backslash escapes the byte after it; the slash after that closes the literal.
  auto closed = run(script(), slashes + "x/");
  EXPECT_EQ(closed.toks.front(), (Token{int64_t(slashes.size()) + 2, TokenRegexp}));
}

TEST(Lexer, StateStaysBelow40Bits) {
  std::string deep(300, ' ');
  // Gives 150 openers in a row. Each must be consumed whole: the star of one and the slash of the
  // next would otherwise read as a closer. The first enters the comment and the other 149 raise
  // the depth, which still fits its eight bits.
  for (size_t i = 0; i < deep.size(); i += 2) deep.replace(i, 2, "/*");
  auto r = run(script(), deep);
  EXPECT_EQ(r.state, 1u | ((149u % 256) << 8));
}

TEST(Lexer, ForeignStatesRestartInCode) {
  // Mode 200 would be string form 168 and mode 7 comment pair 6, neither of which is configured.
  // The third value names interpolation form 30, also absent, and the last sets bits above the 40
  // in use as well. Such states must still give full coverage and a result within the limit.
  for (uint64_t st : {uint64_t(200), uint64_t(7), uint64_t(0xFF) << 16, ~uint64_t(0)}) {
    auto r = run(script(), "a \"b", st);
    EXPECT_TRUE(testing::covers("a \"b", r.toks)) << st;
    EXPECT_LT(r.state, uint64_t(1) << 40);
  }
}

TEST(Lexer, Words) {
  wordMap m = words(TokenKeyword, "if  else\tfor", TokenType, "int if", TokenConstant);
  // Four words, as "if" is given twice and the final kind has no words after it. The size is
  // checked before the lookups, because operator[] would insert a word that is missing.
  EXPECT_EQ(m.size(), 4u);
  EXPECT_EQ(m["if"], TokenType);  // a later entry wins
  EXPECT_EQ(m["else"], TokenKeyword);
  EXPECT_EQ(words("plain").at("plain"), TokenPlain);
}

TEST(Lexer, CharacterTests) {
  EXPECT_TRUE(identStart("a", ""));
  EXPECT_TRUE(identStart("_", ""));
  EXPECT_FALSE(identStart("1", ""));
  // Listing the dash or the dot as an extra character lets it continue an identifier, not start
  // one; the dash is accepted by identPart below.
  EXPECT_FALSE(identStart("-", "-"));
  EXPECT_FALSE(identStart(".", "."));
  EXPECT_TRUE(identStart("$", "$"));
  EXPECT_TRUE(identStart("é", ""));
  EXPECT_FALSE(identStart("\xff", ""));
  EXPECT_TRUE(identPart("-", "-"));
  EXPECT_TRUE(identPart("9", ""));
  EXPECT_TRUE(identPart("\u0301", ""));  // a non-spacing mark
  EXPECT_TRUE(identPart("٣", ""));       // an Arabic-Indic digit
  EXPECT_EQ(firstRune(""), U'\uFFFD');
  // This byte announces a three-byte character that the text does not contain, so it decodes as
  // invalid.
  EXPECT_EQ(firstRune("\xe4"), U'\uFFFD');
  EXPECT_EQ(firstRune("ab"), U'a');
  EXPECT_TRUE(isIdentByte('_'));
  EXPECT_FALSE(isIdentByte('-'));
}

TEST(Lexer, DollarEnd) {
  EXPECT_EQ(dollarEnd("${abc}x", 0), 6u);
  // Without a closing brace the variable runs to the end of the text.
  EXPECT_EQ(dollarEnd("${abc", 0), 5u);
  EXPECT_EQ(dollarEnd("$1a", 0), 2u);
  EXPECT_EQ(dollarEnd("$@", 0), 2u);
  EXPECT_EQ(dollarEnd("$ab_c-d", 0), 5u);
  EXPECT_EQ(dollarEnd("$", 0), 1u);
  // The explicit length keeps the NUL in the text. As a C string it would be cut off, and this
  // would only repeat the check above.
  EXPECT_EQ(dollarEnd(std::string("$\0", 2), 0), 1u);
}

TEST(Lexer, AssignAhead) {
  EXPECT_TRUE(assignAhead("= 1", 0, ""));
  EXPECT_FALSE(assignAhead("== 1", 0, ""));
  // An equals sign at the very end counts as an assignment, as no second one follows it.
  EXPECT_TRUE(assignAhead("=", 0, ""));
  EXPECT_TRUE(assignAhead(".b.c = 1", 0, ""));
  EXPECT_TRUE(assignAhead(".\"x.y\" = 1", 0, ""));
  EXPECT_TRUE(assignAhead(".${k} = 1", 0, ""));
  EXPECT_FALSE(assignAhead(".b + 1", 0, ""));
}

TEST(Lexer, StartsCommentAndPrefixes) {
  EXPECT_TRUE(script().startsComment("a//", 1));
  EXPECT_TRUE(script().startsComment("/*", 0));
  // A lone slash matches the first byte of both openers, but neither fits in the text that
  // remains.
  EXPECT_FALSE(script().startsComment("/", 0));
  EXPECT_TRUE(script().prefixes());
  EXPECT_FALSE(lexer(lexConfig{}).prefixes());
}

}  // namespace
}  // namespace kestrava::syntax
