/*
 * Checks applying a parsed patch to a text and showing one in a diff view, first with hand-written
 * hunks and then against git. Apply is driven by a table whose expected string is either the new
 * text or the error text. The view tests hand a patch to SetPatch or SetPatchFiles and read back
 * the buffers, hunks and excerpt data left in the state. The git test makes random but repeatable
 * edits in a temporary repository, feeds git's own diff through parse to Apply, then alters one
 * context line and expects git and Apply to refuse it.
 */
#include "editor/diffview/patch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

#include "editor/diffview/testing/laid_diff.h"
#include "sys/testing.h"

namespace kestrava::editor {
namespace {

using sys::testing::TempDir;
using sys::testing::WriteAll;

// Arguments follow the order of an @@ line: old start, old count, new start, new count. The
// section text stays empty.
PatchHunk hunk(int os, int ol, int ns, int nl, std::vector<std::string> lines) {
  return {os, ol, ns, nl, "", std::move(lines)};
}

TEST(Patch, Apply) {
  struct Case {
    const char* name;
    std::string old;
    std::vector<PatchHunk> hunks;
    std::string want;  // or the error text
    bool binary = false;
  };
  const Case cases[] = {
      {"insertion after old line 3", "a\nb\nc\nd\n", {hunk(3, 0, 4, 1, {"+x"})}, "a\nb\nc\nx\nd\n"},
      {"a note keeps the text without a final break", "a\nb", {hunk(1, 2, 1, 2, {" a", "-b", "+B", "\\ No newline at end of file"})}, "a\nB"},
      {"without the note it gains one", "a\nb", {hunk(1, 2, 1, 2, {" a", "-b", "+B"})}, "a\nB\n"},
      {"the note after the old line only", "a\nb", {hunk(2, 1, 2, 1, {"-b", "\\ No newline at end of file", "+B"})}, "a\nB\n"},
      {"hunks in the wrong order", "a\nb\nc\nd\ne\n", {hunk(4, 1, 4, 1, {"-d", "+D"}), hunk(1, 1, 1, 1, {"-a", "+A"})}, "ui: hunk at line 1 out of place"},
      {"a start after the end", "a\n", {hunk(3, 0, 3, 1, {"+x"})}, "ui: hunk at line 3 out of place"},
      {"a start equal to the line count", "a\n", {hunk(1, 0, 2, 1, {"+x"})}, "a\nx\n"},
      {"lines from line 0", "a\n", {hunk(0, 1, 1, 1, {"-a", "+b"})}, "ui: hunk at line 0 out of place"},
      {"a negative start", "a\n", {hunk(-1, 0, 1, 1, {"+b"})}, "ui: hunk at line -1 out of place"},
      {"a context line that differs", "a\nb\nc\n", {hunk(1, 3, 1, 3, {" a", " x", "-c", "+C"})}, "ui: hunk at line 1 does not match line 2"},
      {"a hunk running past the end", "a\n", {hunk(1, 2, 1, 1, {" a", "-b"})}, "ui: hunk at line 1 does not match line 2"},
      {"into an empty text", "", {hunk(0, 0, 1, 2, {"+a", "+b"})}, "a\nb\n"},
      {"everything removed", "a\nb\n", {hunk(1, 2, 0, 0, {"-a", "-b"})}, ""},
      {"untouched lines after the hunk keep the old end", "a\nb\nc", {hunk(1, 1, 1, 1, {"-a", "+A", ""})}, "A\nb\nc"},
      {"binary", "a\n", {}, "ui: binary patch", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilePatch p;
    p.Binary = c.binary;
    p.Hunks = c.hunks;
    Result<std::string> got = Apply(p, c.old);
    EXPECT_EQ(got ? *got : got.error().Text(), c.want);
  }
}

TEST(Patch, SetPatchShowsExcerpts) {
  testing::laidDiff d("", "");
  FilePatch p;
  p.NewName = "main.go";
  p.Hunks = {{1, 3, 1, 3, "", {" a", "-b", "+c", " d\r"}},
             {20, 2, 20, 2, "func f()", {" x", "-y", "\\ No newline at end of file", "+y"}}};
  SetPatch(d.s, p);
  d.lay();
  EXPECT_EQ(d.s.Old->String(), "a\nb\nd\nx\ny");
  EXPECT_EQ(d.s.New->String(), "a\nc\nd\nx\ny");
  EXPECT_EQ(d.s.Hunks(), (std::vector<DiffHunk>{{1, 2, 1, 2}, {4, 5, 4, 5}}));
  ASSERT_TRUE(d.s.partial);
  EXPECT_EQ(d.s.partial->oldStarts, (std::vector<int>{0, 3}));
  EXPECT_EQ(d.s.partial->newStarts, (std::vector<int>{0, 3}));
  // Here the starts are 0-based file lines, so @@ -20 becomes 19.
  EXPECT_EQ(d.s.partial->oldFile, (std::vector<int>{0, 19}));
  EXPECT_EQ(d.s.partial->headers, (std::vector<std::string>{"@@ -1,3 +1,3 @@", "@@ -20,2 +20,2 @@ func f()"}));
  // The note follows -y and not +y, so it speaks for the old side alone.
  EXPECT_TRUE(d.s.partial->oldNoEOL);
  EXPECT_FALSE(d.s.partial->newNoEOL);
  EXPECT_EQ(d.s.Old->Snapshot().Restarts(), (std::vector<int64_t>{0, 3}));
  EXPECT_EQ(d.s.New->Language(), syntax::LanguageFor("main.go"));
  EXPECT_FALSE(d.s.Editable);
  // Neither buffer ends with a break, so the mark has to come from the patch's note and not from
  // the text.
  EXPECT_EQ(d.ed(DiffOld).view.inlays.size(), 1u) << "the old excerpt ends without a break";
  EXPECT_TRUE(d.ed(DiffNew).view.inlays.empty());
  EXPECT_EQ(d.s.model.fullDiffs(), 0) << "the patch's hunks, no diff";

  d.s.New = NewBuffer("other");
  d.s.ensure();
  EXPECT_FALSE(d.s.partial) << "patch mode belongs to its buffers";
}

TEST(Patch, SetPatchFiles) {
  DiffState s;
  FilePatch p;
  p.Hunks = {hunk(2, 1, 2, 2, {"-b", "+B", "+B2"})};
  ASSERT_TRUE(SetPatchFiles(s, "a\nb\nc\n", "a\nB\nB2\nc\n", p));
  EXPECT_EQ(s.Hunks(), (std::vector<DiffHunk>{{1, 2, 1, 3}}));
  EXPECT_FALSE(s.partial);
  // The patch applies to this old text but yields a, B, B2, c, which is not the new text passed
  // in.
  const Result<void> wrong = SetPatchFiles(s, "a\nb\nc\n", "a\nB\nc\n", p);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().Text(), "ui: the patch does not make the new file from the old");
  const Result<void> bad = SetPatchFiles(s, "x\n", "y\n", p);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text(), "ui: hunk at line 2 does not match line 2");
}

// ---- against git ----

const char* const quietGit = "GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null HOME=. git";

bool haveGit() { return std::system("git --version >/dev/null 2>&1") == 0; }

// Runs the command through the shell and collects its standard output until fread returns 0. A
// failed popen gives an empty string and the exit status is dropped, so the caller has to check
// what came back.
std::string output(const std::string& cmd) {
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  pclose(f);
  return out;
}

// A unified diff of one file, as git writes it, parsed into a patch.
FilePatch parse(const std::string& diff) {
  FilePatch p;
  std::istringstream in(diff);
  std::string line;
  // Set by the +++ line, so the header lines git writes before it are not taken for hunk lines.
  bool body = false;
  while (std::getline(in, line)) {
    if (line.starts_with("--- ")) {
      p.OldName = line.substr(4);
    } else if (line.starts_with("+++ ")) {
      p.NewName = line.substr(4);
      body = true;
    } else if (line.starts_with("@@ ") && body) {
      PatchHunk h;
      // A range without a comma stands for one line: "@@ -5 +5 @@" is 5,1 and 5,1.
      h.OldLines = h.NewLines = 1;
      // Skips "@@ -". For "@@ -12,3 +14,5 @@", strtol stops at the comma, reads 3 after it and
      // stops at the space; q + 2 then steps over " +" to 14.
      const char* c = line.c_str() + 4;
      char* q;
      h.OldStart = int(std::strtol(c, &q, 10));
      if (*q == ',') h.OldLines = int(std::strtol(q + 1, &q, 10));
      h.NewStart = int(std::strtol(q + 2, &q, 10));
      if (*q == ',') h.NewLines = int(std::strtol(q + 1, &q, 10));
      // The search starts behind the opening @@ to find the closing one. A section follows only if
      // the line goes on after it, and close + 4 also skips the space between.
      const size_t close = line.find(" @@", 3);
      if (close + 3 < line.size()) h.Section = line.substr(close + 4);
      p.Hunks.push_back(h);
    } else if (body && !p.Hunks.empty()) {
      p.Hunks.back().Lines.push_back(line);
    }
  }
  return p;
}

// A Go file of a few functions, rewritten step by step: lines added, removed and moved, and
// the final line break dropped or restored.
struct goFile {
  std::vector<std::string> lines;
  bool finalBreak = true;

