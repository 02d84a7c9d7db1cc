/*
 * Exercises the Go move helpers mostly through tables of inputs and exact expected results. The
 * byte and path functions are fed literals, while the folder functions run against trees built in
 * scratch directories, including links and folders with misleading names. The import ordering test
 * also asks an installed gofmt whether the sources before and after the move count as formatted;
 * without gofmt its own byte comparisons still run. Many rows sit at the edge of a rule, so a
 * changed expectation here usually means changed behaviour for callers.
 */
#include "files/go_move.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "files/test_util.h"

namespace kestrava::files {
namespace {

namespace fs = std::filesystem;
using testing::scratchDir;

TEST(GoMove, ModulePath) {
  // Among the rows, "modules" must not pass for the keyword, a "//" inside quotes belongs to the
  // path while one after them starts a comment, and the first of two module lines wins.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"module example.com/m\n\ngo 1.19\n", "example.com/m"},
      {"module \"example.com/q\"\n", "example.com/q"},
      {"module `example.com/b`\n", "example.com/b"},
      {"  module\texample.com/t  \r\n", "example.com/t"},
      {"module example.com/m // main module\n", "example.com/m"},
      {"module \"example.com/a//b\" // c\n", "example.com/a//b"},
      {"module\n", ""},
      {"modules example.com/x\nmodule example.com/y\n", "example.com/y"},
      {"module example.com/first\nmodule example.com/second\n", "example.com/first"},
      {"go 1.19\n", ""},
      {"", ""},
  };
  for (const auto& [mod, want] : cases) EXPECT_EQ(modulePath(mod), want) << mod;
}

TEST(GoMove, ImportPathFor) {
  struct row {
    std::string root, module, folder, want;
  };
  // "/wx/util" shares the text "/w" but not the folder, "/w/.." cleans to "/", which lies above
  // the root, and "w/util" is relative while the root is absolute. All three give an empty path.
  const std::vector<row> cases = {
      {"/w", "example.com/m", "/w", "example.com/m"},
      {"/w", "example.com/m", "/w/", "example.com/m"},
      {"/w", "example.com/m", "/w/util", "example.com/m/util"},
      {"/w", "example.com/m", "/w/lib/util/", "example.com/m/lib/util"},
      {"/w", "example.com/m", "/w/a/../b", "example.com/m/b"},
      {"/w", "example.com/m", "/wx/util", ""},
      {"/w", "example.com/m", "/elsewhere", ""},
      {"/w", "example.com/m", "/w/..", ""},
      {"/w", "example.com/m", "w/util", ""},
      {"/", "example.com/m", "/a", "example.com/m/a"},
      {"", "example.com/m", "/w/util", ""},
      {"/w", "", "/w/util", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(importPathFor(c.root, c.module, c.folder), c.want) << c.folder;
}

TEST(GoMove, RewritesImportsOfTheMovedPackageOnly) {
  // Three of the five imports move: the package itself, the named one below it and the backquoted
  // duplicate, which comes back double-quoted. The list is out of order to begin with, so no line
  // changes place and the edits are three literals.
  const std::string src =
      "package main\n\nimport (\n\t\"example.com/m/util\"\n\tx \"example.com/m/util/x\"\n"
      "\t\"example.com/m/utility\"\n\t`example.com/m/util`\n\t\"fmt\"\n)\n";
  auto r = rewriteGoImports(src, "example.com/m/util", "example.com/m/lib/util");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->edits, 3);
  EXPECT_EQ(r->bytes,
            "package main\n\nimport (\n\t\"example.com/m/lib/util\"\n\tx \"example.com/m/lib/util/x\"\n"
            "\t\"example.com/m/utility\"\n\t\"example.com/m/lib/util\"\n\t\"fmt\"\n)\n");

  auto none = rewriteGoImports(src, "example.com/m/other", "example.com/m/new");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->edits, 0);
  EXPECT_EQ(none->bytes, src);

  // A new path that needs escapes is written as Go quotes it.
  auto q = rewriteGoImports("package p\nimport \"a\"\n", "a", "b\"c\td");
  ASSERT_TRUE(q);
  // The quote and the tab inside the new path must come out as escapes, or the literal would end
  // early or hold a raw tab.
  EXPECT_EQ(q->bytes, "package p\nimport \"b\\\"c\\td\"\n");

  // An empty or unchanged path returns before the source is parsed, which is why text that is not
  // Go gives no error here.
  for (auto [from, to] : {std::pair{"", "x"}, {"x", ""}, {"a", "a"}}) {
    auto e = planImportEdits("not go at all", from, to);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->empty());
  }
  auto bad = rewriteGoImports("import \"a\"\n", "a", "b");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text().substr(0, 4), "1:1:");
}

