/*
 * Checks the go vet reader first on literal lines, then on what the installed go tool prints for
 * the fixture module. The literal cases compare whole rows against the root /w. The real run adds
 * a package with a type error to the scratch copy, so that both an analysis finding and a type
 * error have to come through as rows.
 */
#include "task/vet_output.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "sys/process.h"
#include "sys/testing.h"
#include "base/test_paths.h"

namespace kestrava::task {
namespace {

// An empty want means that the line must give no row at all.
TEST(ParseVetOutput, Lines) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<Problem> want;
  } cases[] = {
      {"relative with column", "./p/p.go:7:2: self-assignment of s to s",
       {{"/w/p/p.go", 7, 2, "self-assignment of s to s", 0, "vet"}}},
      {"no column, colons in the message", "p/p.go:12: want: x: y",
       {{"/w/p/p.go", 12, 1, "want: x: y", 0, "vet"}}},
      {"a type error", "vet: q/q.go:3:23: cannot use \"x\" (untyped string constant) as int value in return statement",
       {{"/w/q/q.go", 3, 23, "cannot use \"x\" (untyped string constant) as int value in return statement", 0, "vet"}}},
      {"absolute, cleaned", "/w/a/../b.go:4:1: m", {{"/w/b.go", 4, 1, "m", 0, "vet"}}},
      {"line not a number", "p/p.go:x:2: m", {}},
      {"no line", "p/p.go: m", {}},
      {"package header", "# example.org/kfix/app/p", {}},
      {"CR LF", "p/p.go:7:2: m \r\n", {{"/w/p/p.go", 7, 2, "m", 0, "vet"}}},
      {"column only", "p/p.go:7:2", {{"/w/p/p.go", 7, 2, "", 0, "vet"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseVetOutput("/w", c.line), c.want) << c.name;
  auto two = parseVetOutput("/w", "# p\np/p.go:1:1: a\n\np/p.go:2: b\n");
  // Stops the test here if a row is missing, because two[1] would otherwise read past the end.
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].Text, "b");
}

// go vet itself on the fixture, with the spare type error copied in.
TEST(ParseVetOutput, RealGoVet) {
  if (!sys::LookPath("go")) GTEST_SKIP() << "go is not installed (scripts/setup installs it)";
  sys::testing::GoScratch mod(KESTRAVA_TESTDATA + "/gomod", KESTRAVA_GOCACHE);
  std::filesystem::create_directories(mod / "q");
  // Under its .txt name the go tool ignores the file; as q/q.go it becomes a package that does not
  // type-check.
  std::filesystem::copy_file(mod / "typeerr.go.txt", mod / "q/q.go");
  sys::SpawnOptions o;
  o.program = "go";
  o.args = {"vet", "./..."};
  o.dir = mod.root();
  o.env = mod.env();
  for (char** e = environ; *e; ++e) o.env->push_back(*e);  // the go tool's own entries win
  o.out = sys::Stdio::Pipe;
  // go vet prints its findings on standard error, so that stream has to be captured too for r->out
  // to hold them.
  o.err = sys::Stdio::Output;
  auto r = sys::RunToEnd(o, std::chrono::seconds(120));
  ASSERT_TRUE(r);
  // Findings make go vet exit with a failure, so success here would mean that it found nothing.
  EXPECT_FALSE(r->exit.Success()) << r->out;
  auto rows = parseVetOutput(mod.root(), r->out);
  // The checks in the loop run only for rows that exist. These two flags make the test fail when
  // either file gives no row.
  bool self = false, typed = false;
  for (const Problem& p : rows) {
    SCOPED_TRACE(p.Path + ":" + std::to_string(p.Line) + ":" + std::to_string(p.Col) + " " + p.Text);
    if (p.Path == mod / "p/p.go") {
      self = true;
      EXPECT_EQ(p.Line, 7);
      EXPECT_EQ(p.Col, 2);  // vet's own column
      EXPECT_NE(p.Text.find("self-assignment"), std::string::npos);
    }
    if (p.Path == mod / "q/q.go") {
      typed = true;
      EXPECT_EQ(p.Line, 3);
    }
  }
  EXPECT_TRUE(self && typed) << r->out;
}

}  // namespace
}  // namespace kestrava::task
