// The content hash: a function of the bytes alone, whatever the leaves, and kept right by
// the nodes that edits share.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rope/batch.h"
#include "rope/rope.h"

namespace kestrava::rope {
namespace {

// The same bytes cut into leaves of the given sizes (the last takes the rest).
NodePtr joined(std::string_view s, std::vector<size_t> cuts) {
  NodePtr out;
  size_t at = 0;
  for (size_t c : cuts) {
    c = std::min(c, s.size() - at);
    out = Join(out, Build(s.substr(at, c)));
    at += c;
  }
  return Join(out, Build(s.substr(at)));
}

TEST(RopeHash, DependsOnTheBytesAlone) {
  std::string big;
  for (int i = 0; big.size() < 50000; i++) big += "line " + std::to_string(i) + " 中文\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<size_t> cuts;
  };
  const Case cases[] = {
      {"one byte", "a", {}},
      {"a leaf cut in two", "hello, world", {5}},
      {"many small leaves", big.substr(0, 3000), {1, 2, 3, 7, 100, 999, 1}},
      {"a code point cut between leaves", "x中y", {2}},
      {"NUL bytes", std::string("\0\0a\0", 4), {1, 2}},
      {"several leaves of Build", big, {4096, 4096, 13, 4096}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hash(joined(c.text, c.cuts)), Hash(Build(c.text))) << c.name;
    EXPECT_NE(Hash(Build(c.text)), Hash(nullptr)) << c.name;
  }
}

TEST(RopeHash, TellsTextsOfOneLengthApart) {
  using namespace std::string_literals;
  const std::string pairs[][2] = {
      {"ab", "ba"},
      {"a\0"s, "\0a"s},
      {"abc", "abd"},
      {"\x01\0"s, "\0\x02"s},
      {"the same text", "the same texT"},
  };
  for (const auto& p : pairs) EXPECT_NE(Hash(Build(p[0])), Hash(Build(p[1]))) << p[0];
  const std::string base(100000, 'a');
  for (size_t at : {size_t(0), size_t(61), size_t(4095), size_t(4096), size_t(99999)}) {
    std::string other = base;
    other[at] = 'b';
    EXPECT_NE(Hash(Build(other)), Hash(Build(base))) << "a byte changed at " << at;
    // One byte up and another 61 bytes on down: a base of 256 modulo 2^61 - 1 would miss it.
    if (at + 61 < other.size()) {
      other[at + 61] = char('a' - 1);
      EXPECT_NE(Hash(Build(other)), Hash(Build(base))) << "two bytes changed from " << at;
    }
  }
}

// Edits build new nodes over shared ones, whose kept hashes were computed in another tree.
TEST(RopeHash, EditedRopesHashAsBuiltOnes) {
  std::mt19937 rng(5);
  std::string model;
  for (int i = 0; model.size() < 200000; i++) model += "word" + std::to_string(i % 97) + (i % 9 ? " " : "\n");
  NodePtr r = Build(model);
  ASSERT_EQ(Hash(r), Hash(Build(model)));
  for (int step = 0; step < 300; step++) {
    const int64_t len = int64_t(model.size());
    const int64_t from = 2 + int64_t(rng() % uint64_t(len - 4));
    const int64_t to = std::min<int64_t>(len - 1, from + int64_t(rng() % 40));
    const std::string text(rng() % 30, char('A' + step % 26));
    if (step % 3 == 0) {
      const Splice list[] = {{0, 1, "Z"}, {from, to, text}, {len - 1, len, "\n"}};
      r = ReplaceBatch(r, list);
      model.replace(size_t(len - 1), 1, "\n");
      model.replace(size_t(from), size_t(to - from), text);
      model.replace(0, 1, "Z");
    } else {
      r = ReplaceBytes(r, from, to, text);
      model.replace(size_t(from), size_t(to - from), text);
    }
    ASSERT_EQ(Hash(r), Hash(Build(model))) << "step " << step;
  }
}

}  // namespace
}  // namespace kestrava::rope