// A file gofmt leaves alone before a package move it leaves alone after it: a moved path
// takes its place in gofmt's order within its group, comments and names going with it.
TEST(GoMove, AMovedImportKeepsGofmtsOrderInItsGroup) {
  struct row {
    const char* name;
    std::string src, from, to, want;
  };
  const std::string head = "package p\n\nimport (\n";
  const std::string tail = ")\n\nvar _ = fmt.Println\n";
  // The rows cover a move down and a move up within a run. In the CRLF row the carriage returns
  // stay with their lines as the texts swap. In the last row d remains ahead of c, because the
  // comment line between them makes two runs of one import each.
  const std::vector<row> cases = {
      {"later in its group, the other group untouched",
       head + "\t\"fmt\"\n\t\"os\"\n\n\t\"example.com/m/alpha\"\n\t\"example.com/m/beta\"\n" + tail,
       "example.com/m/alpha", "example.com/m/zeta",
       head + "\t\"fmt\"\n\t\"os\"\n\n\t\"example.com/m/beta\"\n\t\"example.com/m/zeta\"\n" + tail},
      {"earlier, with its name and comment",
       head + "\t\"example.com/m/a\"\n\tz \"example.com/m/z\" // last\n" + tail,
       "example.com/m/z", "example.com/m/0",
       head + "\tz \"example.com/m/0\" // last\n\t\"example.com/m/a\"\n" + tail},
      {"a path below the moved one, CRLF lines",
       "package p\r\n\r\nimport (\r\n\t\"example.com/m/k\"\r\n\t\"example.com/m/util/x\"\r\n)\r\n",
       "example.com/m/util", "example.com/m/a/util",
       "package p\r\n\r\nimport (\r\n\t\"example.com/m/a/util/x\"\r\n\t\"example.com/m/k\"\r\n)\r\n"},
      {"a comment line parts the runs",
       head + "\t\"example.com/m/b\"\n\t// c\n\t\"example.com/m/c\"\n" + tail,
       "example.com/m/b", "example.com/m/d",
       head + "\t\"example.com/m/d\"\n\t// c\n\t\"example.com/m/c\"\n" + tail},
  };
  const bool gofmt = testing::havePeer("gofmt");
  scratchDir dir;
  for (const row& c : cases) {
    // Names the row in any failure reported below, since all rows share the same assertions.
    SCOPED_TRACE(c.name);
    auto r = rewriteGoImports(c.src, c.from, c.to);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->bytes, c.want);
    if (!gofmt) continue;
    // The peer agrees that both sides are formatted (CRLF sources gofmt would rewrite anyway).
    if (c.src.find('\r') != std::string::npos) continue;
    dir.write("before.go", c.src);
    dir.write("after.go", r->bytes);
    // gofmt -l prints the names of files whose formatting differs from its own, so empty output
    // accepts both. Checking the source from before the move as well shows that the row started
    // out formatted.
    EXPECT_EQ(testing::runOutput("gofmt -l " + dir.str() + "/before.go " + dir.str() + "/after.go"), "");
  }
  // Placed after the loop so that the expected bytes have been compared for every row before the
  // test is marked as skipped.
  if (!gofmt) GTEST_SKIP() << "gofmt is not installed: the peer's check was left out";
}

TEST(GoMove, ApplySpansInAnyOrder) {
  const std::string src = "0123456789";
  struct row {
    std::vector<spanEdit> edits;
    std::string want;
  };
  // Empty spans insert without removing, also at offset 0 and at the end, 10. Two insertions at
  // offset 2 keep the order given, and {8, 12} reaches past the ten bytes and is dropped whole.
  const std::vector<row> cases = {
      {{}, "0123456789"},
      {{{7, 9, "b"}, {1, 3, "a"}}, "0a3456b9"},
      {{{1, 3, "a"}, {7, 9, "b"}}, "0a3456b9"},
      {{{0, 0, "<"}, {10, 10, ">"}, {5, 5, "|"}}, "<01234|56789>"},
      {{{2, 2, "x"}, {2, 2, "y"}}, "01xy23456789"},
      {{{0, 10, ""}}, ""},
      {{{8, 12, "far"}}, "0123456789"},
  };
  for (const auto& c : cases) EXPECT_EQ(applySpans(src, c.edits), c.want);
}

TEST(GoMove, ValidIdent) {
  // Digits of other scripts follow the same rule as ASCII ones: allowed after the first character,
  // refused as the first. "\xFF" is not UTF-8, and "Func" passes because keywords are matched with
  // case.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"bee", true},  {"_2d", true},  {"ä", true},    {"包", true},     {"x٣", true},  {"_", true},
      {"2d", false},  {"", false},    {"a-b", false}, {"a b", false},   {"٣x", false}, {"\xFF", false},
      {"func", false}, {"package", false}, {"import", false}, {"fallthrough", false}, {"Func", true},
  };
  for (const auto& [s, want] : cases) EXPECT_EQ(validIdent(s), want) << s;
}

