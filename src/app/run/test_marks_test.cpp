// The kept test-function table against a full scan after random edits of a Go text.
#include "app/run/test_marks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "task/test_funcs.h"

namespace kestrava::app {
namespace {

// Pieces whose insertion, removal or splitting makes and breaks test declarations.
const std::vector<std::string> kPieces = {
    "func TestA(t *testing.T) {\n", "func Benchmark", "Fuzz", "X(", "\n", "\n\n", "}\n", "func ", "Test",
    " ", "(", "\tfunc TestIndented(t) {}\n", "func (r) TestMethod(", "x", "第", "\r\n"};

// Ten note lines (i divisible by 3) lie among twenty two-line functions, so the declarations are
// at uneven distances.
std::string start() {
  std::string s = "package p\n\n";
  for (int i = 0; i < 30; i++) s += i % 3 ? "func TestF" + std::to_string(i) + "(t *testing.T) {\n}\n" : "// note\n";
  return s;
}

TEST(TestTable, FollowsRandomEditsAsAFullScanFinds) {
  // The fixed seed gives the same edits on each run, so the round and step of a failure lead back
  // to it.
  std::mt19937 rng(7);
  for (int round = 0; round < 40; round++) {
    auto buf = editor::NewBuffer(start());
    testFuncTable table = scanTestTable(buf->Snapshot().Text());
    uint64_t version = buf->Version();
    for (int step = 0; step < 30; step++) {
      // One to three edits in one change list, sometimes several lists before the update.
      const int lists = 1 + int(rng() % 3);
      for (int l = 0; l < lists; l++) {
        std::vector<editor::Edit> edits;
        int64_t at = 0;
        const int64_t len = buf->Len();
        for (int e = 0, n = 1 + int(rng() % 3); e < n && at <= len; e++) {
          // The start falls in the first half of what is left, which leaves room for the list's
          // later edits: with at 0 and len 100 it is 0 to 50.
          const int64_t from = at + int64_t(rng() % uint32_t(std::max<int64_t>(1, (len - at) / 2 + 1)));
          if (from > len) break;
          const int64_t to = std::min(len, from + int64_t(rng() % 30));
          edits.push_back({from, to, rng() % 4 ? kPieces[rng() % kPieces.size()] : ""});
          at = to + 1;
        }
        buf->Edit(edits);
      }
      const auto log = buf->changesTo(version);
      ASSERT_TRUE(log.ok);
      table = updateTestTable(table, log);
      // The next log must start at the text this table describes; from an older version the same
      // edits would be applied twice.
      version = log.version;
      ASSERT_EQ(table, scanTestTable(buf->Snapshot().Text())) << "round " << round << " step " << step << "\n"
                                                                << buf->String();
    }
  }
}

TEST(TestTable, AScanOfAManyMegabyteTextFindsWhatOneFlatScanFinds) {
  std::string text = "package p\n";
  // Five MiB fill the window of scanTestTable several times, and the x lines of 0 to 996 bytes put
  // its cuts at varying places.
  while (text.size() < (size_t(5) << 20)) {
    text += "func TestF" + std::to_string(text.size()) + "(t *testing.T) {}\n";
    text += std::string(text.size() % 997, 'x') + "\n\tfunc TestNot(t) {}\n";
  }
  testFuncTable want;
  for (auto& t : task::scanTestFuncs(text)) want.emplace(t.Line, t.Name);
  // Two empty tables would be equal too.
  ASSERT_GT(want.size(), 5000u);
  EXPECT_EQ(scanTestTable(rope::New(text)), want);
}

TEST(TestTable, ALogThatNoLongerReachesScansTheWholeText) {
  auto buf = editor::NewBuffer("package p\n");
  editor::Buffer::changesToResult log = buf->changesTo(buf->Version() + 5);
  ASSERT_FALSE(log.ok);
  buf->Edit({{10, 10, "func TestZ(t *testing.T) {}\n"}});
  log = buf->changesTo(0 + 99);
  EXPECT_EQ(updateTestTable({{0, "Stale"}}, log), (testFuncTable{{1, "TestZ"}}));
}

}  // namespace
}  // namespace kestrava::app
