// The line diff against real git (histogram algorithm, indent heuristic, no context):
// seeded random pairs of small line lists and mutated copies of real source files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "diff/diff_test_util.h"
#include "diff/lines.h"
#include "base/test_paths.h"

namespace kestrava::diff {
namespace {

namespace fs = std::filesystem;
using lineList = std::vector<std::string>;

struct linePair {
  lineList a, b;
};

// Lines from a small alphabet, with blank and indented ones, so that blocks can slide
// and the indentation scores decide.
lineList randomLines(std::mt19937& rng, int maxLen) {
  // The empty string is listed twice, so it is drawn two times in sixteen, and several entries
  // differ only in their indentation.
  static const char* alphabet[] = {"a",     "b",          "c",      "",      "",    "  ",
                                   "{",     "}",          "    x",  "    y", "\tz", "        w",
                                   "    }", "func f() {", "return", "\t}"};
  // Both ends of this distribution are inclusive, hence the - 1 for the index, and a length of 0
  // gives an empty list.
  std::uniform_int_distribution<int> len(0, maxLen), pick(0, std::size(alphabet) - 1);
  lineList out(size_t(len(rng)));
  for (auto& l : out) l = alphabet[pick(rng)];
  return out;
}

// A copy with a few edits: deletions, insertions and duplicated blocks.
lineList mutate(std::mt19937& rng, const lineList& src, const lineList& pool, int edits) {
  lineList out = src;
  for (int e = 0; e < edits; e++) {
    // The size changes with each edit, so the range is rebuilt every time. It includes out.size(),
    // which lets an insertion land after the last line.
    std::uniform_int_distribution<size_t> at(0, out.size());
    size_t p = at(rng);
    size_t count = std::uniform_int_distribution<size_t>(1, 4)(rng);
    switch (rng() % 3) {
      case 0: out.erase(out.begin() + long(p), out.begin() + long(std::min(out.size(), p + count))); break;
      case 1:
        // Every line goes in at the same p, so the lines end up in the reverse of the order they
        // were drawn. The test for an empty pool also keeps the modulo from dividing by zero.
        for (size_t k = 0; k < count && !pool.empty(); k++)
          out.insert(out.begin() + long(p), pool[rng() % pool.size()]);
        break;
      default: {
        if (out.empty()) break;
        size_t from = rng() % out.size();
        size_t to = std::min(out.size(), from + count);
        // The block is copied out first because a vector must not be given a range of its own
        // elements to insert.
        lineList block(out.begin() + long(from), out.begin() + long(to));
        out.insert(out.begin() + long(p), block.begin(), block.end());
      }
    }
  }
  return out;
}

std::vector<linePair> randomPairs(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<linePair> out;
  for (int i = 0; i < count; i++) {
    linePair p;
    p.a = randomLines(rng, 24);
    // About one pair in four is two unrelated lists; the others are a list and a copy of it with
    // one to four edits.
    if (rng() % 4 == 0)
      p.b = randomLines(rng, 24);
    else
      p.b = mutate(rng, p.a, randomLines(rng, 8), 1 + int(rng() % 4));
    out.push_back(std::move(p));
  }
  return out;
}

lineList readLines(const fs::path& path) {
  std::ifstream in(path);
  lineList out;
  // getline drops the line feed, and writeLines puts one back after every line, so a file with or
  // without a final line feed yields the same list.
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::vector<linePair> sourcePairs(int perFile, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<linePair> out;
  // Copies of real source files, kept in testdata so that the pairs never change.
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(fs::path(KESTRAVA_TESTDATA) / "sources"))
    files.push_back(e.path());
  // Directory iteration has no fixed order, and all files draw from one generator, so without the
  // sort a file's mutations would depend on the file system.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    lineList src = readLines(f);
    for (int k = 0; k < perFile; k++) {
      lineList pool;
      // The pool holds lines of the file itself, so inserted lines repeat existing ones and give
      // the search ambiguous matches. An empty file leaves the pool empty.
      for (int q = 0; q < 6 && !src.empty(); q++) pool.push_back(src[rng() % src.size()]);
      out.push_back({src, mutate(rng, src, pool, 1 + int(rng() % 8))});
    }
  }
  return out;
}

void writeLines(const fs::path& path, const lineList& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const auto& l : lines) out << l << '\n';
}

// Hunks of one "@@ -a,b +c,d @@" header, as 0-based half-open ranges.
Hunk parseHeader(const std::string& line) {
  // Git leaves out a count of 1, as in "@@ -3 +3,2 @@", so both counts start at 1.
  long a, b = 1, c, d = 1;
  // Skips the four characters "@@ -".
  const char* p = line.c_str() + 4;
  char* q;
  a = std::strtol(p, &q, 10);
  if (*q == ',') b = std::strtol(q + 1, &q, 10);
  // q stands on the blank after the old range; adding 2 steps over " +".
  c = std::strtol(q + 2, &q, 10);
  if (*q == ',') d = std::strtol(q + 1, &q, 10);
  // With a count of 0 git names the line before the gap, which already is the 0-based position;
  // otherwise the 1-based start drops by one. So "@@ -5,0 +6,2 @@" becomes {5,5,5,7}.
  int64_t a0 = b == 0 ? a : a - 1, b0 = d == 0 ? c : c - 1;
  return {a0, a0 + b, b0, b0 + d};
}

