/*
 * Checks the digests against fixed values and against Python's hashlib, run as a child process.
 * Inputs travel to Python through a temporary file and the digests come back over a pipe in the
 * same order, so results are matched by index. The comparison also runs the portable code beside
 * the default choice.
 */
#include "base/sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace kestrava::base {
namespace {

// python3's hashlib digests of the inputs, one hexadecimal line each; the inputs go to it
// as hexadecimal lines so any byte passes.
std::vector<std::string> pythonSha1(const std::vector<std::string>& inputs) {
  std::string dir = testing::TempDir();
  std::string in = dir + "/sha1-inputs.txt";
  FILE* f = fopen(in.c_str(), "w");
  for (const auto& s : inputs) {
    // The unsigned type matters: a negative char would be widened and print as eight digits.
    for (unsigned char c : s) fprintf(f, "%02x", c);
    // An empty input becomes a blank line, which Python decodes to zero bytes, so the line count
    // still matches.
    fputc('\n', f);
  }
  // Closing flushes the buffer, so it must come before Python opens the file.
  fclose(f);
  std::string cmd = "python3 -c 'import sys,hashlib\n"
                    "for l in open(sys.argv[1]): print(hashlib.sha1(bytes.fromhex(l.strip())).hexdigest())' " +
                    in;
  std::vector<std::string> out;
  FILE* p = popen(cmd.c_str(), "r");
  char line[128];
  while (p && fgets(line, sizeof line, p)) out.emplace_back(line, 40);
  if (p) pclose(p);
  return out;
}

TEST(Sha1, KnownDigests) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sha1Hex(c.in), c.want) << c.in.size();
  EXPECT_EQ(Sha1Hex("abc", 6), "a9993e364706");
  EXPECT_EQ(Sha1Hex("abc", 99).size(), 40u);
}

TEST(Sha1, MatchesPythonAroundBlockEdges) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  // A fixed seed gives the same inputs on each run.
  std::mt19937 rng(7);
  std::vector<std::string> inputs = {"", "abc", std::string(1000000, 'a')};
  // Lengths sit on both sides of the padding limits: 55 fits one final block, 56 takes two.
  for (size_t n : {1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 191, 192, 1000, 4097}) {
    std::string s(n, '\0');
    for (auto& c : s) c = char(rng());
    inputs.push_back(s);
  }
  auto want = pythonSha1(inputs);
  // If Python fails, fewer lines come back, and want[i] would run out of range.
  ASSERT_EQ(want.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(Sha1Hex(inputs[i]), want[i]) << inputs[i].size();
    EXPECT_EQ(Sha1(inputs[i]), detail::Sha1Portable(inputs[i])) << inputs[i].size();
  }
}

}  // namespace
}  // namespace kestrava::base
