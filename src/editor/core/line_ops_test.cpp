/*
 * Checks the line operations in three ways: small texts with carets and selections drawn into
 * them, large texts compared with command-line tools or simple models on split strings, and random
 * sequences of operations on mixed line breaks. Commands go through the Fx editor's run, so the
 * command path is tested along with the edits. Tests that load a text without marks fill the
 * buffer, sync the editor and set the selections, in that order, before they run a command. The
 * random generators have fixed seeds, so a failure comes back on the next run.
 */
#include "editor/core/line_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/utf8.h"
#include "editor/core/run.h"
#include "editor/core/testing/marked_editor.h"
#include "editor/core/typing.h"
#include "editor/document/testing/test_util.h"
#include "editor/syntax/language.h"
#include "base/test_paths.h"

namespace kestrava::editor {
namespace {

using testing::annotate;
using testing::written;

using Fx = testing::markedEditor;

// One row of a table. In before and want, ^ is a caret and [ ] a selection, so a row states where
// the carets end as well as the text. An empty file gives no comment syntax, while x.go brings
// line and block comments and hard tabs.
struct Case {
  const char* name;
  const char* file;
  Command c;
  const char* before;
  const char* want;  // null: refused, nothing changes
};

// Runs every row in a fresh editor, so no undo history or selection carries over from one row to
// the next. Failures are reported by name and do not stop the rows after them.
void runCases(std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    Fx f(c.before, c.file);
    bool ok = f.run(c.c);
    if (!c.want) {
      EXPECT_FALSE(ok) << c.name;
      // A refused command must leave the carets and selections in place too, not only the text.
      EXPECT_EQ(f.shown(), c.before) << c.name;
      continue;
    }
    EXPECT_TRUE(ok) << c.name;
    EXPECT_EQ(f.shown(), c.want) << c.name;
    // A command that failed was already reported above and may have left nothing to undo.
    if (ok) {
      EXPECT_TRUE(f.run(Command::Undo)) << c.name;
      // After undo only the text is compared with the unmarked start text; where the carets land
      // is not checked.
      EXPECT_EQ(f.e.view.text.String(), annotate(c.before).text) << c.name;
    }
  }
}

TEST(SelLines, SpansOfSelections) {
  Fx f("a\nb\nc[c\nd\n]e\nf^\ng\nh^");
  EXPECT_EQ(selLines(f.e), (std::vector<lineSpan>{{2, 3}, {5, 5}, {7, 7}}));
  Fx g("a^\nb^\nc");
  EXPECT_EQ(selLines(g.e), (std::vector<lineSpan>{{0, 1}}));
}

TEST(LineOps, DeleteMoveDuplicate) {
  using C = Command;
  // Deleting the last line takes the break before it, as none follows. A kept column is cut to the
  // length of the line that moves up: column 2 of xyz becomes the end of q. Carets that land on
  // one spot become a single caret. Moves that would leave the document are refused, and
  // duplicating up or down gives the same text but a different caret line.
  runCases({
      {"delete the last line", "", C::DeleteLine, "a\nb\nc^", "a\nb^"},
      {"delete two lines at once", "", C::DeleteLine, "a^\nb^\nc", "c^"},
      {"the caret keeps its column", "", C::DeleteLine, "abc\nxy^z\nq", "abc\nq^"},
      {"delete every line", "", C::DeleteLine, "[a\nb]", "^"},
      {"a selection ending at column 0", "", C::DeleteLine, "a\nb\nc[cc\nd\n]e\nf", "a\nb\n^e\nf"},
      {"move up at the top", "", C::MoveLinesUp, "a^\nb", nullptr},
      {"move down at the bottom", "", C::MoveLinesDown, "a\nb^", nullptr},
      {"move down", "", C::MoveLinesDown, "a^\nb\nc", "b\na^\nc"},
      {"move two lines up", "", C::MoveLinesUp, "a\nb[b\nc]c", "b[b\nc]c\na"},
      {"duplicate down", "", C::DuplicateLinesDown, "l0\nl1\nl2\nl^3", "l0\nl1\nl2\nl3\nl^3"},
      {"duplicate up", "", C::DuplicateLinesUp, "l0\nl1\nl2\nl^3\nx", "l0\nl1\nl2\nl^3\nl3\nx"},
  });
}

TEST(LineOps, JoinAndTranspose) {
  using C = Command;
  // A join drops the blanks around the break and puts in one space, except after an opening
  // parenthesis; the caret goes behind that space. Transpose swaps the clusters on both sides of
  // the caret, or the last two at a line's end, and does not reach across a break. In the last row
  // e and its combining accent are three bytes that must move as one.
  runCases({
      {"a parenthesis joins tight", "", C::JoinLines, "foo(^\n  bar)", "foo(^bar)"},
      {"trailing blanks go", "", C::JoinLines, "a^  \nb", "a ^b"},
      {"comment markers merge", "x.go", C::JoinLines, "// one^\n// two", "// one ^two"},
      {"a blank line and text", "", C::JoinLines, "^\nx", " ^x"},
      {"on the last line", "", C::JoinLines, "a\nb^", nullptr},
      {"three lines", "", C::JoinLines, "[a\nb\nc]\nd", "[a b c]\nd"},
      {"transpose in the middle", "", C::Transpose, "a^b", "ba^"},
      {"transpose at the end", "", C::Transpose, "abc^", "acb^"},
      {"transpose at a line start", "", C::Transpose, "a\n^b", nullptr},
      {"transpose clusters", "", C::Transpose, "e\xcc\x81^x", "xe\xcc\x81^"},
  });
}

TEST(LineOps, IndentAndTab) {
  using C = Command;
  // Spaces are counted to the next or previous stop, here every 4 columns: Tab at column 1 adds
  // three, and outdenting six leaves four. A tab at the line's start is one whole level, so the
  // two spaces behind it stay. A blank line is skipped among others but indented when it is the
  // only line.
  runCases({
      {"indent covered lines", "", C::Indent, "[a\n\nb]", "[    a\n\n    b]"},
      {"indent a blank single line", "", C::Indent, "^", "    ^"},
      {"outdent six spaces", "", C::Outdent, "      ^x", "    ^x"},
      {"outdent a tab only", "", C::Outdent, "\t  x^", "  x^"},
      {"outdent nothing", "", C::Outdent, "x^", nullptr},
      {"tab at column 1", "", C::Tab, "a^", "a   ^"},
      {"tab after a tab", "", C::Tab, "\t^", "\t    ^"},
      {"tab with a selection indents", "", C::Tab, "[ab]", "[    ab]"},
      {"tab with hard tabs", "x.go", C::Tab, "a^", "a\t^"},
  });
}

TEST(LineOps, Comments) {
  using C = Command;
  // Markers go at the smallest indent of the covered lines, here column 2, so b keeps its two
  // extra spaces behind the marker and uncommenting restores them. Lines are uncommented only if
  // all of them are comments. A block comment gives up its inner spaces only when both are there.
  // Carets sharing a line get one comment around its text, with the indent left outside, while a
  // selection on that line gets its own.
  runCases({
      {"comment at the common column", "x.go", C::ToggleComment, "[  a\n    b]", "[  // a\n  //   b]"},
      {"uncomment", "x.go", C::ToggleComment, "[  // a\n  //   b]", "[  a\n    b]"},
      {"a mixed span comments all", "x.go", C::ToggleComment, "[// a\nb]", "// [// a\n// b]"},
      {"a blank single line", "x.go", C::ToggleComment, "  ^", "  // ^"},
      {"two blank lines", "x.go", C::ToggleComment, "[\n  ]", nullptr},
      {"no language", "", C::ToggleComment, "a^", nullptr},
      {"block comment around a selection", "x.go", C::ToggleBlockComment, "[x]", "/* [x] */"},
      {"block uncomment", "x.go", C::ToggleBlockComment, "[/* x */]", "[x]"},
      {"block uncomment without spaces", "x.go", C::ToggleBlockComment, "[/*x*/]", "[x]"},
      {"one space stays", "x.go", C::ToggleBlockComment, "[/* x*/]", "[ x]"},
      {"two carets on one line", "x.go", C::ToggleBlockComment, "  a^b^", "  /* a^b */^"},
      {"two carets around a selection on one line", "x.go", C::ToggleBlockComment, "  ^a[b]c^",
       "  /* ^a/* [b] */c */^"},
  });
}

TEST(LineOps, Rearranging) {
  using C = Command;
  // The caret keeps its byte offset, not its line: in the first row it is at 3 before and after,
  // though the lines moved. The text's final break leaves an empty last line, which sorts to the
  // top. In the row with a three-byte character, offset 3 falls inside it after the sort, so the
  // caret steps back to 2, where the character starts.
  runCases({
      {"a caret sorts the whole document", "", C::SortLines, "c\na^\nb\n", "\na\n^b\nc"},
      {"unique keeps first occurrences", "", C::UniqueLines, "[b\na\nb\na\nc]", "[b\na\nc]"},
      {"case-insensitive sort is stable", "", C::SortLinesCaseInsensitive, "[b\nB\na]", "[a\nb\nB]"},
      {"reverse", "", C::ReverseLines, "x\n[1\n2\n3\n]y", "x\n[3\n2\n1\n]y"},
      {"a caret inside a character goes to its start", "", C::SortLines, "中^\na", "a\n^中"},
      {"a caret between bytes that are no UTF-8 stays", "", C::SortLines, "\x80\x80^\x80\na",
       "a\n^\x80\x80\x80"},
  });
}

TEST(LineOps, CaseConversion) {
  struct CaseCase {
    std::string_view in;
    Command c;
    std::string_view want;
  };
  using C = Command;
  // A run of capitals is one word up to the capital that starts the next, so XMLFile splits before
  // F; a digit before a capital does not split. Title case starts a new word after a hyphen but
  // not after an underscore. Mapping is one character to one, so ß has no upper case here. The
  // literals with \xff are split because a b or B right behind it would be read as another hex
  // digit.
  for (CaseCase c :
       {CaseCase{"parseJSONValue", C::SnakeCase, "parse_json_value"},
        CaseCase{"Hello World", C::KebabCase, "hello-world"},
        CaseCase{"foo_bar baz", C::CamelCase, "fooBarBaz"}, CaseCase{"foo-bar", C::PascalCase, "FooBar"},
        CaseCase{"foo2Bar", C::SnakeCase, "foo2bar"}, CaseCase{"XMLFile", C::KebabCase, "xml-file"},
        CaseCase{"__", C::SnakeCase, ""},
        CaseCase{"hello WORLD-foo_bar", C::TitleCase, "Hello World-Foo_bar"},
        CaseCase{"straße ǆ", C::Uppercase, "STRAßE Ǆ"}, CaseCase{"ǆx", C::TitleCase, "ǅx"},
        CaseCase{"ÀB", C::Lowercase, "àb"},
        // Bytes that are not UTF-8 stay as they were.
        CaseCase{"a\xff"
                 "b\xc3",
                 C::Uppercase,
                 "A\xff"
                 "B\xc3"},
        CaseCase{"x\x80y", C::TitleCase, "X\x80Y"},
        CaseCase{"foo\xff"
                 "Bar",
                 C::SnakeCase,
                 "foo\xff"
                 "bar"}}) {
    EXPECT_EQ(convertCase(c.in, c.c), c.want) << c.in;
  }
  runCases({{"a caret takes its word", "", C::Uppercase, "say hel^lo", "say [HELLO]"}});
}

// ---- peers on real source lines ----

// 100,000 real source lines: the Go toolchain's, or this program's own without one. Lines
// that are not UTF-8, or hold characters whose full and simple lower case differ (Python
// lowers fully, and the final sigma by context), are left out.
std::string sourceLines() {
  std::string root = "/usr/lib/go-1.19/src";
  if (!std::filesystem::is_directory(root)) root = std::string(KESTRAVA_SOURCE_DIR) + "/src";
  std::vector<std::filesystem::path> files;
  for (const auto& f : std::filesystem::recursive_directory_iterator(root)) {
    std::string ext = f.path().extension().string();
    if (f.is_regular_file() && (ext == ".go" || ext == ".cpp" || ext == ".h")) files.push_back(f.path());
  }
  // Directory order is unspecified; sorting makes the text the same on each run over the same
  // tree.
  std::sort(files.begin(), files.end());
  std::string out;
  int lines = 0;
  // The index wraps, so a small tree is read again until there are enough lines. The repeats also
  // give the unique test duplicates to drop.
  for (size_t i = 0; lines < 100000 && !files.empty(); i = (i + 1) % files.size()) {
    std::ifstream in(files[i], std::ios::binary);
    std::string line;
    while (lines < 100000 && std::getline(in, line)) {
      // A lone CR is a line break to the editor but an ordinary character to the peer tools, so
      // such lines would be split differently.
      if (line.find('\r') != std::string::npos || !utf8::Valid(line)) continue;
      if (line.find("\xc4\xb0") != std::string::npos || line.find("\xce\xa3") != std::string::npos) continue;
      out += line + "\n";
      ++lines;
    }
  }
  return out;
}

// The first line where two texts differ, for a readable failure.
std::string firstDifference(const std::string& got, const std::string& want) {
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  size_t from = got.rfind('\n', at) == std::string::npos ? 0 : got.rfind('\n', at) + 1;
  return "got " + Quote(got.substr(from, 80)) + " want " + Quote(want.substr(from, 80));
}

// Gives what a shell command prints when the input's file path is added as its last argument. The
// inner scope closes the file, and so flushes it, before the command reads it. An empty result
// stands for failure, which the caller checks.
std::string runPeer(const std::string& command, const std::string& input) {
  std::string path = ::testing::TempDir() + "/line_ops_peer.txt";
  {
    std::ofstream f(path, std::ios::binary);
    f << input;
  }
  std::string out;
  FILE* p = popen((command + " '" + path + "'").c_str(), "r");
  if (!p) return out;
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
  pclose(p);
  return out;
}

TEST(Peers, SortReverseUnique) {
  const std::string text = sourceLines();
  struct Peer {
    Command c;
    const char* command;
  };
  // Each command must order lines as the editor does: LC_ALL=C compares bytes, and Python's sort
  // is stable, so lines equal but for case keep their order. The [:-1] drops the empty piece after
  // the final break.
  const Peer peers[] = {
      {Command::SortLines, "LC_ALL=C sort"},
      {Command::ReverseLines, "tac"},
      {Command::UniqueLines, "awk '!seen[$0]++'"},
      {Command::SortLinesCaseInsensitive,
       "PYTHONIOENCODING=utf-8 python3 -c \"import sys; "
       "l=open(sys.argv[1],encoding='utf-8').read().split('\\n')[:-1]; "
       "sys.stdout.write(''.join(x+'\\n' for x in sorted(l,key=str.lower)))\""},
  };
  for (const Peer& p : peers) {
    std::string want = runPeer(p.command, text);
    // A missing tool fails the test but lets the other peers run.
    if (want.empty()) {
      ADD_FAILURE() << p.command << " gave nothing";
      continue;
    }
    Fx f("");
    f.b->Set(text);
    f.e.sync();
    // The selection stops before the final break, so the empty line behind it is not covered. A
    // caret would take the whole document and sort that empty line to the top, where no peer puts
    // one.
    f.e.setSels({f.e.newSel(0, int64_t(text.size()) - 1)}, 0);
    ASSERT_TRUE(f.run(p.c)) << p.command;
    const std::string got = f.e.view.text.String();
    // Compared as a bool so that a failure prints one line of each text instead of both texts
    // whole.
    EXPECT_TRUE(got == want) << p.command << ": " << firstDifference(got, want);
  }
}

// Lines of texts of several leaves, where breaks fall before, on and after leaf boundaries
// and lines run over one or more of them, against the same operation on the split string.
TEST(LineOps, RearrangingLinesAcrossLeaves) {
  // Starts with one line, so an empty text is one empty line and a text ending in a break has an
  // empty last line, as in the editor.
  auto split = [](std::string_view s) {
    std::vector<std::string> out(1);
    for (char ch : s) {
      if (ch == '\n') {
        out.emplace_back();
      } else {
        out.back().push_back(ch);
      }
    }
    return out;
  };
  auto lower = [](std::string s) {
    // The cast matters because tolower is undefined for negative char values.
    for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  auto model = [&](std::vector<std::string> l, Command c) {
    if (c == Command::SortLines) std::stable_sort(l.begin(), l.end());
    if (c == Command::SortLinesCaseInsensitive)
      std::stable_sort(l.begin(), l.end(), [&](auto& a, auto& b) { return lower(a) < lower(b); });
    if (c == Command::ReverseLines) std::reverse(l.begin(), l.end());
    if (c == Command::UniqueLines) {
      std::vector<std::string> seen;
      for (auto& x : l)
        if (std::find(seen.begin(), seen.end(), x) == seen.end()) seen.push_back(x);
      l = seen;
    }
    std::string out;
    // Breaks go between lines only, so the result has no break that the split did not remove.
    for (size_t i = 0; i < l.size(); ++i) out += (i ? "\n" : "") + l[i];
    return out;
  };
  std::mt19937 rng(7);
  // Lines of 0 to maxLen copies of one letter from aAbB. With maxLen 12 there are at most 49
  // different lines (12 lengths of 4 letters, and the empty one), so 3000 of them are full of
  // duplicates and of lines that differ only in case.
  auto shortLines = [&](int n, int maxLen) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string(rng() % unsigned(maxLen + 1), char("aAbB"[rng() % 4])) + "\n";
    return s;
  };
  struct LeafCase {
    const char* name;
    std::string text;
    int64_t from, to;  // the selected bytes; from == to is a caret, the whole text
  };
  const std::string mixed = shortLines(3000, 12);
  const std::string tail = shortLines(500, 40) + std::string(5000, 'z');
  // The long lines lie just below, at and just above 4096 bytes; the one of 4095 fills 4096
  // together with its break. The tail text ends in 5000 bytes without a break, so the last line
  // has to gain one when it moves up.
  const LeafCase cases[] = {
      {"short lines over many leaves", mixed, 0, 0},
      {"a line longer than two leaves", "b\n" + std::string(9000, 'x') + "\na\n" + mixed, 0, 0},
      {"lines one leaf long", std::string(4095, 'q') + "\n" + std::string(4096, 'p') + "\n" +
                                  std::string(4097, 'o') + "\nn",
       0, 0},
      {"the last line runs over a leaf without a break", tail, 0, 0},
      {"a selection from inside one leaf to inside another", mixed, 5000, 17000},
  };
  for (const LeafCase& lc : cases) {
    for (Command c : {Command::SortLines, Command::SortLinesCaseInsensitive, Command::ReverseLines,
                      Command::UniqueLines}) {
      Fx f("");
      f.b->Reset(lc.text);
      f.e.sync();
      f.e.setSels({f.e.newSel(lc.from, lc.to)}, 0);
      const rope::Text& t = f.e.view.text;
      const lineSpan span = selLines(f.e)[0];
      // A caret stands for the whole text; a selection is widened to whole lines, since 5000 and
      // 17000 may fall inside one. Both bounds are taken before the command changes the text.
      const int64_t a = lc.from == lc.to ? 0 : t.LineStart(span.from);
      const int64_t b = lc.from == lc.to ? t.Len() : t.LineEnd(span.to);
      const std::string want =
          lc.text.substr(0, size_t(a)) + model(split(lc.text.substr(size_t(a), size_t(b - a))), c) +
          lc.text.substr(size_t(b));
      ASSERT_TRUE(f.run(c)) << lc.name;
      const std::string got = f.e.view.text.String();
      EXPECT_TRUE(got == want) << lc.name << " " << int(c) << ": " << firstDifference(got, want);
      // Removing duplicates leaves the text of four different long lines as it was, so there is no
      // change to undo.
      if (want == lc.text) continue;
      ASSERT_TRUE(f.run(Command::Undo)) << lc.name;
      EXPECT_TRUE(f.e.view.text.String() == lc.text) << lc.name << " " << int(c);
    }
  }
}

// ---- line-end forms ----

// A document as lines with their own break forms; the last line has none.
struct model {
  // Both vectors have the same length. ends[i] is the break after lines[i]; the last entry is a
  // spare that bytes() leaves out.
  std::vector<std::string> lines, ends;
  std::string bytes() const {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) s += lines[i] + (i + 1 < lines.size() ? ends[i] : "");
    return s;
  }
};

