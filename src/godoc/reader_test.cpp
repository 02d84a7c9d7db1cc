/*
 * Tests the Go declaration reader by turning its results into short strings that can be compared
 * with a table. readDecls parses a source, lines renders each declaration through line and
 * typeText, and a parse error becomes a string too, so good and bad sources share one table.
 * Separate tests cover the package clause, whose name the rendering leaves out, and commentText,
 * which is fed raw comments directly.
 */
#include "godoc/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrava::godoc {
namespace {

std::string typeText(const typeName& t) { return t.name.empty() ? "?" : (t.imported ? "^" : "") + t.name; }

// One line per declaration: "const A T =, B" or "func New -> T" or "type A(own doc)", with
// " // " and the doc comment's text after it when there is one.
std::string line(const decl& d) {
  // Indexed by the value of declKind, so the words must stay in the order of its enumerators.
  static const char* kinds[] = {"const", "var", "type", "func"};
  std::string s = kinds[int(d.kind)];
  std::string sep = " ";
  for (const valueSpec& v : d.values) {
    s += sep;
    for (size_t i = 0; i < v.names.size(); i++) s += (i ? "," : "") + v.names[i];
    // An absent type prints nothing, but a stated type without a base name prints "?": "var x, Y
    // []T" gives "var x,Y ?", while "B" alone in a constant group gives just "B".
    if (v.type) s += " " + typeText(*v.type);
    if (v.hasValues) s += " =";
    sep = "; ";
  }
  for (const typeSpec& t : d.types) {
    s += sep + t.name;
    // The text keeps its final line feed, which is why expected strings close the parenthesis
    // after "\n", as in "A(A doc\n)".
    if (t.doc) s += "(" + *t.doc + ")";
    sep = "; ";
  }
  if (d.kind == declKind::Func) {
    s += " " + d.name;
    if (d.method) s += " method";
    for (size_t i = 0; i < d.typeParams.size(); i++) s += (i ? "," : "[") + d.typeParams[i];
    if (!d.typeParams.empty()) s += "]";
    for (size_t i = 0; i < d.results.size(); i++) s += (i ? ", " : " -> ") + typeText(d.results[i]);
  }
  // Tests for presence, not for content: a function whose only comment is a directive has an empty
  // doc and ends in " // ", while one without a comment gets no suffix.
  if (d.doc) s += " // " + *d.doc;
  return s;
}

std::vector<std::string> lines(std::string_view src) {
  auto f = readDecls(src);
  // A failed read yields this single entry, with no declarations beside it.
  if (!f) return {"error " + f.error().text()};
  std::vector<std::string> out;
  for (const decl& d : f->decls) out.push_back(line(d));
  return out;
}

struct ReaderCase {
  const char* name;
  std::string src;  // after "package p\n"
  std::vector<std::string> want;
};

TEST(ReaderTest, Declarations) {
  // Comments on the specs of a constant group do not show up in the expected strings, since only
  // type specs store their own doc. In the row about line ends, "// of c" shares the line of the
  // previous token and forms a group of its own, so "// B2 doc" alone becomes the doc of B2.
  const ReaderCase cases[] = {
      {"line and general comments as docs",
       "// A is one.\n// Really.\nconst A = 1\n/*\n  B is\n  two. */\nvar B int\n",
       {"const A = // A is one.\nReally.\n", "var B int //   B is\n  two.\n"}},
      {"a blank line ends the doc comment",
       "// not a doc\n\nfunc F() {}\n// doc\n\n// F2 doc\nfunc F2() {}\n",
       {"func F", "func F2 // F2 doc\n"}},
      {"a comment on the previous line's end is no doc",
       "var a = 1 // of a\nvar B = 2\nvar c = 3 // of c\n// B2 doc\nvar B2 = 4\n",
       {"var a =", "var B =", "var c =", "var B2 = // B2 doc\n"}},
      {"a raw string holding */ and quotes",
       "var X = `*/ \" '` + \"a\\\"b\"\n// Y doc\nvar Y = 1\n",
       {"var X =", "var Y = // Y doc\n"}},
      {"runes holding quotes",
       "var R = '\\''\nvar Q = '\"' // \"\n// Z doc\nfunc Z() { _ = '}' }\n",
       {"var R =", "var Q =", "func Z // Z doc\n"}},
      {"automatic semicolons after identifiers, literals and closing brackets",
       "var a = b\nvar c = 1.5i\nvar d = f(1)\nvar e = []int{1,\n2}\nvar g = m[0]\nfunc H() {\n\tif x {\n\t}\n}\nvar I = \"s\"\n",
       {"var a =", "var c =", "var d =", "var e =", "var g =", "func H", "var I ="}},
      {"grouped and single specs",
       "// Group doc\nconst (\n\t// A's own\n\tA T = iota\n\tB\n\tc, D = 1, 2\n\tE pkg.Kind = 3\n)\nvar x, Y []T\n",
       {"const A T =; B; c,D =; E ^Kind = // Group doc\n", "var x,Y ?"}},
      {"type groups keep each entry's own doc",
       "// Group doc\ntype (\n\t// A doc\n\tA int\n\tB[T any] struct{ x T }\n\tC = map[string]int\n)\ntype D interface{ M() }\n",
       {"type A(A doc\n); B; C // Group doc\n", "type D"}},
      {"methods, also with type parameters on the receiver",
       "func (l *List[T]) Len() int { return 0 }\nfunc (Map[K, V]) Keys() []K { return nil }\n// F doc\nfunc F() {}\n",
       {"func Len method -> int", "func Keys method -> K", "func F // F doc\n"}},
      {"the types named by results",
       "func New() *T { return nil }\n"
       "func Two() (x, y T, err error)\n"
       "func List() ([]*T, error)\n"
       "func Ext() pkg.T\n"
       "func Gen[S ~[]E, E any](s S) S { return s }\n"
       "func M() map[string]T {}\n"
       "func I() interface{ M() } { return nil }\n"
       "func Inst() (T[int], error) { return }\n"
       "func Fn() func() (A, B) { return nil }\n"
       "func Arr() (a [2]T, b []U)\n"
       "func Paren() (*(T))\n",
       {"func New -> T", "func Two -> T, error", "func List -> T, error", "func Ext -> ^T",
        "func Gen[S,E] -> S", "func M -> ?", "func I -> ?", "func Inst -> T, error", "func Fn -> ?",
        "func Arr -> T, U", "func Paren -> T"}},
      {"imports are passed over, directives leave the doc",
       "import (\n\t\"fmt\"\n\tx \"os\"\n)\nimport \"io\"\n//go:noinline\n// F doc\nfunc F() {}\n//go:generate x\nfunc G() {}\n",
       {"func F // F doc\n", "func G // "}},
      {"not Go", "func (", {"error 2:6: unclosed '('"}},
      {"a misplaced token", "x := 1\n", {"error 2:1: expected declaration, found IDENT x"}},
      {"an unterminated string", "var s = \"abc\n", {"error 2:9: string literal not terminated"}},
  };
  for (const ReaderCase& c : cases) EXPECT_EQ(lines("package p\n" + c.src), c.want) << c.name;
}

TEST(ReaderTest, PackageClause) {
  // The source starts with a UTF-8 byte order mark, which must not get in the way of the package
  // keyword.
  auto f = readDecls("\xEF\xBB\xBF// Package doc.\npackage zeta // x\n");
  // Stops the test on failure, because the next lines dereference f.
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->pkg, "zeta");
  EXPECT_TRUE(f->decls.empty());
  EXPECT_EQ(readDecls("var x = 1\n").error().text(), "1:1: expected 'package', found 'var'");
}

TEST(ReaderTest, CommentText) {
  struct Case {
    std::vector<std::string_view> comments;
    std::string want;
  };
  const Case cases[] = {
      {{"// a"}, "a\n"},
      {{"//a  "}, "a\n"},
      {{"//  two"}, " two\n"},
      {{"// a", "//", "//", "// b", "//"}, "a\n\nb\n"},
      {{"//", "// a"}, "a\n"},
      {{"//go:generate x", "//line f.go:1", "//export F", "// kept"}, "kept\n"},
      {{"//TODO: x", "//a:"}, "TODO: x\na:\n"},
      {{"/*\n  x\r\n\n\n  y */"}, "  x\n\n  y\n"},
      {{"/**/"}, ""},
      {{}, ""},
  };
  // The rows have no name, so the expected text labels a failure.
  for (const Case& c : cases) EXPECT_EQ(commentText(c.comments), c.want) << c.want;
}

}  // namespace
}  // namespace kestrava::godoc
