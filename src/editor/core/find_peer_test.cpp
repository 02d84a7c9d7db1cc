// The finder against real programs on the Go sources of the installed toolchain: grep for
// literal, whole-word and simple extended expressions, a plain RE2 loop for every regular
// expression, and Python's re.sub for a Replace All with a template.
#include <re2/re2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "editor/core/find.h"
#include "editor/core/testing/find_test_util.h"
#include "editor/core/typing.h"

namespace kestrava::editor {
namespace {

namespace fs = std::filesystem;
using Fixture = testing::FindFixture;

// Returns what the command writes to standard output. The exit status is dropped and a failed
// popen gives an empty string, so callers judge success by the output alone.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Reads in binary, so offsets count the file's own bytes. A file that can't be opened gives an
// empty string, which the Python test uses to notice missing output.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Inside single quotes the shell treats nothing as special except the quote itself. Each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Every seventeenth Go file of the toolchain's sources, test data left out: about 300.
const std::vector<fs::path>& goFiles() {
  // Initialised on the first call, so the toolchain query and the directory walk run once per
  // process and every test sees the same files.
  static const std::vector<fs::path> files = [] {
    std::vector<fs::path> all;
    std::string root = run("go env GOROOT 2>/dev/null");
    while (!root.empty() && (root.back() == '\n' || root.back() == ' ')) root.pop_back();
    // An empty list is the signal for NEED_GO_FILES to skip the test.
    if (root.empty()) return all;
    std::error_code ec;
    const fs::path src = fs::canonical(fs::path(root) / "src", ec);
    if (ec) return all;
    // With an error code, a failed step turns the iterator into the end iterator instead of
    // throwing, so the walk just ends there.
    for (auto it = fs::recursive_directory_iterator(src, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const std::string path = it->path().string();
      if (it->is_regular_file(ec) && it->path().extension() == ".go" &&
          path.find("/testdata/") == std::string::npos) {
        all.push_back(it->path());
      }
    }
    // Directory order is unspecified. Sorting first makes the picks below (0, 17, 34 and so on)
    // the same on every run over the same tree.
    std::sort(all.begin(), all.end());
    std::vector<fs::path> picked;
    for (size_t i = 0; i < all.size(); i += 17) picked.push_back(all[i]);
    return picked;
  }();
  return files;
}

std::string fileArgs() {
  std::string out;
  for (const fs::path& p : goFiles()) out += " " + shellQuote(p.string());
  return out;
}

// The number of matches grep prints for the files, one per line.
size_t grepCount(const std::string& flags, std::string_view pattern, const char* locale) {
  // With -o each match is printed on its own line, so newlines count matches and not matching
  // lines. -a keeps grep from treating a file as binary, and -e lets a pattern start with a dash.
  std::string out = run(std::string("LC_ALL=") + locale + " grep -a -o -h " + flags + " -e " +
                        shellQuote(pattern) + fileArgs());
  return size_t(std::count(out.begin(), out.end(), '\n'));
}

// Each file gets its own fixture, so the limit of maxMatches applies per file and not to the sum.
size_t ourCount(std::string_view query, findOptions opts) {
  size_t n = 0;
  for (const fs::path& p : goFiles()) {
    Fixture f(readFile(p));
    f.set(query, opts);
    n += f.found().size();
  }
  return n;
}

// A macro because GTEST_SKIP and ASSERT_GT return from the function they stand in, which has to be
// the test body. The size check keeps a nearly empty sample from passing as a real comparison.
#define NEED_GO_FILES()                                                             \
  if (goFiles().empty()) GTEST_SKIP() << "no Go toolchain sources (go env GOROOT)"; \
  ASSERT_GT(goFiles().size(), 100u)

TEST(FindPeers, LiteralCountsEqualGrep) {
  NEED_GO_FILES();
  for (const char* q : {"err", "return", "Error", "nil {", "i++", "x.", ")", "// ", "Reader", "ERR"}) {
    EXPECT_EQ(ourCount(q, {.caseSens = true}), grepCount("-F", q, "C")) << q;
    // In the C locale -i folds ASCII letters only, which is enough for these ASCII queries.
    EXPECT_EQ(ourCount(q, {}), grepCount("-F -i", q, "C")) << q << " ignoring case";
  }
}

TEST(FindPeers, WholeWordCountsEqualGrep) {
  NEED_GO_FILES();
  for (const char* q : {"err", "x", "Reader", "String", "i", "n", "b", "nil"}) {
    // A UTF-8 locale lets grep see a letter such as é as part of a word. In the C locale its bytes
    // would end the word and change the count.
    EXPECT_EQ(ourCount(q, {.caseSens = true, .wholeWord = true}), grepCount("-F -w", q, "C.UTF-8")) << q;
  }
}

TEST(FindPeers, SimpleExpressionCountsEqualGrep) {
  NEED_GO_FILES();
  // No alternation and no back-references: POSIX leftmost-longest and RE2 leftmost-first agree.
  for (const char* q : {"[0-9]+", "func [A-Z][A-Za-z0-9]*", "^import", "^\t+return", "err != nil$",
                        "[a-z]+\\(", "\"[a-z]*\"", "[A-Z][A-Z]+", "0x[0-9a-f]+"}) {
    EXPECT_EQ(ourCount(q, {.caseSens = true, .regex = true}), grepCount("-E", q, "C")) << q;
  }
}

// Every match with its groups, as a plain RE2 loop over the same text finds them.
TEST(FindPeers, RegexMatchListsEqualAPlainRE2Loop) {
  NEED_GO_FILES();
  for (const char* q : {"(\\w+)\\.(\\w+)\\(", "(?i)ERR(or)?", "^func (\\(\\w+ \\*?(\\w+)\\) )?(\\w+)",
                        "\\bx\\b", "(a)|(b)", "[α-ω]+", "\\s+$"}) {
    RE2::Options o;
    o.set_log_errors(false);
    // The whole text is matched at once, so ^ and $ need (?m) to hold at every line, as they do in
    // the finder.
    RE2 re(std::string("(?m)") + q, o);
    ASSERT_TRUE(re.ok()) << q;
    // One more than the groups, because slot 0 holds the whole match.
    const int n = re.NumberOfCapturingGroups() + 1;
    for (const fs::path& p : goFiles()) {
      const std::string text = readFile(p);
      Fixture f(text);
      f.set(q, {.caseSens = true, .regex = true});
      search(f.e.find, f.e);
      std::vector<diffRange> want;
      std::vector<std::vector<int64_t>> wantSubs;
      std::vector<re2::StringPiece> sub(static_cast<size_t>(n));
      size_t pos = 0;
      // Passes the whole text with a start position instead of a cut-off tail, so ^ and \b still
      // see the character before pos.
      while (want.size() < maxMatches && re.Match(text, pos, text.size(), RE2::UNANCHORED, sub.data(), n)) {
        const auto s = int64_t(sub[0].data() - text.data()), e = s + int64_t(sub[0].size());
        ASSERT_LT(s, e) << q;  // these patterns never match empty
        want.push_back({s, e});
        std::vector<int64_t> pairs;
        for (const re2::StringPiece& g : sub) {
          // A group that took no part has null data and gives -1, -1; one that matched empty gives
          // two equal offsets. For (a)|(b) on "b" the pairs are 0, 1, -1, -1, 0, 1.
          pairs.push_back(g.data() ? int64_t(g.data() - text.data()) : -1);
          pairs.push_back(g.data() ? int64_t(g.data() - text.data() + int64_t(g.size())) : -1);
        }
        wantSubs.push_back(std::move(pairs));
        pos = size_t(e);
      }
      ASSERT_EQ(f.e.find.matches, want) << q << " in " << p;
      ASSERT_EQ(f.e.find.subs, wantSubs) << q << " in " << p;
    }
  }
}

TEST(FindPeers, RegexReplaceAllEqualsPythonSub) {
  NEED_GO_FILES();
  if (run("python3 -c 'print(1)' 2>/dev/null") != "1\n") GTEST_SKIP() << "python3 is not installed";
  // The process id keeps test processes running at the same time out of each other's directory.
  const fs::path out = fs::temp_directory_path() / ("find_peer_" + std::to_string(getpid()));
  fs::create_directories(out);
  const std::vector<fs::path>& all = goFiles();
  std::vector<fs::path> files;
  for (size_t i = 0; i < all.size(); i += 15) files.push_back(all[i]);
  std::string args;
  for (const fs::path& p : files) args += " " + shellQuote(p.string());
  // One process writes out/<i> for the i-th file.
  run("python3 -c 'import re,sys,os\n"
      "for i,p in enumerate(sys.argv[2:]):\n"
      " d=open(p,\"rb\").read()\n"
      " open(os.path.join(sys.argv[1],str(i)),\"wb\").write(re.sub(rb\"([A-Za-z_][A-Za-z0-9_]*)[.]([A-Z][A-"
      "Za-z0-9_]*)\", "
      "rb\"\\2<-\\1\", d))' " +
      shellQuote(out.string()) + args);
  // Output i belongs to files[i] because the script numbers its arguments in the order they were
  // joined above.
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string text = readFile(files[i]);
    if (text.find('\r') != std::string::npos) continue;  // the buffer keeps line ends apart
    const std::string want = readFile(out / std::to_string(i));
    // Also catches a failed script, since a missing output file reads as empty.
    ASSERT_FALSE(want.empty()) << files[i];
    Fixture f(text);
    f.set("([A-Za-z_][A-Za-z0-9_]*)[.]([A-Z][A-Za-z0-9_]*)", {.caseSens = true, .regex = true});
    // The same template as Python's \2<-\1, with both ways of naming a group: fmt.Println becomes
    // Println<-fmt.
    f.e.find.replace = "$2<-${1}";
    // Every replacement brings in "<-", which no match contains, so the text changes exactly when
    // something matched, and the return value must say so.
    ASSERT_EQ(replaceAll(f.e.find, f.e), want != text) << files[i];
    ASSERT_EQ(f.e.view.text.String(), want) << files[i];
    // Without a match there is no edit to undo.
    if (want == text) continue;
    ASSERT_TRUE(undo(f.e, false));
    ASSERT_EQ(f.e.view.text.String(), text) << files[i];
  }
  fs::remove_all(out);
}

}  // namespace
}  // namespace kestrava::editor
