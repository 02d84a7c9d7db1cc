// The diff model against real git: its whole-text comparison gives git's hunks, and after
// seeded random edits of both buffers its hunks, written as a patch, turn the old file into
// the new one under git apply.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "diff/diff_test_util.h"
#include "editor/diffmodel/diff_model.h"
#include "sys/testing.h"

namespace kestrava::editor {
namespace {

using diff::Hunk;
using sys::testing::TempDir;
using sys::testing::WriteAll;

// System and global settings are shut out, since a user's own git options could change the output
// compared here. HOME=. is the temporary directory, because the callers change into it first.
const char* const quietGit = "GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null HOME=. git";

bool haveGit() { return std::system("git --version >/dev/null 2>&1") == 0; }

// The command's standard output.
std::string output(const std::string& cmd) {
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  // A command that cannot be started gives empty output, which hunksOf reads as no hunks.
  if (!f) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  pclose(f);
  return out;
}

// The hunks of git's "@@ -a,b +c,d @@" lines, as 0-based half-open ranges.
std::vector<Hunk> hunksOf(const std::string& patch) {
  std::vector<Hunk> out;
  for (size_t at = patch.find("\n@@ "); at != std::string::npos; at = patch.find("\n@@ ", at + 1)) {
    // Git leaves out a count of 1, so both counts start at 1 and are overwritten only after a
    // comma.
    long a = 0, b = 1, c = 0, d = 1;
    // The 5 skips the line break and "@@ -"; further down, q + 2 skips the " +" between the two
    // ranges.
    const char* p = patch.c_str() + at + 5;
    char* q;
    a = std::strtol(p, &q, 10);
    if (*q == ',') b = std::strtol(q + 1, &q, 10);
    c = std::strtol(q + 2, &q, 10);
    if (*q == ',') d = std::strtol(q + 1, &q, 10);
    // A range with lines counts from 1 and moves down by one. An empty range names the line before
    // it, which already is the 0-based position. So "@@ -3,0 +4,2 @@" becomes {3, 3, 3, 5}.
    const int64_t a0 = b == 0 ? a : a - 1, c0 = d == 0 ? c : c - 1;
    out.push_back({a0, a0 + b, c0, c0 + d});
  }
  return out;
}

// Compares two plain files outside any repository. With -U0 no context lines widen the ranges, so
// they can be held against the model's hunks directly. Git's exit status is not looked at, as it
// is nonzero merely because the files differ.
std::vector<Hunk> gitHunks(const std::string& a, const std::string& b) {
  TempDir dir;
  WriteAll(dir / "a", a);
  WriteAll(dir / "b", b);
  return hunksOf(output("cd '" + dir.path() + "' && " + quietGit +
                        " --no-pager diff --no-index --histogram -U0 --no-color --no-ext-diff a b"));
}

rope::Text textOf(std::string_view s) { return NewBuffer(s)->Snapshot().Text(); }

TEST(DiffModelGit, WholeTextsWithLineBreaksCompareAsGitDoes) {
  if (!haveGit()) GTEST_SKIP() << "git is not installed (scripts/setup installs it)";
  struct tc {
    const char *a, *b;
  };
  // The cases cover a missing last break, an empty side, runs of blank lines and repeated blocks
  // that could be aligned in several ways. In the first, the last line differs only by its break,
  // which gives the hunk {1, 2, 1, 2}.
  const tc cases[] = {
      {"a\nb\n", "a\nb"},
      {"a\nb", "a\nb\n"},
      {"a\nb", "a\nc"},
      {"", "a\nb\n"},
      {"a\n", ""},
      {"", "x"},
      {"\n\n\n", "\n\n"},
      {"\n\n", "x\n\n\n"},
      {"package main\n\nfunc main() {\n\tfmt.Println(\"hi\")\n}\n",
       "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt.Println(\"hello\")\n\treturn\n}"},
      {"func f() {\n\tif x {\n\t\treturn\n\t}\n}\n\nfunc g() {\n\tif x {\n\t\treturn\n\t}\n}\n",
       "func f() {\n\tif x {\n\t\treturn\n\t}\n}\n\nfunc h() {\n}\n\nfunc g() {\n\tif x "
       "{\n\t\treturn\n\t}\n}\n"},
  };
  diffModel m;
  // Only the line-ending mode matters here, since compare gets its texts as arguments. It must be
  // on, because git too tells a last line with a break from one without.
  m.set(nullptr, nullptr, true);
  for (const tc& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.a << "\" against \"" << c.b << '"');
    EXPECT_EQ(m.compare(textOf(c.a), textOf(c.b)), gitHunks(c.a, c.b));
  }
}

// The model's hunks as a zero-context unified patch of file "f". With eol off every line
// is written with a break, as in filed(), so that a model line is a file line.
std::string patchOf(const diffModel& m) {
  const std::vector<std::string> a = m.lines(m.oldText(), 0, m.count(m.oldText()));
  const std::vector<std::string> b = m.lines(m.newText(), 0, m.count(m.newText()));
  auto line = [&](char sign, const std::string& l) {
    std::string s = sign + l;
    if (!m.eol()) return s + "\n";
    // With eol on, a line brings its own break. Only a last line can lack one, and git needs the
    // marker after it to leave the break out of the file.
    return l.ends_with('\n') ? s : s + "\n\\ No newline at end of file\n";
  };
  std::string out = "--- a/f\n+++ b/f\n";
  for (const Hunk& h : m.hunks()) {
    const int64_t na = h.A1 - h.A0, nb = h.B1 - h.B0;
    // The reverse of hunksOf: an empty range keeps its 0-based position and any other starts one
    // higher, so {3, 3, 3, 5} is written as "-3,0 +4,2".
    out += "@@ -" + std::to_string(na ? h.A0 + 1 : h.A0) + "," + std::to_string(na) + " +" +
           std::to_string(nb ? h.B0 + 1 : h.B0) + "," + std::to_string(nb) + " @@\n";
    for (int64_t i = h.A0; i < h.A1; ++i) out += line('-', a[size_t(i)]);
    for (int64_t i = h.B0; i < h.B1; ++i) out += line('+', b[size_t(i)]);
  }
  return out;
}

// The file that patchOf's line numbers refer to. With eol off, "a\nb\n" has three model lines, the
// last one empty, and is written as "a\nb\n\n", while "a\nb" is written as "a\nb\n"; a missing
// last break thus shows as a missing line.
std::string filed(const diffModel& m, const rope::Text& t) {
  if (m.eol()) return t.String();
  std::string out;
  for (const std::string& l : m.lines(t, 0, m.count(t))) out += l + "\n";
  return out;
}

::testing::AssertionResult gitApplies(const diffModel& m) {
  TempDir dir;
  WriteAll(dir / "f", filed(m, m.oldText()));
  WriteAll(dir / "p", patchOf(m));
  // Git refuses hunks without context unless --unidiff-zero is given. When apply fails, cat does
  // not run and the output is the error text, so a single comparison covers both failure and a
  // wrong result.
  const std::string err = output("cd '" + dir.path() + "' && " + quietGit +
                                 " apply --unidiff-zero --whitespace=nowarn p 2>&1 && cat f");
  const std::string want = filed(m, m.newText());
  if (err == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "git apply gave\n"
                                       << err << "\nwanted\n"
                                       << want << "\npatch\n"
                                       << patchOf(m);
}

// Lines with many repeats, so that blocks can stand at several places.
const char* const pool[] = {"", "}", "\treturn nil", "func f() {", "\tx := 1", "a", "b", "// c", "\t}"};

// Each line ends with a break, so the buffer counts one more, empty line: n = 40 gives 41.
std::string randomLines(std::mt19937& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(pool[rng() % std::size(pool)]) + "\n";
  return s;
}

// One random edit of a buffer: typing, deleting lines, pasting a block or undoing.
void randomEdit(std::mt19937& rng, Buffer& b) {
  const Snapshot s = b.Snapshot();
  const int64_t lines = s.LineCount();
  const int64_t line = int64_t(rng() % uint64_t(lines));
  switch (rng() % 6) {
    case 0:
    case 1: {
      // The + 1 allows the end of the line as a position and keeps the divisor above zero on an
      // empty line.
      const int64_t at =
          s.LineStart(line) + int64_t(rng() % uint64_t(s.LineEnd(line) - s.LineStart(line) + 1));
      b.Edit({{at, at, rng() % 4 == 0 ? "\n" : "x"}});
      break;
    }
    case 2: {
      const int64_t last = std::min(lines - 1, line + int64_t(rng() % 3));
      // The last line has no following line start, so a deletion that reaches it runs to the end
      // of the text.
      const int64_t from = s.LineStart(line), to = last + 1 < lines ? s.LineStart(last + 1) : s.Len();
      // Keep the text from emptying, which would make the next update diff in full.
      if (to - from < s.Len()) b.Edit({{from, to, ""}});
      break;
    }
    case 3: {
      const int64_t from = int64_t(rng() % uint64_t(lines)),
                    to = std::min(lines - 1, from + int64_t(rng() % 4));
      // Half of the blocks are copies of the buffer's own lines, which adds repeats; the others
      // are drawn afresh. Both end in a break and go in at a line start, so no existing line is
      // split.
      std::string block = s.Slice(s.LineStart(from), s.LineEnd(to)) + "\n";
      if (rng() % 2) block = randomLines(rng, 1 + int(rng() % 3));
      b.Edit({{s.LineStart(line), s.LineStart(line), block}});
      break;
    }
    case 4: b.Undo(); break;
    default: b.Edit({{s.LineEnd(line), s.LineEnd(line), "\n" + std::string(pool[rng() % std::size(pool)])}});
  }
}

// Sorted, apart and merged; the old lines outside the hunks with the new lines inside them
// make the new text.
::testing::AssertionResult consistent(const diffModel& m) {
  const std::vector<std::string> a = m.lines(m.oldText(), 0, m.count(m.oldText()));
  const std::vector<std::string> b = m.lines(m.newText(), 0, m.count(m.newText()));
  // The shape is checked first, so that the rebuild only runs on hunks that passed. The hunks need
  // not equal those of a full diff, they only have to describe the change correctly.
  if (auto r = diff::testing::wellFormed(m.hunks(), int64_t(a.size()), int64_t(b.size())); !r) return r;
  if (diff::testing::applyHunks(a, b, m.hunks()) != b)
    return ::testing::AssertionFailure() << "rebuilt wrongly";
  return ::testing::AssertionSuccess();
}

TEST(DiffModelGit, RandomEditsOfBothSides) {
  const bool git = haveGit();
  for (bool eol : {false, true}) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE(testing::Message() << "eol " << eol << " seed " << seed);
      // The seed alone decides the texts and edits, so a failure can be repeated from the seed and
      // step in its message.
      std::mt19937 rng(seed);
      const std::string base = randomLines(rng, 40);
      auto a = NewBuffer(base), b = NewBuffer(base);
      diffModel m;
      m.set(a, b, eol);
      // Nobody watches these buffers, so an update finishes its diff before it returns and no job
      // is left pending.
      m.update();
      for (int step = 0; step < 120; ++step) {
        // About a third of the edits go to the old side, where a changed version forces a full
        // diff. The others mostly take the path that re-diffs a window, and the two paths
        // alternate on the same hunks.
        randomEdit(rng, rng() % 3 == 0 ? *a : *b);
        m.update();
        ASSERT_EQ(m.oldText().String(), a->String());
        ASSERT_EQ(m.newText().String(), b->String());
        ASSERT_TRUE(consistent(m)) << "step " << step;
        // Git runs at steps 14, 29 and so on up to 119, eight times per seed, as each check starts
        // processes. Without git the other checks still run.
        if (git && step % 15 == 14) {
          ASSERT_TRUE(gitApplies(m)) << "step " << step;
        }
      }
    }
  }
}

TEST(DiffModelGit, EditsOfTheNewSideAloneNeverDiffInFull) {
  for (bool eol : {false, true}) {
    for (uint32_t seed = 11; seed <= 16; ++seed) {
      SCOPED_TRACE(testing::Message() << "eol " << eol << " seed " << seed);
      std::mt19937 rng(seed);
      auto a = NewBuffer(randomLines(rng, 60)), b = NewBuffer(randomLines(rng, 60));
      diffModel m;
      m.set(a, b, eol);
      m.update();
      for (int step = 0; step < 150; ++step) {
        randomEdit(rng, *b);
        m.update();
        ASSERT_TRUE(consistent(m)) << "step " << step;
      }
      // The one full diff is that of the first update. This holds only while the new text stays
      // nonempty, since update follows the buffer's change log only then; randomEdit's deletions
      // keep to that.
      EXPECT_EQ(m.fullDiffs(), 1);
    }
  }
}

}  // namespace
}  // namespace kestrava::editor
