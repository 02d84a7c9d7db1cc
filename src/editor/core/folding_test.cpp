/*
 * Runs the fold rules and operations on small literal texts and on real source files, and compares
 * the ranges, the fold list and the carets they leave. Each check builds an editor over a text,
 * with a file name where language rules for brackets, imports and comments are wanted; without a
 * name only indentation counts. The operations take byte offsets while folds hold zero-based line
 * numbers, so tests turn lines into offsets first. Fold list, selections and needsBuild live on
 * the editor and carry over between calls inside a test, so the order of calls there matters. The
 * tests over real files also demand a minimum number of checked ranges or blocks.
 */
#include "editor/core/folding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "editor/core/testing/corpus_test_util.h"
#include "editor/document/testing/test_util.h"
#include "base/test_paths.h"

namespace kestrava::editor {

// Beside the type, where the test framework looks for it.
void PrintTo(const foldRange& r, std::ostream* os) {
  *os << "{" << r.start << ", " << r.end << ", " << r.depth << "}";
}

namespace {

using testing::LangFixture;

void PrintTo(const fold& f, std::ostream* os) { *os << "{" << f.start << ", " << f.end << "}"; }

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(FoldEnd, Rules) {
  struct Case {
    std::string name, file, text;
    int line;
    // The last line the fold hides, or nullopt when no fold starts on the line. An import run ends
    // on the closing line of its last group (3 in the "last group" case), whereas a bracket fold
    // stops one line before its closer.
    std::optional<int> want;
  };
  const Case cases[] = {
      {"a brace block to the line before its closer", "x.go", "func f() {\n\tx()\n\ty()\n}\n", 0, 2},
      {"an empty body does not fold, not even by indentation", "x.go", "f {\n    }\n    x\n", 0,
       std::nullopt},
      {"a line comment after the brace", "x.go", "if x { // note\n\ty()\n\tz()\n}\n", 0, 2},
      {"an unmatched brace falls back to indentation", "x.go", "if x {\n\ty()\n\n\tz()\n\nw\n", 0, 3},
      {"indentation, trailing blank lines left out", "", "a\n  b\n\n  c\n\nd\n", 0, 3},
      {"the last line starts no fold", "", "a\n  b", 1, std::nullopt},
      {"a line of other white space is blank", "", "a\n\u3000\n  b\nc\n", 0, 2},
      {"the indentation ends at the first other character", "", "\f    b\n  c\nd\n", 0, 1},
      {"a blank line starts no fold", "", "a\n \n  b\nc", 1, std::nullopt},
      {"imports across a blank line", "x.go", "package p\n\nimport \"a\"\n\nimport \"b\"\n\nfunc f() {}\n", 2,
       4},
      {"a single grouped import folds by its brackets", "x.go", "import (\n\t\"a\"\n\t\"b\"\n)\n", 0, 2},
      {"an import run hides the last group's closing line", "x.go",
       "import \"a\"\nimport (\n\t\"b\"\n)\nvar x\n", 0, 3},
      {"the second import of a run starts none", "x.go", "import \"a\"\n\nimport \"b\"\nimport \"c\"\n", 2,
       std::nullopt},
  };
  for (const Case& c : cases) {
    LangFixture f(c.text, c.file);
    EXPECT_EQ(foldEnd(f.e, c.line), c.want) << c.name;
  }
}

TEST(FoldEnd, TrailingOpeners) {
  struct Case {
    std::string text;
    std::optional<int> want;
  };
  const Case cases[] = {
      {"if x {  ", 5},
      {"if x { // a {", 5},
      {"f(\"//\") {", 8},  // a "//" inside a string is no comment
      {"a <", std::nullopt},
      {"x()", std::nullopt},
      {"// {", std::nullopt},
      {"if x { /* a { */", 5},  // comments of every kind go, as the tokens tell
      {"/* usage: {", std::nullopt},
      {"s := `raw {", std::nullopt},
  };
  for (const Case& c : cases) {
    LangFixture f(c.text + "\n", "x.go");
    EXPECT_EQ(trailingOpener(f.e, 0, c.text), c.want) << c.text;
  }
  // Without a file name the fixture has no language, so there is no bracket table to look the
  // brace up in.
  LangFixture none("x {\n");
  EXPECT_EQ(trailingOpener(none.e, 0, "x {"), std::nullopt) << "no language, no opener";
}

TEST(Foldable, LooksFortyNineLinesAhead) {
  LangFixture near("a\n" + repeat("\n", 48) + "  b\nc\n");
  EXPECT_TRUE(foldable(near.e, 0));
  LangFixture far("a\n" + repeat("\n", 49) + "  b\nc\n");
  EXPECT_FALSE(foldable(far.e, 0));
  EXPECT_EQ(foldEnd(far.e, 0), 50);
  LangFixture go("package p\n\nimport \"a\"\n\nimport \"b\"\n\nfunc f() {\n\tx()\n}\nf {\n}\n", "x.go");
  EXPECT_TRUE(foldable(go.e, 2));   // an import run
  EXPECT_FALSE(foldable(go.e, 4));  // the run's second import
  EXPECT_TRUE(foldable(go.e, 6));
  EXPECT_FALSE(foldable(go.e, 9));   // a brace without a deeper line
  EXPECT_FALSE(foldable(go.e, 1));   // blank
  EXPECT_FALSE(foldable(go.e, 11));  // last
}

// Two functions with two levels of blocks.
const char* const nested =
    "func a() {\n"  // 0
    "\tif x {\n"    // 1
    "\t\ty()\n"     // 2
    "\t}\n"         // 3
    "\tfor {\n"     // 4
    "\t\tz()\n"     // 5
    "\t}\n"         // 6
    "}\n"           // 7
    "func b() {\n"  // 8
    "\tif w {\n"    // 9
    "\t\tv()\n"     // 10
    "\t}\n"         // 11
    "}\n";          // 12

// The fold operations take an offset and find its line themselves, so tests that think in lines go
// through this.
int64_t lineStart(Editor& e, int line) { return e.view.text.LineStart(line); }

TEST(FoldAt, InnermostBlockAroundTheCaret) {
  LangFixture f(nested, "x.go");
  EXPECT_TRUE(foldAt(f.e, lineStart(f.e, 2)));
  EXPECT_EQ(f.e.folds, (std::vector<fold>{{1, 2}}));
  EXPECT_TRUE(foldAt(f.e, lineStart(f.e, 2)));  // the folded block is passed over
  EXPECT_EQ(f.e.folds, (std::vector<fold>{{1, 2}, {0, 6}}));
  EXPECT_TRUE(f.e.needsBuild);

  LangFixture closing(nested, "x.go");
  EXPECT_TRUE(foldAt(closing.e, lineStart(closing.e, 3) + 1));  // on the '}' of the if
  EXPECT_EQ(closing.e.folds, (std::vector<fold>{{0, 6}}));

  LangFixture alone("if x {\n\ty()\n}\n", "x.go");
  EXPECT_FALSE(foldAt(alone.e, lineStart(alone.e, 2)));
  EXPECT_TRUE(alone.e.folds.empty());
}

TEST(FoldAt, TriesTenThousandLines) {
  const std::string text = "a\n" + repeat("  x\n", 10001) + "b\n";
  LangFixture far(text);
  EXPECT_FALSE(foldAt(far.e, lineStart(far.e, 10000)));
  LangFixture near(text);
  EXPECT_TRUE(foldAt(near.e, lineStart(near.e, 9999)));
  EXPECT_EQ(near.e.folds, (std::vector<fold>{{0, 10001}}));
}

TEST(FoldAt, HiddenCaretsMoveToTheFoldLine) {
  LangFixture f(nested, "x.go");
  std::vector<sel> list = {f.e.newSel(lineStart(f.e, 2), lineStart(f.e, 2)),
                           f.e.newSel(lineStart(f.e, 5) + 1, lineStart(f.e, 5) + 3),
                           f.e.newSel(lineStart(f.e, 8), lineStart(f.e, 8))};
  f.e.setSels(list, 0);
  EXPECT_TRUE(foldAt(f.e, lineStart(f.e, 2)));  // folds 1-2 only
  EXPECT_EQ(f.e.sels[0].head, f.e.view.text.LineEnd(1));
  ASSERT_TRUE(foldAt(f.e, lineStart(f.e, 5)));  // folds 4-5, the second caret comes to line 4
  EXPECT_TRUE(foldAt(f.e, lineStart(f.e, 4)));  // the function: both carets meet on line 0
  ASSERT_EQ(f.e.sels.size(), 2u);
  EXPECT_EQ(f.e.sels[0].anchor, f.e.view.text.LineEnd(0));
  EXPECT_EQ(f.e.sels[0].head, f.e.view.text.LineEnd(0));
  EXPECT_EQ(f.e.sels[1].head, lineStart(f.e, 8));
}

TEST(FoldLevel, FoldsOneDepthOnly) {
  LangFixture f(nested, "x.go");
  f.e.folds = {{0, 6}};
  EXPECT_TRUE(foldLevel(f.e, 2));
  EXPECT_EQ(f.e.folds, (std::vector<fold>{{1, 2}, {4, 5}, {9, 10}}));
  EXPECT_TRUE(foldAll(f.e));
  EXPECT_EQ(f.e.folds, (std::vector<fold>{{0, 6}, {1, 2}, {4, 5}, {8, 11}, {9, 10}}));
  EXPECT_EQ(foldRanges(f.e),
            (std::vector<foldRange>{{0, 6, 1}, {1, 2, 2}, {4, 5, 2}, {8, 11, 1}, {9, 10, 2}}));
  EXPECT_TRUE(unfoldAll(f.e));
  EXPECT_TRUE(f.e.folds.empty());
}

// The first two ranges that cross, as text; empty when every two nest or are disjoint.
std::string crossing(const std::vector<foldRange>& ranges) {
  for (size_t a = 0; a < ranges.size(); ++a) {
    // Needs the ranges sorted by start, as foldRanges returns them: the inner loop stops at the
    // first range that starts below the end of the outer one. Ranges that share a line without
    // nesting count as crossing, so [2, 3] and [3, 4] are reported, while [1, 4] and [3, 4] nest.
    for (size_t b = a + 1; b < ranges.size() && ranges[b].start <= ranges[a].end; ++b) {
      if (ranges[b].end > ranges[a].end) {
        return "[" + std::to_string(ranges[a].start) + ", " + std::to_string(ranges[a].end) + "] and [" +
               std::to_string(ranges[b].start) + ", " + std::to_string(ranges[b].end) + "]";
      }
    }
  }
  return "";
}

TEST(FoldRanges, RangesByIndentationAndBracketsNeverCross) {
  struct Case {
    const char* file;
    std::string text;
    // Depths are compared too. A range that is cut short leaves the open stack before the next
    // depth is counted, so in the first case [3, 4] gets depth 3 and not 4.
    std::vector<foldRange> want;
  };
  const Case cases[] = {
      // [2, 3] by indentation shares line 3 with [3, 4] by the brace, and goes.
      {"x.go",
       "func f() {\n\tif a &&\n\t\t(b ||\n\t\t\tc) {\n\t\treturn\n\t}\n}\n",
       {{0, 5, 1}, {1, 4, 2}, {3, 4, 3}}},
      // [0, 3] by indentation ends before [2, 4] by the bracket, which ends before [4, 6].
      {"x.py",
       "def g():\n    a = 1\n    y = f(\n        2,\n\"\"\"s\"\"\",\n    1)\n    return y\n",
       {{0, 1, 1}, {2, 3, 1}, {4, 6, 1}}},
      // The brace in the block comment opens nothing; the comment folds by indentation.
      {"x.js",
       "function f() {\n  /* usage: {\n       a: 1\n  */\n  g();\n  h();\n}\n",
       {{0, 5, 1}, {1, 2, 2}}},
  };
  for (const Case& c : cases) {
    LangFixture f(c.text, c.file);
    EXPECT_EQ(foldRanges(f.e), c.want) << c.file;
  }
}

// Real files of many languages: the syntax tests' samples, the editor's own sources, this
// program's scripts, and Go files of the installed tree.
TEST(FoldRanges, OnRealFilesEveryTwoRangesNestOrAreDisjoint) {
  namespace fs = std::filesystem;
  const fs::path root = KESTRAVA_SOURCE_DIR;
  std::vector<fs::path> files = testing::goFiles(40, 97);
  for (const auto& e : fs::recursive_directory_iterator(root / "src")) {
    const std::string ext = e.path().extension().string();
    const bool sample = e.path().parent_path().filename() == "languages";
    const bool editor = e.path().string().find("/src/editor/") != std::string::npos;
    // Files in a directory named "languages" are taken whatever their extension; C++ sources only
    // from the editor's own tree.
    if (e.is_regular_file() &&
        (sample || ext == ".py" || ext == ".js" || ext == ".go" || (editor && ext == ".cpp")))
      files.push_back(e.path());
  }
  size_t ranges = 0;
  for (const fs::path& path : files) {
    LangFixture f(testing::readFile(path), path.filename().string());
    const std::vector<foldRange> got = foldRanges(f.e);
    EXPECT_EQ(crossing(got), "") << path;
    ranges += got.size();
  }
  // Without a floor the test would also pass if the files gave no ranges at all.
  EXPECT_GT(ranges, 2000u);
}

TEST(Unfold, NestedAndRecursive) {
  LangFixture f(nested, "x.go");
  f.e.folds = {{0, 6}, {4, 5}, {1, 2}, {9, 10}};
  EXPECT_TRUE(unfoldAt(f.e, lineStart(f.e, 5), false));  // both folds that hold line 5
  EXPECT_EQ(f.e.folds, (std::vector<fold>{{1, 2}, {9, 10}}));
  f.e.folds = {{0, 6}, {4, 5}, {1, 2}, {9, 10}};
  EXPECT_TRUE(unfoldAt(f.e, lineStart(f.e, 5), true));  // and the one inside the outer fold
  EXPECT_EQ(f.e.folds, (std::vector<fold>{{9, 10}}));
  EXPECT_FALSE(unfoldAt(f.e, lineStart(f.e, 3), true));
}

TEST(FoldRecursive, FoldsTheBlocksInside) {
  LangFixture f(nested, "x.go");
  f.e.setSels({f.e.newSel(lineStart(f.e, 7), lineStart(f.e, 7))}, 0);
  EXPECT_TRUE(foldRecursive(f.e, lineStart(f.e, 3)));
  EXPECT_EQ(f.e.folds, (std::vector<fold>{{0, 6}, {1, 2}, {4, 5}}));
  EXPECT_FALSE(foldRecursive(f.e, lineStart(f.e, 12)));
}

TEST(ToggleFoldLine, FoldsAndUnfolds) {
  LangFixture f(nested, "x.go");
  f.e.setSels({f.e.newSel(lineStart(f.e, 5), lineStart(f.e, 5))}, 0);
  toggleFoldLine(f.e, 0);
  EXPECT_EQ(f.e.folds, (std::vector<fold>{{0, 6}}));
  EXPECT_EQ(f.e.sels[0].head, f.e.view.text.LineEnd(0));
  toggleFoldLine(f.e, 0);
  EXPECT_TRUE(f.e.folds.empty());
  // Cleared by hand because the toggles above set it; a line without a range must return before
  // anything is marked for a rebuild.
  f.e.needsBuild = false;
  toggleFoldLine(f.e, 2);  // no range: nothing happens
  EXPECT_TRUE(f.e.folds.empty());
  EXPECT_FALSE(f.e.needsBuild);
  EXPECT_TRUE(toggleFold(f.e));  // at the caret on line 0
  EXPECT_EQ(f.e.folds, (std::vector<fold>{{0, 6}}));
  EXPECT_TRUE(toggleFold(f.e));
  EXPECT_TRUE(f.e.folds.empty());
}

TEST(Folds, FollowEdits) {
  LangFixture f("a\n  b\n  c\nd\ne\n");
  f.e.folds = {{0, 2}};
  // The edit goes to the buffer and leaves "a\ne\n", with none of the folded lines; the fold list
  // is read only after the editor has synced.
  f.b->Edit({{1, 11, ""}});  // from the end of line 0: the hidden lines and the one after
  f.e.sync();
  EXPECT_TRUE(f.e.folds.empty());
}

// On real Go files: fold-all folds every line that ends with a bracket whose partner the
// scan reaches more than one line below, to the line before the partner; fold operations at
// random carets leave no caret on a hidden line.
TEST(FoldingOnGoSources, FoldAllAndCarets) {
  const auto files = testing::goFiles(40, 135);
  if (files.empty()) GTEST_SKIP() << "no Go tree installed";
  std::mt19937 rng(3);
  size_t blocks = 0;
  for (const auto& path : files) {
    LangFixture f(testing::readFile(path), "x.go");
    const testing::stackMatch m = testing::stackMatcher(f.e);
    if (!m.nested) continue;
    const rope::Text& t = f.e.view.text;
    ASSERT_TRUE(foldAll(f.e));
    std::set<std::pair<int, int>> folded;
    for (const fold& x : f.e.folds) folded.insert({x.start, x.end});
    const std::set<int64_t> bare(m.bare.begin(), m.bare.end());
    for (int line = 0; line + 1 < int(t.LineCount()); ++line) {
      std::string text = t.Line(line);
      if (text.rfind("import", 0) == 0) continue;  // import runs fold by their own rule
      std::vector<syntax::Token> toks;
      f.e.view.hl->Tokens(line, text, toks);
      size_t end = text.find_last_not_of(" \t");
      const size_t comment = text.rfind("//");
      if (comment != std::string::npos && syntax::kindAt(toks, int64_t(comment)) == syntax::TokenComment) {
        // The last byte of code before the comment. The zero case keeps comment - 1 from wrapping
        // around; such a line has no code and is skipped just below.
        end = text.find_last_not_of(" \t", comment == 0 ? 0 : comment - 1);
        if (comment == 0) continue;
      }
      if (end == std::string::npos) continue;
      const int64_t at = t.LineStart(line) + int64_t(end);
      auto p = m.partner.find(at);
      // Goes on only for an opener: an offset listed in bare whose partner comes after it.
      if (!bare.count(at) || p == m.partner.end() || p->second < at) continue;
      if (!testing::inWindow(t, at + 1, p->second)) continue;
      const int close = int(t.LineOf(p->second));
      // A closer on the same line or the next leaves no line to hide, so no fold is expected.
      if (close <= line + 1) continue;
      EXPECT_TRUE(folded.count({line, close - 1})) << path << " line " << line;
      ++blocks;
    }

    // The list is cleared directly, so the hidden lines must be brought up to date by hand before
    // hiddenSpans is read again.
    f.e.folds.clear();
    f.e.updateHidden();
    // Folds pile up over the 30 rounds, so each operation meets whatever the earlier ones left.
    for (int n = 0; n < 30; ++n) {
      const std::vector<lineSpan> hidden = f.e.hiddenSpans();
      auto isHidden = [&](int64_t off) {
        const int line = int(t.LineOf(off));
        return std::any_of(hidden.begin(), hidden.end(),
                           [&](const lineSpan& s) { return s.from <= line && line <= s.to; });
      };
      std::vector<sel> list;
      for (int k = 0; k < 4; ++k) {
        const int64_t c = std::uniform_int_distribution<int64_t>(0, t.Len())(rng);
        // Carets start on visible lines only, since unfolding doesn't move carets out of folds
        // that remain. If all four picks are hidden, the selections of the round before stay, and
        // those have passed the check below.
        if (!isHidden(c)) list.push_back(f.e.newSel(c, c));
      }
      if (!list.empty()) f.e.setSels(list, 0);
      const int64_t head = f.e.sels[f.e.primary()].head;
      switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
        case 0: foldAt(f.e, head); break;
        case 1: unfoldAt(f.e, head, n % 2 == 0); break;
        case 2: foldRecursive(f.e, head); break;
        case 3: toggleFoldLine(f.e, int(t.LineOf(head))); break;
        // Levels 0 to 3 take turns; 0 folds every block, and a depth the file doesn't reach
        // empties the list.
        case 4: foldLevel(f.e, n % 4); break;
        default: toggleFold(f.e); break;
      }
      const std::vector<lineSpan> after = f.e.hiddenSpans();
      for (const sel& s : f.e.sels) {
        const int line = int(t.LineOf(s.head));
        for (const lineSpan& sp : after)
          ASSERT_FALSE(sp.from <= line && line <= sp.to) << path << " line " << line;
      }
    }
  }
  EXPECT_GT(blocks, 1000u);
}

}  // namespace
}  // namespace kestrava::editor
