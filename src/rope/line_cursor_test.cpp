// The line cursor against Text's own lookups, at places visited in rising, falling and
// random order over texts cut into leaves in different ways.
#include "rope/line_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kestrava::rope {
namespace {

// Lines of 0..maxLine bytes, some multi-byte; a line of `longLine` bytes every 50th.
std::string lines(std::mt19937& rng, int count, int maxLine, int longLine) {
  std::string s;
  for (int i = 0; i < count; i++) {
    const int n = i % 50 == 7 ? longLine : int(rng() % uint32_t(maxLine + 1));
    for (int k = 0; k < n; k++) s += rng() % 9 == 0 ? "中" : "x";
    s += '\n';
  }
  return s;
}

// The same bytes joined from pieces of 1..300 bytes, which leaves short leaves.
Text joined(std::mt19937& rng, std::string_view s) {
  NodePtr out;
  for (size_t at = 0; at < s.size();) {
    const size_t n = std::min<size_t>(1 + rng() % 300, s.size() - at);
    out = Join(out, Build(s.substr(at, n)));
    at += n;
  }
  return Text(out);
}

enum order { rising, falling, shuffled };

TEST(LineCursor, AnswersAsTheText) {
  struct Case {
    const char* name;
    std::string text;
    bool joined;  // from short pieces
    order visits;
  };
  std::mt19937 rng(7);
  const std::string shortLines = lines(rng, 3000, 60, 200);
  const std::string longLines = lines(rng, 300, 30, 9000);  // lines over several leaves
  const std::vector<Case> cases = {
      {"empty", "", false, rising},
      {"no break", std::string(10000, 'a'), false, shuffled},
      {"only breaks", std::string(9000, '\n'), false, shuffled},
      {"short lines, rising", shortLines, false, rising},
      {"short lines, falling", shortLines, false, falling},
      {"short lines, random", shortLines, false, shuffled},
      {"short lines, short leaves", shortLines, true, rising},
      {"short lines, short leaves, random", shortLines, true, shuffled},
      {"long lines, rising", longLines, false, rising},
      {"long lines, random", longLines, true, shuffled},
      {"no last break", shortLines + "tail", false, rising},
  };
  for (const Case& c : cases) {
    const Text t = c.joined ? joined(rng, c.text) : New(c.text);
    ASSERT_EQ(t.String(), c.text) << c.name;
    std::vector<int64_t> at;
    for (int i = 0; i < 2000; i++) at.push_back(int64_t(rng() % uint64_t(t.Len() + 3)) - 1);
    if (c.visits == rising) std::sort(at.begin(), at.end());
    if (c.visits == falling) std::sort(at.rbegin(), at.rend());
    LineCursor cur(t);
    std::string scratch;
    for (int64_t o : at) {
      const int64_t line = t.LineOf(o);
      ASSERT_EQ(cur.LineOf(o), line) << c.name << ": offset " << o;
      for (int64_t l : {line - 1, line, line + 1, o}) {  // neighbours, and a line far off
        ASSERT_EQ(cur.LineStart(l), t.LineStart(l)) << c.name << ": line " << l;
        ASSERT_EQ(cur.LineEnd(l), t.LineEnd(l)) << c.name << ": line " << l;
        ASSERT_EQ(cur.Span(l), std::make_pair(t.LineStart(l), t.LineEnd(l))) << c.name << ": line " << l;
      }
      const int64_t from = t.LineStart(line), to = t.LineEnd(line + 1);
      ASSERT_EQ(cur.Bytes(from, to, scratch), t.Slice(from, to)) << c.name << ": from " << from;
      ASSERT_EQ(cur.Bytes(o, o + 5, scratch), t.Slice(o, o + 5)) << c.name << ": from " << o;
    }
  }
}

}  // namespace
}  // namespace kestrava::rope