// Runs one git over two folders of numbered files and returns the hunks per file.
std::map<int, std::vector<Hunk>> gitHunks(const fs::path& dir) {
  // The environment settings keep system and user configuration from changing the result. -U0
  // drops the context, so a header covers exactly the changed lines and can be compared with a
  // Hunk directly.
  std::string cmd =
      "cd '" + dir.string() +
      "' && GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null HOME=. git --no-pager diff --no-index "
      "--histogram --indent-heuristic -U0 --no-color --no-ext-diff --no-textconv --no-renames a b";
  std::map<int, std::vector<Hunk>> out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return out;
  std::string line;
  int current = -1;
  char buf[65536];
  while (std::fgets(buf, sizeof buf, f)) {
    line.assign(buf);
    // Content lines begin with '+' or '-' in this output, so source text that looks like a header
    // is not taken for one.
    if (line.rfind("diff --git ", 0) == 0) {
      // The text after the last slash is the file name, which is the pair's number: "diff --git
      // a/12 b/12" gives 12.
      current = std::atoi(line.substr(line.rfind('/') + 1).c_str());
      out[current];
    } else if (line.rfind("@@ ", 0) == 0 && current >= 0) {
      out[current].push_back(parseHeader(line));
    }
  }
  pclose(f);
  return out;
}

// Diffs every linePair with git, in a few batches run side by side.
std::vector<std::vector<Hunk>> gitAll(const std::vector<linePair>& pairs, const fs::path& root) {
  const int batches = 4;
  std::vector<std::map<int, std::vector<Hunk>>> results(batches);
  std::vector<std::thread> ts;
  for (int k = 0; k < batches; k++) {
    fs::path dir = root / std::to_string(k);
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    // Batch k takes pairs k, k + 4, k + 8 and so on. Files are named by the index in the whole
    // list, so the results of all batches merge without renumbering.
    for (size_t i = size_t(k); i < pairs.size(); i += batches) {
      writeLines(dir / "a" / std::to_string(i), pairs[i].a);
      writeLines(dir / "b" / std::to_string(i), pairs[i].b);
    }
    // Each thread writes only its own element of a vector that never grows, so no lock is needed.
    // k and dir are captured by value because they change or end with each turn of the loop.
    ts.emplace_back([&results, k, dir] { results[size_t(k)] = gitHunks(dir); });
  }
  for (auto& t : ts) t.join();
  // Git prints nothing for equal files, so such a pair keeps an empty hunk list, which is also
  // what Lines returns for it.
  std::vector<std::vector<Hunk>> out(pairs.size());
  for (auto& r : results)
    for (auto& [i, hs] : r) out[size_t(i)] = std::move(hs);
  return out;
}

// Writes the form that parseQuoted reads back: a tab becomes \t, and quotes and backslashes get a
// backslash in front.
std::string quote(const std::string& l) {
  std::string out = "\"";
  for (char c : l) {
    if (c == '\t')
      out += "\\t";
    else if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out + "\"";
}

std::string hunkText(const std::vector<Hunk>& hs) {
  std::string out;
  for (const Hunk& h : hs)
    out += " {" + std::to_string(h.A0) + "," + std::to_string(h.A1) + "," + std::to_string(h.B0) + "," +
           std::to_string(h.B1) + "}";
  return out;
}

// A linePair on which this diff deliberately gives other hunks than git.
struct known {
  linePair p;
  std::vector<Hunk> ours, git;
};

// Produces an entry in the layout loadKnown reads, with the first line left as a placeholder for
// the reason.
std::string fixtureText(const linePair& p, const std::vector<Hunk>& ours, const std::vector<Hunk>& git) {
  std::string out = "# <why it differs>\nold";
  for (const auto& l : p.a) out += " " + quote(l);
  out += "\nnew";
  for (const auto& l : p.b) out += " " + quote(l);
  return out + "\nours" + hunkText(ours) + "\ngit" + hunkText(git) + "\n";
}

lineList parseQuoted(std::string_view s) {
  lineList out;
  // Text outside quotes is ignored. The inner loop stops on the closing quote and the outer i++
  // steps past it, so "" yields one empty line.
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '"') continue;
    std::string l;
    for (i++; i < s.size() && s[i] != '"'; i++) {
      if (s[i] == '\\' && i + 1 < s.size()) {
        i++;
        // Only \t has a special meaning; any other escaped character stands for itself.
        l += s[i] == 't' ? '\t' : s[i];
      } else {
        l += s[i];
      }
    }
    out.push_back(l);
  }
  return out;
}

