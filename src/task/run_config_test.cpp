/*
 * Table-driven checks of the text parsers and runner helpers: each table pairs an input with the
 * exact result and, when a row fails, prints the input. The configuration file is checked in both
 * directions against one golden text, so writing must give its bytes and reading must give back
 * the same struct. One test hands the written file to Python's json module as an independent
 * reader.
 */
#include "task/run_config.h"

#include <gtest/gtest.h>

#include <fstream>

#include "sys/process.h"
#include "sys/testing.h"

namespace kestrava::task {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

// Inside double quotes a backslash escapes only a quote or another backslash, so \n stays two
// characters. Inside single quotes it escapes nothing, so 'no \' already ends at its second quote.
// A quote left open runs to the end of the text and keeps its blanks.
TEST(ParseArgs, QuotingRules) {
  const std::pair<std::string_view, Args> cases[] = {
      {R"(-tags "integration e2e" -v)", {"-tags", "integration e2e", "-v"}},
      {"a'b c'd", {"ab cd"}},
      {R"("")", {""}},
      {R"(x "" y)", {"x", "", "y"}},
      {R"("a\nb")", {R"(a\nb)"}},
      {R"("say \"hi\" \\ now")", {R"(say "hi" \ now)"}},
      {R"('no \' escapes)", {R"(no \)", "escapes"}},
      {R"(open "rest of  line)", {"open", "rest of  line"}},
      {"open 'rest", {"open", "rest"}},
      {"  a \t\tb\r\n\nc  ", {"a", "b", "c"}},
      {"", {}},
      {" \t\n", {}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parseArgs(text), want) << text;
}

// A line is cut at its first "=", so B=2=3 gives B the value 2=3. An empty name drops the line,
// but an empty value is kept. Text that defines nothing must give nullopt, which does not compare
// equal to an empty map.
TEST(EnvFromLines, Lines) {
  const std::pair<std::string_view, std::optional<Env>> cases[] = {
      {"  # X=commented\n  A  =  one two  \nnoequals\nB=1\nB=2=3\n =nameless\nC=\n",
       Env{{"A", "one two"}, {"B", "2=3"}, {"C", ""}}},
      {"lower=x\r\nLOWER=y", Env{{"LOWER", "y"}, {"lower", "x"}}},
      {"# only a comment\n\nnothing", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(envFromLines(text), want) << text;
}

// The root has to match at a folder border: /ws2/a.go is not below /ws although the text begins
// the same way.
TEST(RunnerHelpers, PathsAndFamilies) {
  const std::tuple<std::string_view, std::string_view, std::string_view> rel[] = {
      {"/ws", "/ws/a/b.go", "a/b.go"}, {"/ws/", "/ws/a//b.go", "a/b.go"}, {"/ws", "/ws", "."},
      {"/ws", "/ws2/a.go", "/ws2/a.go"}, {"/ws", "/other/a.go", "/other/a.go"}, {"", "x/a.go", "x/a.go"},
      {"/", "/a.go", "a.go"},
  };
  for (auto [root, path, want] : rel) EXPECT_EQ(relPath(root, path), want) << root << " " << path;
  EXPECT_EQ(fileArg("-x.py"), "./-x.py");
  EXPECT_EQ(fileArg("a/-x.py"), "a/-x.py");

  // Each row holds the path, then the answers of isTSFamily and isPyFile. The extension is looked
  // for after the last slash, so a.ts/b has none.
  const std::tuple<std::string_view, bool, bool> fam[] = {
      {"a/b.ts", true, false}, {"B.TSX", true, false}, {"x.js", true, false}, {"x.mjs", true, false},
      {"x.cjs", true, false},  {"x.jsx", true, false}, {"x.mts", false, false}, {"x.cts", false, false},
      {"s.py", false, true},   {"s.PYI", false, true}, {"a.ts/b", false, false}, {"ts", false, false},
      {R"(a.py\b)", false, false},  // a backslash is a name character here
  };
  for (auto [path, ts, py] : fam) {
    EXPECT_EQ(isTSFamily(path), ts) << path;
    EXPECT_EQ(isPyFile(path), py) << path;
  }
}

// The scripts member is found in any letter case, but the script's own name is not. A wrong type
// at either level gives the same empty string as an absent script.
TEST(RunnerHelpers, PackageScripts) {
  const std::tuple<std::string_view, std::string_view> cases[] = {
      {R"({"scripts":{"test":"  jest --ci "}})", "jest --ci"},
      {R"({"Scripts":{"test":"mocha"},"name":"x"})", "mocha"},
      {R"({"scripts":{"build":"tsc"}})", ""},
      {R"({"scripts":{"Test":"x"}})", ""},  // script names are exact
      {R"({"scripts":{"test":1}})", ""},
      {R"({"scripts":[]})", ""},
      {"not json", ""},
      {"", ""},
  };
  for (auto [text, want] : cases) EXPECT_EQ(pkgScriptIn(text, "test"), want) << text;
}

// Blank lines and // comments may stand before the package clause, while a block comment there
// makes the answer false. The path counts as well: the same text is refused under a _test.go or
// .txt name.
TEST(RunnerHelpers, MainPackageFiles) {
  const std::tuple<std::string_view, std::string_view, bool> cases[] = {
      {"a/main.go", "// Command x.\n\npackage main\n\nfunc main() {}\n", true},
      {"a/main.go", "package  main  \r\nfunc main() {}", true},
      {"a/main_test.go", "package main\nfunc main() {}\n", false},
      {"a/lib.go", "package lib\nfunc main() {}\n", false},
      {"a/main.go", "package main\n", false},
      {"a/main.go", "/* block */\npackage main\nfunc main() {}\n", false},
      {"a/main.go", "package mainly\nfunc main() {}\n", false},
      {"a/main.txt", "package main\nfunc main() {}\n", false},
  };
  for (auto [path, text, want] : cases) EXPECT_EQ(isMainPackageFile(path, text), want) << text;
}

// The second entry gives every field a non-default value, with quotes in Args and a newline in
// Env, so that escaping and the optional members show up in the golden text. The first has no
// WorkDir or Env, so both must be left out there.
configsFile twoConfigs() {
  runConfig b{"集成", "./cmd/x", R"(-tags "integration e2e")", true, "p", "KFIX=1\n# note"};
  return {{defaultConfig(), b}, 1};
}

// There is no newline after the last brace, and the comparison is byte for byte. A change of
// member order or indentation in the writer needs the same change here.
constexpr std::string_view kTwoConfigs = R"({
  "configs": [
    {
      "name": "默认",
      "program": ".",
      "args": "",
      "stopOnEntry": false
    },
    {
      "name": "集成",
      "program": "./cmd/x",
      "args": "-tags \"integration e2e\"",
      "stopOnEntry": true,
      "workDir": "p",
      "env": "KFIX=1\n# note"
    }
  ],
  "active": 1
})";

TEST(ConfigsFile, GoldenBytesAndRoundTrip) {
  EXPECT_EQ(writeConfigsFile(twoConfigs()), kTwoConfigs);
  EXPECT_EQ(readConfigsFile(kTwoConfigs), twoConfigs());
}

// Python's json module, with indent 2 and non-ASCII kept, re-dumps the file to the same bytes.
TEST(ConfigsFile, PythonReadsAndRewritesTheSameBytes) {
  KESTRAVA_NEED_PROGRAM("python3");
  sys::testing::TempDir dir;
  const std::string path = dir / "run.json";
  // The stream is a temporary that is destroyed at the end of this statement, so the file is
  // flushed and closed before Python opens it.
  std::ofstream(path, std::ios::binary) << writeConfigsFile(twoConfigs());
  sys::SpawnOptions o;
  o.program = "python3";
  // sys.stdout.write adds no final newline, which print would, and a Python dict keeps the order
  // of the members it read.
  o.args = {"-c", "import json,sys; sys.stdout.write(json.dumps(json.load(open(sys.argv[1], encoding='utf-8')), "
                  "indent=2, ensure_ascii=False))",
            path};
  o.out = sys::Stdio::Pipe;
  auto r = sys::RunToEnd(o, 60s);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->out, kTwoConfigs);
}

// The one wrong type in name or active discards the whole list, while an active index out of range
// only becomes 0 and the entries survive.
TEST(ConfigsFile, LenientReading) {
  const configsFile def{{defaultConfig()}, 0};
  // Program stays empty here: an empty name in the older form is filled in from the default, a
  // missing program is not.
  runConfig old;
  old.Name = "默认";
  old.Args = "-v";
  runConfig named = old;
  named.Name = "mine";
  named.Program = "./x";
  runConfig a, b;
  a.Name = "a";
  b.Name = "b";
  const std::pair<std::string_view, configsFile> cases[] = {
      {R"({"name":"only a name"})", def},
      {R"({"name":"","args":"-v"})", {{old}, 0}},
      {R"({"NAME":"mine","Program":"./x","args":"-v","other":[1]})", {{named}, 0}},
      {R"({"configs":[{"name":"a"},{"name":"b"}],"active":5})", {{a, b}, 0}},
      {R"({"configs":[{"name":"a"},{"name":"b"}],"active":-1})", {{a, b}, 0}},
      {R"({"Configs":[{"name":"a"},{"name":"b"}],"ACTIVE":1})", {{a, b}, 1}},
      {R"({"configs":[],"active":0})", def},
      {R"({"configs":[{"name":1}]})", def},
      {R"({"configs":[{"name":"a"}],"active":"1"})", def},
      {R"([1,2])", def},
      {"{\"configs\":[{\"name\":\"a\"}", def},
      {"", def},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(readConfigsFile(text), want) << text;
}

}  // namespace
}  // namespace kestrava::task