TEST(GoMove, RewritePackageDecl) {
  struct row {
    std::string src, name, want;
    int64_t edits;
  };
  // "2d" and "type" are no usable names and leave the source as it is with 0 edits. The last row
  // has a broken import after the clause and still succeeds, so the source past the package clause
  // must not matter.
  const std::vector<row> cases = {
      {"package a\n\nfunc F() {}\n", "bee", "package bee\n\nfunc F() {}\n", 1},
      {"// Package a.\npackage a // x\n", "_2d", "// Package a.\npackage _2d // x\n", 1},
      {"package bee\n", "bee", "package bee\n", 0},
      {"package a\n", "2d", "package a\n", 0},
      {"package a\n", "type", "package a\n", 0},
      {"package a_test\nimport \"unterminated\n", "b", "package b\nimport \"unterminated\n", 1},
  };
  for (const auto& c : cases) {
    auto r = rewritePackageDecl(c.src, c.name);
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_EQ(r->bytes, c.want);
    EXPECT_EQ(r->edits, c.edits);
  }
  // The name is valid here, so the source does get parsed, and the absent package clause becomes
  // an error instead of an unchanged result.
  EXPECT_FALSE(rewritePackageDecl("func f() {}\n", "b"));
  EXPECT_EQ(readPackageDecl("package x\n").value(), "x");
  EXPECT_FALSE(readPackageDecl(""));
}

TEST(GoMove, PackageNameOfAFolder) {
  // "---" loses every character and falls back to "main", "2fa" gains an underscore for its
  // leading digit, and so does a name starting with a digit of another script.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"My-Tool 2", "mytool2"}, {"2fa", "_2fa"}, {"---", "main"},   {"Über", "über"},
      {"a_b", "a_b"},           {"", "main"},    {"٣d", "_٣d"},
  };
  for (const auto& [folder, want] : cases) EXPECT_EQ(packageName(folder), want) << folder;
}

TEST(GoMove, TargetPackageName) {
  scratchDir d;
  d.write("b/b.go", "package bee\n");
  // Sorts before b.go, so the expected "bee" shows that test files are passed over even when they
  // come first.
  d.write("b/a_test.go", "package bee_test\n");
  d.mkdir("2d");
  d.write("t/x_test.go", "package t_test\n");
  d.write("t/y.go", "package tee\n");
  d.mkdir("u/a.go");  // a folder of that name cannot be read
  // In this folder a.go is a directory and b.go does not parse, so the search has to go on to c.go
  // and find "you".
  d.write("u/b.go", "not go\n");
  d.write("u/c.go", "package you\n");
  // A keyword cannot serve as the package name, so the result comes from the folder's own name,
  // "bad".
  d.write("bad/a.go", "package func\n");
  d.write("My-Tool 2/x.txt");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"b", "bee"}, {"2d", "_2d"}, {"t", "tee"}, {"u", "you"}, {"bad", "bad"}, {"My-Tool 2", "mytool2"}, {"missing", ""},
  };
  for (const auto& [folder, want] : cases) EXPECT_EQ(targetPackageName((d.path() / folder).string()), want) << folder;
}

TEST(GoMove, GoSourceFilesFollowNoLinks) {
  scratchDir d, outside;
  outside.write("o.go", "package o\n");
  d.write("a.go");
  d.write("b_test.go");
  d.write("c.txt");
  // The suffix is compared with case, so this file must not be listed.
  d.write("x.GO");
  d.write("sub/s.go");
  d.write(".hidden/h.go");
  d.write("vendor/v.go");
  d.write("node_modules/n.go");
  d.write("sub/vendor/v.go");
  // A folder whose name ends in ".go" is walked as a folder and must not be listed as a source
  // file.
  d.mkdir("dir.go");
  fs::create_symlink(outside.path() / "o.go", d.path() / "link.go");
  // Its target is listed already as a.go; following the link would report the same file twice. The
  // other two links lead out of the root.
  fs::create_symlink(d.path() / "a.go", d.path() / "inner.go");
  fs::create_directory_symlink(outside.path(), d.path() / "linked");
  const std::string r = d.str();
  // The comparison includes order: entries of a folder come sorted by name, and a subfolder's
  // files appear where its name falls.
  EXPECT_EQ(goSourceFiles(r), (std::vector<std::string>{r + "/a.go", r + "/b_test.go", r + "/sub/s.go"}));
  // The root itself may be named like a skipped folder.
  EXPECT_EQ(goSourceFiles(r + "/vendor"), std::vector<std::string>{r + "/vendor/v.go"});
  // A root that cannot be opened gives an empty list, the same result as a folder without Go
  // files.
  EXPECT_TRUE(goSourceFiles(r + "/missing").empty());
}

TEST(GoMove, RemapPath) {
  struct row {
    std::string path, want;
    bool moved;
  };
  // "/w/utility" merely begins with the same text as "/w/util", and "/w/Util" differs in case;
  // both must come back unmoved.
  const std::vector<row> cases = {
      {"/w/util", "/w/lib/util", true},
      {"/w/util/x/x.go", "/w/lib/util/x/x.go", true},
      {"/w/utility/u.go", "/w/utility/u.go", false},
      {"/w/Util/u.go", "/w/Util/u.go", false},
      {"/w/main.go", "/w/main.go", false},
  };
  for (const auto& c : cases) {
    const remapped r = remapPath(c.path, "/w/util", "/w/lib/util");
    EXPECT_EQ(r.path, c.want);
    EXPECT_EQ(r.moved, c.moved);
  }
}

}  // namespace
}  // namespace kestrava::files