TEST(LineEnds, FormsFollowTheirLines) {
  std::mt19937 rng(3);
  const char* forms[] = {"\n", "\r\n", "\r"};
  for (int round = 0; round < 30; ++round) {
    model m;
    const int n = 3 + int(rng() % 6);
    for (int i = 0; i < n; ++i) {
      // The index makes each line unique, so a sort has one right answer and std::sort need not be
      // stable. No line is empty, so a CR is never followed directly by an LF and the two cannot
      // merge into one break.
      m.lines.push_back(std::string(1, char('a' + rng() % 5)) + std::to_string(i));
      m.ends.push_back(forms[rng() % 3]);
    }
    Fx f("");
    f.b->Reset(m.bytes());
    f.e.sync();
    for (int step = 0; step < 12; ++step) {
      const int last = int(m.lines.size()) - 1;
      const int line = int(rng() % unsigned(last + 1));
      const int64_t at = f.e.view.text.LineStart(line);
      f.e.setSels({f.e.newSel(at, at)}, 0);
      switch (rng() % 4) {
        case 0:  // down: the two lines swap, each with its own form; off the last line the
                 // form of the one that becomes last moves up
          if (line == last) break;
          ASSERT_TRUE(f.run(Command::MoveLinesDown));
          std::swap(m.lines[line], m.lines[line + 1]);
          // When the line swaps with the last one, the forms stay: a CR LF b becomes b CR LF a.
          if (line + 1 < last) std::swap(m.ends[line], m.ends[line + 1]);
          break;
        case 1:
          if (line == 0) break;
          ASSERT_TRUE(f.run(Command::MoveLinesUp));
          std::swap(m.lines[line], m.lines[line - 1]);
          if (line < last) std::swap(m.ends[line], m.ends[line - 1]);
          break;
        case 2:  // sorted lines leave the forms where they were
          f.e.setSels({f.e.newSel(0, f.e.view.text.Len())}, 0);
          // The answer is not checked, as the lines may be in order already.
          f.run(Command::SortLines);
          std::sort(m.lines.begin(), m.lines.end());
          break;
        default:  // a deleted line takes its form away; the last one takes the one before
          if (last == 0) break;
          ASSERT_TRUE(f.run(Command::DeleteLine));
          m.lines.erase(m.lines.begin() + line);
          m.ends.erase(m.ends.begin() + (line == last ? line - 1 : line));
          break;
      }
      // Checked after each step, so a failure names the operation that broke the forms and not a
      // later one.
      ASSERT_EQ(written(*f.b), m.bytes()) << "round " << round << " step " << step;
    }
  }
}