std::vector<Hunk> parseHunks(const std::string& s) {
  std::vector<Hunk> out;
  for (size_t i = s.find('{'); i != std::string::npos; i = s.find('{', i + 1)) {
    Hunk h;
    std::sscanf(s.c_str() + i, "{%ld,%ld,%ld,%ld}", &h.A0, &h.A1, &h.B0, &h.B1);
    out.push_back(h);
  }
  return out;
}

// testdata/git_differs.txt: a "#" line saying why, then the old and new lines and the
// two results, per linePair.
std::vector<known> loadKnown() {
  std::ifstream in(fs::path(KESTRAVA_TESTDATA) / "git_differs.txt");
  std::vector<known> out;
  bool commented = false;
  for (std::string l; std::getline(in, l);) {
    // Each "# " line opens a new entry, so a reason has to fit on one line.
    if (l.rfind("# ", 0) == 0) {
      commented = true;
      out.emplace_back();
    } else if (l.rfind("old", 0) == 0 && commented) {
      out.back().p.a = parseQuoted(l.substr(3));
    } else if (l.rfind("new", 0) == 0 && commented) {
      out.back().p.b = parseQuoted(l.substr(3));
    } else if (l.rfind("ours", 0) == 0 && commented) {
      out.back().ours = parseHunks(l);
    } else if (l.rfind("git", 0) == 0 && commented) {
      out.back().git = parseHunks(l);
      // The "git" line closes the entry and so must come last; whatever follows is ignored until
      // the next "# " line.
      commented = false;
    }
  }
  return out;
}

class GitDiff : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("git --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
    // The process id keeps test runs going on at the same time apart; leftovers under the same
    // name are removed before use.
    root = fs::temp_directory_path() / ("kestrava-diff-" + std::to_string(::getpid()));
    fs::remove_all(root);
  }
  void TearDown() override { fs::remove_all(root); }

  // Every linePair agrees with git, or is a known linePair whose two results are as recorded.
  void compare(const std::vector<linePair>& pairs) {
    auto want = gitAll(pairs, root);
    std::map<std::pair<lineList, lineList>, const known*> byPair;
    // Keyed by the full text of both sides, so a generated pair is recognised wherever it turns
    // up. The pointers rely on knownPairs staying unchanged during the loop.
    for (const auto& k : knownPairs) byPair[{k.p.a, k.p.b}] = &k;
    int unexplained = 0;
    for (size_t i = 0; i < pairs.size(); i++) {
      const auto& p = pairs[i];
      auto got = Lines(std::span<const std::string>(p.a), std::span<const std::string>(p.b));
      // Validity is checked before the comparison with git, so even a known difference must be
      // well formed and turn the old lines into the new ones.
      ASSERT_TRUE(testing::wellFormed(got, int64_t(p.a.size()), int64_t(p.b.size()))) << "linePair " << i;
      ASSERT_EQ(testing::applyHunks(p.a, p.b, got), p.b) << "linePair " << i;
      if (got == want[i]) continue;
      auto k = byPair.find({p.a, p.b});
      // Both results must match the record, so a change on either side shows up even for a known
      // pair.
      if (k != byPair.end() && k->second->ours == got && k->second->git == want[i]) continue;
      // Every mismatch is counted, but only the first 500 are printed.
      if (++unexplained <= 500)
        ADD_FAILURE() << "linePair " << i << " differs from git:\n" << fixtureText(p, got, want[i]);
    }
    EXPECT_EQ(unexplained, 0);
  }

  std::vector<known> knownPairs = loadKnown();

  fs::path root;
};

// Checks the recorded pairs directly, whether or not the generators below happen to draw them.
TEST_F(GitDiff, KnownDifferencesStillHold) {
  ASSERT_FALSE(knownPairs.empty());
  std::vector<linePair> pairs;
  for (const auto& k : knownPairs) pairs.push_back(k.p);
  auto want = gitAll(pairs, root);
  for (size_t i = 0; i < pairs.size(); i++) {
    const auto& p = pairs[i];
    EXPECT_EQ(Lines(std::span<const std::string>(p.a), std::span<const std::string>(p.b)), knownPairs[i].ours)
        << "known linePair " << i;
    EXPECT_EQ(want[i], knownPairs[i].git) << "known linePair " << i;
    // An entry whose two results are equal is no difference and does not belong in the list.
    EXPECT_NE(knownPairs[i].ours, knownPairs[i].git) << "known linePair " << i;
  }
}

TEST_F(GitDiff, RandomSmallLists) { compare(randomPairs(2400, 20261215)); }

TEST_F(GitDiff, MutatedSourceFiles) { compare(sourcePairs(60, 4242)); }

}  // namespace
}  // namespace kestrava::diff
