/*
 * Exercises automatic indentation through the editing commands and through the rule functions
 * themselves. Most tests are tables in which a marked text is loaded into a fresh editor, one
 * command or typed text is applied, and the marked result is compared. In the marked texts ^ is a
 * caret and [ ] encloses a selection, and the file name picks the language. Two tests check how
 * undo groups the steps.
 */
#include "editor/core/indent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/core/testing/marked_editor.h"
#include "editor/core/typing.h"
#include "editor/document/testing/test_util.h"
#include "editor/syntax/language.h"

namespace kestrava::editor {
namespace {

using testing::annotate;

// Auto-closing on, as the editor has it by default.
struct Fx : testing::markedEditor {
  // The comma expression switches auto-closing on in the by-value copy of the options before that
  // copy goes to the base class.
  explicit Fx(std::string_view marked, std::string_view file = "", options o = {})
      : markedEditor(marked, file, (o.autoClose = true, o)) {}
};

struct Case {
  const char* name;
  const char* file;
  const char* before;
  const char* want;
};

TEST(Newline, Cases) {
  // The cases vary what precedes the caret. After "{ // c" the comment is ignored and the new line
  // goes deeper, but with a quote earlier in the line the comment is kept and it does not. With no
  // file name there is no language, so even a brace only carries the indentation over.
  const Case cases[] = {
      {"after a brace: one unit deeper", "x.go", "func f() {^", "func f() {\n\t^"},
      {"between braces: the closer on a line of its own", "x.go", "\tif x {^}", "\tif x {\n\t\t^\n\t}"},
      {"a blank indented line empties", "x.go", "\t\t^", "\n\t\t^"},
      {"in the middle of the indentation", "x.go", "\t^\tx", "\t\n\t^\tx"},
      {"in a line comment", "x.go", "\t// note^", "\t// note\n\t// ^"},
      {"a trailing comment after a brace", "x.go", "if x { // c^", "if x { // c\n\t^"},
      {"a quote before the comment", "x.go", "if s == \"a\" { // c^", "if s == \"a\" { // c\n^"},
      {"a pattern that opens a block", "x.py", "    if x:^", "    if x:\n        ^"},
      {"a pattern that does not", "x.py", "    x = 1^", "    x = 1\n    ^"},
      {"plain text keeps the indentation", "", "  abc^", "  abc\n  ^"},
      {"plain text has no blocks", "", "{^}", "{\n^}"},
      {"a selection is replaced", "", "  a[bc]d", "  a\n  ^d"},
      {"two carets on one blank line", "", "  ^  ^", "  \n  ^\n    ^"},
  };
  for (const Case& c : cases) {
    Fx f(c.before, c.file);
    EXPECT_TRUE(newline(f.e)) << c.name;
    EXPECT_EQ(f.shown(), c.want) << c.name;
  }
}

TEST(Newline, OneUndoStepEach) {
  // Each line break is its own step, so undoing once after two of them leaves the first.
  Fx f("x^", "x.go");
  newline(f.e);
  newline(f.e);
  ASSERT_TRUE(undo(f.e, false));
  EXPECT_EQ(f.shown(), "x\n^");
}

TEST(NewlineAround, Cases) {
  struct AroundCase {
    const char* name;
    const char* file;
    bool above;
    const char* before;
    const char* want;
  };
  // The new line goes next to the covered lines wherever the caret stands in them. A selection
  // that ends at the very start of "c" does not cover that line, so the new one is placed before
  // it.
  const AroundCase cases[] = {
      {"below a line ending with a parenthesis", "x.go", false, "\tf(^", "\tf(\n\t\t^"},
      {"below an ordinary line", "x.go", false, "\tx^ := 1\ny", "\tx := 1\n\t^\ny"},
      {"above copies the first line's indentation", "x.go", true, "a\n  [b\n  c]", "a\n  ^\n  b\n  c"},
      {"below the last covered line", "", false, "[a\nb\n]c", "a\nb\n^\nc"},
  };
  for (const AroundCase& c : cases) {
    Fx f(c.before, c.file);
    EXPECT_TRUE(newlineAround(f.e, c.above)) << c.name;
    EXPECT_EQ(f.shown(), c.want) << c.name;
  }
}

TEST(OutdentOnce, Table) {
  struct OutCase {
    const char* in;
    const char* want;
  };
  // With a tab size of 4, five spaces after a tab lose just one, since (5 - 1) % 4 + 1 = 1. Only
  // the trailing run of spaces counts; a trailing tab goes whole, leaving any spaces before it.
  for (OutCase c : {OutCase{"      ", "    "}, OutCase{"    ", ""}, OutCase{"\t\t", "\t"}, OutCase{"", ""},
                    OutCase{"\t  ", "\t"}, OutCase{"\t     ", "\t    "}, OutCase{"  \t", "  "}}) {
    // PrintToString shows tabs as escapes, so a failing case can be told apart from the others.
    EXPECT_EQ(outdentOnce(c.in, 4), c.want) << ::testing::PrintToString(std::string(c.in));
  }
  // The widths run 4, 5, 6, 8 and counting stops at x, so the last tab adds nothing.
  EXPECT_EQ(indentWidth("\t  \tx\t", 4), 8);
  EXPECT_EQ(indentWidth("  \t", 4), 4);
}

TEST(OutdentTyped, Cases) {
  struct TypedCase {
    const char* name;
    const char* file;
    const char* before;
    const char* typed;
    const char* want;
  };
  // The Ruby cases cover both ways to find the level: "if a" opens a block and "end" takes its
  // indentation, while "  x" is an ordinary line and "end" goes one level out from it. The third
  // case types a space after a complete "end", which must not shift the line again.
  const TypedCase cases[] = {
      {"a keyword after a line that opens a block", "x.rb", "if a\n    en^", "d", "if a\nend^"},
      {"a keyword after an ordinary line", "x.rb", "def f\n  x\n  en^", "d", "def f\n  x\nend^"},
      {"a line that matched before the letter", "x.rb", "def f\n  x\n  end^", " ", "def f\n  x\n  end ^"},
      {"no pattern: a closer after text changes nothing", "x.go", "{\n\t\tx^", "}", "{\n\t\tx}^"},
      {"no language", "", "if a\n    en^", "d", "if a\n    end^"},
  };
  for (const TypedCase& c : cases) {
    Fx f(c.before, c.file);
    insert(f.e, c.typed);
    EXPECT_EQ(f.shown(), c.want) << c.name;
  }
}

// The letter and the outdent it causes are one step: a single undo takes back both and restores
// the four spaces.
TEST(OutdentTyped, MergesIntoTheTypingStep) {
  Fx f("if a\n    en^", "x.rb");
  insert(f.e, "d");
  ASSERT_TRUE(undo(f.e, false));
  EXPECT_EQ(f.shown(), "if a\n    en^");
}

TEST(Rules, IncreasesAndCloses) {
  // The Go editor checks the bracket rules with blanks around the caret; the plain one shows that
  // without a language a brace opens nothing.
  Fx go("", "x.go");
  EXPECT_TRUE(increasesIndent(go.e, "f(\t "));
  EXPECT_FALSE(increasesIndent(go.e, "f(a, "));
  EXPECT_FALSE(increasesIndent(go.e, "x < "));  // angle brackets are not blocks
  EXPECT_TRUE(closesBefore(go.e, "f( ", "  )"));
  EXPECT_FALSE(closesBefore(go.e, "f(", "]"));
  EXPECT_EQ(indentUnit(go.e), "\t");
  Fx plain("");
  EXPECT_FALSE(increasesIndent(plain.e, "{"));
  EXPECT_EQ(indentUnit(plain.e), "    ");
}

}  // namespace
}  // namespace kestrava::editor