// The copy of a gets the CR LF of its original. The last line has no break of its own, so its copy
// is set off with the CR that stands before it.
TEST(LineEnds, DuplicatesTakeTheirNeighboursForm) {
  Fx f("");
  f.b->Reset("a\r\nb\rc");
  f.e.sync();
  f.e.setSels({f.e.newSel(0, 0)}, 0);
  f.run(Command::DuplicateLinesDown);
  EXPECT_EQ(written(*f.b), "a\r\na\r\nb\rc");
  f.e.setSels({f.e.newSel(f.e.view.text.Len(), f.e.view.text.Len())}, 0);
  f.run(Command::DuplicateLinesDown);  // the last line: the form of the break before it
  EXPECT_EQ(written(*f.b), "a\r\na\r\nb\rc\rc");
}

// A line move that makes the break repair (a CR right before an empty line's LF reads back
// as one CR LF, so the LF becomes CR LF) is undone with the repair.
TEST(LineEnds, UndoOfAMoveGivesTheFileItsOwnBreaksBack) {
  Fx f("");
  f.b->Reset("a\rb\n\n");
  f.e.sync();
  f.e.setSels({f.e.newSel(0, 0)}, 0);
  ASSERT_TRUE(f.run(Command::MoveLinesDown));
  // The lines are a, b and two empty ones. With their own forms the moved lines would read b LF a
  // CR LF, where CR LF is one break and an empty line is lost; the extra CR keeps four lines.
  EXPECT_EQ(written(*f.b), "b\na\r\r\n");
  ASSERT_TRUE(f.run(Command::Undo));
  EXPECT_EQ(written(*f.b), "a\rb\n\n");
  // Undo must also bring back the unmodified state, not just equal bytes.
  EXPECT_FALSE(f.b->Modified());
  ASSERT_TRUE(f.run(Command::Redo));
  EXPECT_EQ(written(*f.b), "b\na\r\r\n");
}