  std::string text() const {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += lines[i] + (i + 1 < lines.size() || finalBreak ? "\n" : "");
    return out;
  }

  void change(std::mt19937& rng) {
    // An index below n, or 0 for n = 0, where the modulo would be undefined.
    auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
    switch (rng() % 5) {
      case 0:
        for (int i = 0, n = 1 + int(rng() % 4); i < n; ++i)
          lines.insert(lines.begin() + long(pick(lines.size() + 1)), "\tx" + std::to_string(rng() % 1000) + " := compute()");
        break;
      case 1:
        // With 11 lines, from is at most 7 and the erased range ends at 10 at the latest, so it
        // stays inside the list.
        if (lines.size() > 10) {
          const size_t from = pick(lines.size() - 3);
          lines.erase(lines.begin() + long(from), lines.begin() + long(from + 1 + pick(3)));
        }
        break;
      case 2:
        if (lines.size() > 12) {
          const size_t from = pick(lines.size() - 4);
          std::vector<std::string> moved(lines.begin() + long(from), lines.begin() + long(from + 4));
          lines.erase(lines.begin() + long(from), lines.begin() + long(from + 4));
          // The target is picked after the erase, so it fits the shortened list. It can be the old
          // place, which leaves the text as it was.
          lines.insert(lines.begin() + long(pick(lines.size() + 1)), moved.begin(), moved.end());
        }
        break;
      case 3:
        finalBreak = !finalBreak;
        [[fallthrough]];
      default:
        if (!lines.empty()) lines[pick(lines.size())] += " // edited " + std::to_string(rng() % 100);
    }
  }
};

TEST(PatchGit, GitsDiffsApplyAndAChangedContextLineIsRefused) {
  if (!haveGit()) GTEST_SKIP() << "git is not installed (scripts/setup installs it)";
  TempDir dir;
  const std::string cd = "cd '" + dir.path() + "' && ";
  ASSERT_EQ(std::system((cd + quietGit + " init -q . && " + quietGit + " config user.email t@t && " + quietGit +
                         " config user.name t").c_str()),
            0);
  // The fixed seed repeats the same draws in each run, which the minimum counts at the end lean
  // on.
  std::mt19937 rng(61);
  std::vector<goFile> files(3);
  for (size_t f = 0; f < files.size(); ++f) {
    // Four lines here and eight for each of six functions make 52, enough for changes to fall into
    // separate hunks.
    files[f].lines = {"package main", "", "import \"fmt\"", ""};
    for (int fn = 0; fn < 6; ++fn) {
      files[f].lines.push_back("func f" + std::to_string(fn) + "() {");
      for (int i = 0; i < 5; ++i) files[f].lines.push_back("\tfmt.Println(" + std::to_string(fn * 10 + i) + ")");
      files[f].lines.push_back("}");
      files[f].lines.push_back("");
    }
  }
  files[2].finalBreak = false;
  int applied = 0, refused = 0;
  for (int commit = 0; commit < 36; ++commit) {
    // The first three rounds commit one new file each; later rounds change a random one.
    const size_t f = commit < 3 ? size_t(commit) : size_t(rng() % files.size());
    const std::string name = "f" + std::to_string(f) + ".go";
    const std::string before = commit < 3 ? "" : files[f].text();
    if (commit >= 3) files[f].change(rng);
    const std::string after = files[f].text();
    WriteAll(dir / name, after);
    // A round may leave the text unchanged, and without --allow-empty git would then fail the
    // commit.
    ASSERT_EQ(std::system((cd + quietGit + " add . && " + quietGit + " commit -q --allow-empty -m c").c_str()), 0);
    if (commit < 3 || before == after) continue;
    SCOPED_TRACE("commit " + std::to_string(commit) + " of " + name);
    // Limiting the diff to one path keeps out broken.patch, which a later "add ." commits as well.
    const std::string diff = output(cd + quietGit + " --no-pager diff --no-color --no-ext-diff HEAD~1 HEAD -- " + name);
    const FilePatch p = parse(diff);
    ASSERT_FALSE(p.Hunks.empty()) << diff;
    Result<std::string> got = Apply(p, before);
    ASSERT_TRUE(got) << got.error().Text() << "\n" << diff;
    EXPECT_EQ(*got, after) << diff;
    ++applied;

    // One context line changed: git refuses the patch, and so does Apply.
    FilePatch broken = p;
    // Points into the copy, so p stays intact. The first context line is taken, the same one the
    // text version below alters.
    std::string* ctx = nullptr;
    for (PatchHunk& h : broken.Hunks)
      for (std::string& l : h.Lines)
        if (!ctx && !l.empty() && l[0] == ' ') ctx = &l;
    if (!ctx) continue;
    *ctx += " changed";
    std::string brokenDiff;
    {
      std::istringstream in(diff);
      std::string line;
      bool done = false;
      bool inHunk = false;
      while (std::getline(in, line)) {
        if (line.starts_with("@@ ")) inHunk = true;
        if (inHunk && !done && !line.empty() && line[0] == ' ') {
          line += " changed";
          done = true;
        }
        brokenDiff += line + "\n";
      }
    }
    WriteAll(dir / "broken.patch", brokenDiff);
    // git checks a patch against the work tree, so the old version is put there first and the new
    // one restored before the result is judged.
    ASSERT_EQ(std::system((cd + quietGit + " checkout -q HEAD~1 -- " + name).c_str()), 0);
    const int check = std::system((cd + quietGit + " apply --check broken.patch 2>/dev/null").c_str());
    ASSERT_EQ(std::system((cd + quietGit + " checkout -q HEAD -- " + name).c_str()), 0);
    ASSERT_NE(check, 0) << "git applies it";
    Result<std::string> refusal = Apply(broken, before);
    ASSERT_FALSE(refusal);
    // The refusal must come from the altered text and not from a misplaced hunk.
    EXPECT_NE(refusal.error().Text().find("does not match line"), std::string::npos) << refusal.error().Text();
    ++refused;
  }
  // At most 33 rounds get this far; the floors keep the test from passing when nearly all of them
  // were skipped.
  EXPECT_GE(applied, 25);
  EXPECT_GE(refused, 20);
}

}  // namespace
}  // namespace kestrava::editor
