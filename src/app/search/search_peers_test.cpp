// Search in files beside git grep and ripgrep on a generated tree: the same (path, line)
// hits for literal queries, with and without case, the limit lifted.
#include <filesystem>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "app/search/search.h"
#include "app/testing/headless_app.h"
#include "app/testing/test_files.h"
#include "base/format.h"

namespace kestrava::app {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessApp;
using testing::runCommand;
using testing::writeFile;
using hitSet = std::set<std::pair<std::string, int64_t>>;

// About 300 files in nested folders, some of them ignored, with CJK text, long lines, and
// final newlines present or not.
void makeTree(const fs::path& w) {
  std::mt19937 rnd(71);
  const std::vector<std::string> words = {"func",   "Func", "FUNC",   "return", "needle", "Needle", "函数", "错误",
                                          "处理",   "x",    "y := 1", "{",      "}",      "//",     "值",   "Return"};
  const std::vector<std::string> dirs = {"", "a/", "a/b/", "a/b/c/", "中文/", "gen/", "logs/", "deep/1/2/3/4/"};
  writeFile(w / ".gitignore", "gen/\n*.log\n");
  for (int i = 0; i < 300; i++) {
    std::string text;
    const int lines = 1 + int(rnd() % 40);
    for (int l = 0; l < lines; l++) {
      const int n = rnd() % 17 == 0 ? 400 + int(rnd() % 400) : int(rnd() % 12);
      for (int k = 0; k < n; k++) text += words[rnd() % words.size()] + " ";
      text += "\n";
    }
    if (i % 3 == 0) text.pop_back();  // no final newline
    const std::string& dir = dirs[size_t(i) % dirs.size()];
    writeFile(w / Sprintf("%sf%03d.%s", dir, i, i % 5 == 0 ? "log" : i % 2 ? "go" : "txt"), text);
  }
}

// "path:line:..." lines of a peer's output as a set.
hitSet parse(const std::string& out) {
  hitSet s;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t a = line.find(':'), b = line.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    std::string path = line.substr(0, a);
    if (path.starts_with("./")) path = path.substr(2);
    s.emplace(path, std::stoll(line.substr(a + 1, b - a - 1)));
  }
  return s;
}

TEST(SearchPeers, SameHitsAsGitGrepAndRipgrep) {
  HeadlessApp h;
  const fs::path w = fs::path(h.home()) / "tree";
  makeTree(w);
  h->setRoot(w.string());
  ASSERT_TRUE(h.settle());
  ASSERT_GE(h->workspaceFiles(w.string())->size(), 200u);
  const std::string cd = "cd '" + w.string() + "' && ";
  for (const std::string q : {"func", "Needle", "函数", "错误 处理", "y := 1", "Return return", "zzz"}) {
    for (bool matchCase : {true, false}) {
      SCOPED_TRACE(q + (matchCase ? " (case)" : " (no case)"));
      hitSet got;
      for (const auto& it : h->searchInWorkspace(w.string(), q, 1 << 30, {.matchCase = matchCase}).hits)
        got.emplace(it.Label, it.Line);
      const std::string i = matchCase ? "" : "-i ";
      const hitSet git = parse(runCommand(cd + "git -c core.quotePath=false grep --no-index --exclude-standard -n -I -F " +
                                          i + "-e '" + q + "' 2>/dev/null"));
      const hitSet rg = parse(runCommand(cd + "rg -n -F --no-require-git --no-heading " + i + "-e '" + q + "' 2>/dev/null"));
      EXPECT_EQ(got, git);
      EXPECT_EQ(got, rg);
      if (q != "zzz") EXPECT_FALSE(got.empty());
    }
  }
}

}  // namespace
}  // namespace kestrava::app