// Line moves, joins and duplications at random carets over texts of mixed breaks (the buffer
// model's pieces); undoing every step gives the original bytes.
TEST(LineEnds, UndoingEveryLineOperationGivesTheOriginalBytes) {
  std::mt19937 rng(111);
  // Pieces can also combine across their borders: \r followed by \n reads as one break, and
  // neighbouring breaks make empty lines, which the moves may then bring together in new ways.
  const char* pieces[] = {"a", "b", "xy", "\r\n", "\r", "\n", "\r\r\n", "\n\r"};
  const Command ops[] = {Command::MoveLinesDown, Command::MoveLinesUp, Command::JoinLines,
                         Command::DuplicateLinesDown, Command::DuplicateLinesUp};
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int k = 1 + int(rng() % 14); k-- > 0;) text += pieces[rng() % std::size(pieces)];
    Fx f("");
    f.b->Reset(text);
    f.e.sync();
    int steps = 0;
    for (int step = 0; step < 6; ++step) {
      // The added 1 lets the caret fall at the very end and keeps the modulo from being zero for
      // an empty text.
      const int64_t at = int64_t(rng() % uint64_t(f.e.view.text.Len() + 1));
      f.e.setSels({f.e.newSel(at, at)}, 0);
      if (f.run(ops[rng() % std::size(ops)])) steps++;
      // Closes the undo group so that the next operation starts its own.
      f.b->endGroup();
    }
    while (f.b->CanUndo()) ASSERT_TRUE(f.run(Command::Undo));
    ASSERT_EQ(written(*f.b), text) << "round " << round << " after " << steps << " steps";
    EXPECT_FALSE(f.b->Modified()) << "round " << round;
  }
}

}  // namespace
}  // namespace kestrava::editor
