// Ignore rules: the documented cases, the glob matcher, and git's own verdicts on a
// scratch repository.
#include "files/ignore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "files/glob.h"
#include "files/test_util.h"
#include "files/walk.h"

namespace kestrava::files {
namespace {

using testing::scratchDir;

struct ignoreCase {
  const char* rules;
  const char* path;
  bool isDir;
  bool ignored;
};

TEST(IgnoreRules, Cases) {
  const ignoreCase cases[] = {
      {"*.log", "a/b/c.log", false, true},
      {"*.log", "x.log", true, true},
      {"*.log", "a/x.log/y.go", false, true},  // a folder above matches
      {"/build", "build", true, true},
      {"/build", "src/build", true, false},
      {"build", "build", true, true},
      {"build", "src/build", true, true},
      {"docs/", "docs", true, true},
      {"docs/", "a/b/docs", true, true},
      {"docs/", "docs", false, false},
      {"*.log\n!keep.log", "keep.log", false, false},
      {"!keep.log\n*.log", "keep.log", false, true},
      {"\\#notes", "#notes", false, true},
      {"#notes", "#notes", false, false},
      {"\\!bang", "!bang", false, true},
      {"a/**/b", "a/b", false, true},
      {"a/**/b", "a/x/b", false, true},
      {"a/**/b", "a/x/y/b", false, true},
      {"a/**/b", "a/x/y/c", false, false},
      {"a/**", "a", true, true},
      {"a/**", "a/x/y", false, true},
      {"**/gen", "gen", true, true},
      {"**/gen", "p/q/gen", true, true},
      {"src/gen", "src/gen", true, true},
      {"src/gen", "src/gen/x.go", false, false},
      {"src/gen", "lib/src/gen", true, false},
      {"foo   ", "foo", false, true},
      {"foo\t\r", "foo", false, true},
      {"/", "anything", false, false},
      {"", "anything", false, false},
      {"*.go", ".", true, false},
      {"*.go", "", false, false},
      {"*.go", "./main.go", false, true},
      {"data[0-9].csv", "data7.csv", false, true},
      {"data[0-9].csv", "datax.csv", false, false},
      {"file[^ab].c", "filec.c", false, true},
      {"file[^ab].c", "filea.c", false, false},
      {"out?.txt", "out1.txt", false, true},
      {"out?.txt", "out12.txt", false, false},
      {"?.txt", "é.txt", false, true},  // "?" takes one code point, not one byte
      {"[é].txt", "é.txt", false, true},
      {"Makefile", "makefile", false, false},  // case-sensitive
      {"[abc", "[abc", false, false},          // malformed: matches nothing
      {"a\\*b", "a*b", false, true},
      {"a\\*b", "axb", false, false},
      {"a\\b", "a\\b", false, false},  // "\" quotes: the pattern is "ab"
      {"a\\b", "ab", false, true},
  };
  for (const auto& c : cases) {
    ignoreSet rules = parseIgnoreRules(c.rules);
    EXPECT_EQ(ignored(rules, c.path, c.isDir), c.ignored)
        << "rules " << ::testing::PrintToString(std::string(c.rules)) << " path " << c.path
        << (c.isDir ? " (folder)" : "");
  }
}

TEST(IgnoreRules, ParsedFields) {
  ignoreSet rules = parseIgnoreRules("# c\n\n!/a/b/\n\\!x\nc/d\r\n");
  ASSERT_TRUE(rules);
  ASSERT_EQ(rules->rules.size(), 3u);
  const auto& a = rules->rules[0];
  EXPECT_EQ(a.segs, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(a.negate && a.dirOnly && a.hasPath);
  const auto& x = rules->rules[1];
  EXPECT_EQ(x.segs, std::vector<std::string>{"!x"});
  EXPECT_FALSE(x.negate || x.dirOnly || x.hasPath);
  EXPECT_TRUE(rules->rules[2].hasPath);
  EXPECT_FALSE(parseIgnoreRules("# only\n\n   \n/\n"));
}

TEST(IgnoreRules, Load) {
  scratchDir ws;
  EXPECT_FALSE(loadIgnoreRules(ws.str()));  // no file
  EXPECT_FALSE(loadIgnoreRules(""));
  ws.write(".gitignore", "# nothing\n");
  EXPECT_FALSE(loadIgnoreRules(ws.str()));
  ws.write(".gitignore", "*.tmp\n");
  ignoreSet rules = loadIgnoreRules(ws.str());
  ASSERT_TRUE(rules);
  EXPECT_TRUE(rules->match("x/y.tmp", false));
}

TEST(IgnoreRules, MatchSegs) {
  using segs = std::vector<std::string>;
  using path = std::vector<std::string_view>;
  EXPECT_TRUE(matchSegs(segs{"**"}, path{}));
  EXPECT_TRUE(matchSegs(segs{"a", "**"}, path{"a"}));
  EXPECT_TRUE(matchSegs(segs{"**", "b", "**", "c"}, path{"x", "b", "y", "z", "c"}));
  EXPECT_FALSE(matchSegs(segs{"**", "b", "**", "c"}, path{"x", "b", "y", "z"}));
  EXPECT_FALSE(matchSegs(segs{"a", "b"}, path{"a"}));
  EXPECT_FALSE(matchSegs(segs{"a"}, path{"a", "b"}));
  EXPECT_TRUE(matchSegs(segs{"*", "*.go"}, path{"cmd", "main.go"}));
}

TEST(Glob, Segments) {
  struct globCase {
    const char* pattern;
    const char* name;
    bool match;
  };
  const globCase cases[] = {
      {"*", "", true},         {"*", "abc", true},      {"a*c", "abbbc", true},
      {"a*c", "abcd", false},  {"*a*b", "xaayb", true}, {"*.tar.gz", "x.tar.gz", true},
      {"?", "", false},        {"??", "中文", true},    {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false}, {"[^a-c]x", "dx", true}, {"[]", "]", false},
      {"[a-]", "a", false},    {"[\\]]", "]", true},    {"[\\-]", "-", true},
      {"a\\", "a", false},     {"[z-a]", "m", false},   {"*[", "x[", false},
      {"\xff", "\xff", true},  {"?", "\xff", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(globMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

// The rules git is asked about: comments, negation, anchoring, folder-only rules, "**" at
// the front, middle and end, "?", classes with ranges and "^", "\#", "\!", trailing blanks.
constexpr const char* peerRules =
    "# generated test rules\n"
    "*.log\n"
    "!keep.log\n"
    "/build\n"
    "docs/\n"
    "tmp\n"
    "\\#notes\n"
    "\\!bang\n"
    "**/gen\n"
    "a/**/z\n"
    "cache/**\n"
    "src/*.tmp\n"
    "out?.txt\n"
    "data[0-9].csv\n"
    "file[^ab].c\n"
    "img[a-cx].png\n"
    "/root.txt\n"
    "lib/vendor/\n"
    "**/deep/*.go\n"
    "*.o   \n"
    "*~\n"
    "!important.o\n"
    "x/y\n"
    "[Tt]est*.dat\n"
    "*.bak\n"
    "!/keep/*.bak\n"
    "nested/**\n"
    "node?\n"
    "# another comment\n"
    "*.swp \t\n"
    "foo/bar/\n"
    "!logs\n";

struct peerTree {
  std::vector<std::string> files;
  std::set<std::string> folders;
};

// 200 paths (files and the folders above them) from names that the rules above touch.
peerTree makePeerTree() {
  const char* folders[] = {"a", "src",  "docs", "tmp", "gen", "deep",   "cache", "lib",   "vendor",
                           "x", "keep", "logs", "b",   "foo", "nested", "build", "z.log", "y"};
  const char* names[] = {"keep.log",  "app.log",   "main.go",   "#notes",    "!bang",       "z",
                         "root.txt",  "out1.txt",  "outab.txt", "data3.csv", "datax.csv",   "filec.c",
                         "filea.c",   "imgb.png",  "imgy.png",  "x.o",       "important.o", "y",
                         "Test1.dat", "test.dat",  "r.bak",     "n~",        "node1",       "e.swp",
                         "bar",       "readme.md", "docs",      "tmp",       "build",       "w.tmp"};
  std::mt19937 rng(37);
  peerTree t;
  std::set<std::string> files;
  while (t.files.size() + t.folders.size() < 200) {
    int depth = int(rng() % 4);
    std::string rel;
    std::vector<std::string> above;
    for (int i = 0; i < depth; i++) {
      rel += folders[rng() % std::size(folders)];
      above.push_back(rel);
      rel += '/';
    }
    rel += names[rng() % std::size(names)];
    bool clash = files.count(rel) || t.folders.count(rel);
    for (const auto& f : above) clash = clash || files.count(f);
    if (clash) continue;
    size_t newFolders = 0;
    for (const auto& f : above) newFolders += !t.folders.count(f);
    if (t.files.size() + t.folders.size() + newFolders + 1 > 200) continue;
    files.insert(rel);
    t.files.push_back(rel);
    for (const auto& f : above) t.folders.insert(f);
  }
  return t;
}

// Left out by the walk: the path itself or a folder above it is ignored.
bool leftOut(const ignoreSet& rules, const std::string& rel, bool isDir) {
  for (size_t k = rel.find('/'); k != std::string::npos; k = rel.find('/', k + 1))
    if (ignored(rules, rel.substr(0, k), true)) return true;
  return ignored(rules, rel, isDir);
}

// git check-ignore's verdicts (-z: source, line, pattern, path per record).
std::map<std::string, std::string> gitVerdicts(const scratchDir& ws, const std::vector<std::string>& paths) {
  std::string input;
  for (const auto& p : paths) input += p + '\0';
  ws.write(".paths", input);
  std::string env =
      "HOME='" + ws.str() + "' GIT_CONFIG_GLOBAL='" + ws.str() + "/.gitconfig' GIT_CONFIG_NOSYSTEM=1 ";
  std::string out = testing::runOutput("cd '" + ws.str() + "' && " + env + "git init -q . && " + env +
                                       "git check-ignore --no-index -v -n -z --stdin < .paths");
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t i = 0; i < out.size(); i++)
    if (out[i] == '\0') {
      fields.push_back(out.substr(start, i - start));
      start = i + 1;
    }
  std::map<std::string, std::string> verdicts;  // path -> matching pattern ("" for none)
  for (size_t i = 0; i + 3 < fields.size(); i += 4) verdicts[fields[i + 3]] = fields[i + 2];
  return verdicts;
}

// Where the walk and git disagree by design, and why; empty for any other path.
std::string knownDifference(const std::string& p) {
  // "a/**" also matches the folder "a" itself, so the walk skips it whole; git keeps
  // the folder and may re-include entries below it.
  if (p == "cache" || p == "nested" || p.starts_with("cache/") || p.starts_with("nested/"))
    return "x/** matches x";
  // Trailing tabs are stripped; git keeps them as part of the pattern.
  if (p.ends_with(".swp")) return "trailing tab";
  // A name rule is tried on every segment of a path, so "!logs" re-includes all that
  // lies below a folder "logs"; git re-includes only the folder itself.
  if (p.starts_with("logs/") || p.find("/logs/") != std::string::npos) return "negated name below";
  return "";
}

TEST(IgnoreRules, AgreesWithGit) {
  if (!testing::havePeer("git")) GTEST_SKIP() << "git is not installed";
  scratchDir ws;
  peerTree tree = makePeerTree();
  for (const auto& f : tree.files) ws.write(f);
  for (const auto& d : tree.folders) ws.mkdir(d);
  ws.write(".gitignore", peerRules);
  ws.write(".gitconfig", "");

  std::vector<std::string> paths = tree.files;
  paths.insert(paths.end(), tree.folders.begin(), tree.folders.end());
  ASSERT_EQ(paths.size(), 200u);
  auto verdicts = gitVerdicts(ws, paths);
  ASSERT_EQ(verdicts.size(), paths.size());

  ignoreSet rules = loadIgnoreRules(ws.str());
  ASSERT_TRUE(rules);
  ASSERT_EQ(rules->rules.size(), 30u);
  int differences = 0;
  std::map<std::string, int> seen;
  for (const auto& p : paths) {
    bool isDir = tree.folders.count(p) > 0;
    const std::string& pattern = verdicts[p];
    bool gitIgnores = !pattern.empty() && pattern[0] != '!';
    bool ours = leftOut(rules, p, isDir);
    if (ours == gitIgnores) continue;
    std::string why = knownDifference(p);
    bool known = !why.empty();
    if (known) seen[why]++;
    if (!known) {
      differences++;
      ADD_FAILURE() << p << (isDir ? "/" : "") << ": git " << (gitIgnores ? "ignores" : "keeps") << " ("
                    << pattern << "), we " << (ours ? "ignore" : "keep");
    }
  }
  EXPECT_EQ(differences, 0);
  // Each known difference shows up in this tree, so the list stays honest.
  EXPECT_EQ(seen.size(), 3u);
}

// One rule at a time against git on patterns where matchers tend to part ways. Where the
// verdicts differ by design the case says why; every other case must agree.
TEST(IgnoreRules, TrickyPatternsAgreeWithGit) {
  if (!testing::havePeer("git")) GTEST_SKIP() << "git is not installed";
  struct tricky {
    const char* rule;
    std::vector<std::string> paths;  // a trailing "/" marks a folder
    const char* why;                 // empty: git and we agree on every path
  };
  const tricky cases[] = {
      {"**/", {"a/", "b", "c/d"}, ""},
      {"a/**b", {"a/b", "a/xb", "a/x/b"}, ""},
      {"/*.c", {"x.c", "d/x.c"}, ""},
      {"*.c/", {"x.c/", "y.c"}, ""},
      {"\\*star", {"*star", "xstar"}, ""},
      {" lead", {"lead", " lead"}, ""},
      {"a/b/", {"a/b/", "c/b", "x/a/b/"}, ""},
      {"**/a/b", {"x/a/b/", "a/b", "y/z/a/b/q"}, ""},
      {"*/b", {"a/b", "x/a/b"}, ""},
      {"a/*", {"a/b", "a/c/d", "a/"}, ""},
      {"x[", {"x[", "x"}, ""},
      {"[a\\]]", {"]", "a", "\\"}, ""},
      {"*.[oa]", {"x.o", "x.a", "x.c"}, ""},
      {"foo/\r", {"foo/", "bar/foo"}, ""},
      {"!", {"!", "a"}, ""},
      {"///", {"a"}, ""},
      {"[^中]x", {"中x", "ax"}, ""},
      {"[!a]x", {"ax", "bx", "!x"}, "only ^ negates a class; git also takes !"},
      {"[]a]x", {"]x", "ax", "bx"}, "an unquoted ] opening a class is malformed; git takes it literally"},
      {"[a-]x", {"ax", "-x"}, "a range without its end is malformed; git takes - literally"},
      {"[[:alpha:]]x", {"ax", "1x"}, "no POSIX classes"},
      {"foo\\ ", {"foo ", "foo"}, "trailing blanks go even after a backslash; git keeps the quoted one"},
      {"中?", {"中文"}, "? takes a code point; git takes a byte"},
      {"doc/**/", {"doc/", "doc/y"}, "x/** matches x"},
      {"b\n!**/*/", {"b/ab"}, "a name rule matches any folder above, even one a later rule re-included"},
  };
  // Each case in a folder of its own with its own .gitignore, whose rules git reads
  // relative to that folder, so one git call answers for all of them.
  scratchDir ws;
  ws.write(".gitconfig", "");
  std::vector<std::string> all;
  std::set<std::string> folders;
  for (size_t i = 0; i < std::size(cases); i++) {
    std::string dir = "c" + std::to_string(i) + "/";
    ws.write(dir + ".gitignore", std::string(cases[i].rule) + "\n");
    for (std::string p : cases[i].paths) {
      if (p.ends_with('/')) {
        p.pop_back();
        ws.mkdir(dir + p);
        folders.insert(dir + p);
      } else {
        ws.write(dir + p);
      }
      all.push_back(dir + p);
    }
  }
  auto verdicts = gitVerdicts(ws, all);
  ASSERT_EQ(verdicts.size(), all.size());
  for (size_t i = 0; i < std::size(cases); i++) {
    const tricky& c = cases[i];
    std::string dir = "c" + std::to_string(i) + "/";
    ignoreSet rules = parseIgnoreRules(std::string(c.rule) + "\n");
    int differences = 0;
    for (std::string p : c.paths) {
      bool isDir = p.ends_with('/');
      if (isDir) p.pop_back();
      const std::string& pattern = verdicts[dir + p];
      bool gitIgnores = !pattern.empty() && pattern[0] != '!';
      bool ours = rules && leftOut(rules, p, isDir);
      differences += ours != gitIgnores;
      if (ours != gitIgnores && !*c.why)
        ADD_FAILURE() << "rule '" << c.rule << "', " << p << ": git " << gitIgnores << ", we " << ours;
    }
    // A listed difference must still show, or its reason is stale.
    if (*c.why) EXPECT_GT(differences, 0) << "rule '" << c.rule << "' now agrees with git";
  }
}

}  // namespace
}  // namespace kestrava::files
