/*
 * Checks that packing and unpacking give back the same edits and codes, both as copies and through
 * the heads that point into the shared strings.
 */
#include "editor/document/packed_edits.h"

#include <gtest/gtest.h>

namespace kestrava::editor {
namespace {

TEST(PackedEdits, UnpacksWhatWasPacked) {
  struct Case {
    const char* name;
    std::vector<Edit> edits;
    std::vector<std::string> codes;
  };
  // The unsorted list needs signed numbers: {50, 40} has length -10, stored as 19 before the flag
  // is added, and the next start lies 35 before that end. The empty list also matters, as zero
  // codes for zero edits count as a matching list.
  const Case cases[] = {
      {"empty", {}, {}},
      {"typing at carets", {{3, 4, ""}, {200, 201, ""}, {1 << 20, (1 << 20) + 1, ""}}, {"", "", ""}},
      {"texts and codes", {{0, 0, "ab\ncd"}, {10, 12, "中文"}, {12, 40, ""}}, {"\x01", "", "\x02\x02"}},
      {"large offsets", {{int64_t(1) << 40, (int64_t(1) << 40) + 300000, std::string(70000, 'x')}}, {"\x01\x02"}},
      // Lists a caller builds by hand need not be sorted; they come back as given.
      {"unsorted and reversed", {{50, 40, "y"}, {5, 9, ""}, {0, 0, "z"}}, {"", "", ""}},
  };
  for (const Case& c : cases) {
    packedEdits p(c.edits, c.codes);
    EXPECT_EQ(p.edits(), c.edits) << c.name;
    // An empty list of codes still has to be present here, unlike the absent one that a wrong
    // length gives.
    ASSERT_TRUE(p.codes()) << c.name;
    EXPECT_EQ(*p.codes(), c.codes) << c.name;
    // Read in place, each head points at its edit's text and codes.
    const std::vector<packedHead> heads = p.heads();
    ASSERT_EQ(heads.size(), c.edits.size()) << c.name;
    for (size_t i = 0; i < heads.size(); ++i) {
      const packedHead& h = heads[i];
      EXPECT_EQ(Edit(h.start, h.end, p.texts().substr(h.text, h.textSize)), c.edits[i]) << c.name;
      EXPECT_EQ(p.codeBytes().substr(h.code, h.codeSize), c.codes[i]) << c.name;
    }
  }
}

// One code for two edits cannot be assigned, so the edits stay and the codes go.
TEST(PackedEdits, CodesOfAnotherLengthAreNotKept) {
  packedEdits p({{1, 2, "a"}, {3, 4, "b"}}, {"\x01"});
  EXPECT_EQ(p.edits(), (std::vector<Edit>{{1, 2, "a"}, {3, 4, "b"}}));
  EXPECT_FALSE(p.codes());
}

TEST(PackedEdits, FillCodesKeepsTheirLengths) {
  packedEdits p({{1, 2, "a"}, {3, 4, ""}, {5, 5, "\n\n"}}, {"\x01\x02", "", "\x01"});
  p.fillCodes('\x03');
  EXPECT_EQ(*p.codes(), (std::vector<std::string>{"\x03\x03", "", "\x03"}));
}

}  // namespace
}  // namespace kestrava::editor
