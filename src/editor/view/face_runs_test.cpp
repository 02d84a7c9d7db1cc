/*
 * Checks runsWidth and spansIn on one string that mixes one-byte and three-byte characters, so
 * that mixing up bytes and characters changes the result. Widths come from two tables over a fake
 * shaper, and expected spans are encoded with the same encoder that spansIn uses.
 */
#include "editor/view/face_runs.h"

#include <gtest/gtest.h>

#include "kit/shaper.h"
#include "kit/testing/fake_shaper.h"

namespace kestrava::editor {
namespace {

using kit::testing::FakeShaper;

// Face 0 measures 8 per character (the fake shaper); the bold table is told apart by a
// stored advance of 9 for every ASCII character.
struct tables {
  // Declared first, so it is built before the tables that get its address and destroyed after
  // them.
  FakeShaper fake;
  charWidths regular, bold;
  tables() {
    regular.reset({}, &fake);
    kit::TextStyle b;
    b.weight = 700;
    bold.reset(b, &fake);
    bold.ascii.fill(9);
    bold.mono = 9;
  }
  // Only the bold bit chooses; italic alone is measured in the regular table.
  charWidths& of(uint8_t face) { return face & faceBold ? bold : regular; }
};

// The string has eight ASCII characters and 中, which is 16 wide, so the whole is 80. Only ASCII is
// 9 wide in the bold table, so a bold 中 still adds 16. With a bold run ending at 2, the range 0 to
// 7 is 2 * 9 + 16 + 2 * 8 = 50.
TEST(RunsWidth, Table) {
  tables t;
  const std::string disp = "ab中cdefgh";  // 中 is bytes 2..4
  struct Case {
    const char* name;
    std::vector<faceRun> runs;
    int64_t from, to;
    float want;
  };
  const Case cases[] = {
      {"no runs: the regular table", {}, 0, 11, 8 * 8 + 16},
      {"a bold run in the middle", {{2, 0, 0}, {5, faceBold, 0}, {11, 0, 0}}, 0, 11, 8 * 8 + 16},
      {"bold ASCII", {{4, 0, 0}, {8, faceBold, 0}}, 5, 8, 3 * 9},
      {"an object run counts characters", {{2, 0, 0}, {5, 0, 30}}, 0, 5, 2 * 8 + 30},
      {"runs ending early leave the rest regular", {{2, faceBold, 0}}, 0, 7, 2 * 9 + 16 + 2 * 8},
      {"a range inside one run", {{11, faceBold, 0}}, 6, 8, 2 * 9},
      {"an empty range", {{11, faceBold, 0}}, 4, 4, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runsWidth(disp, c.runs, c.from, c.to, [&](uint8_t f) -> charWidths& { return t.of(f); }),
              c.want)
        << c.name;
}

TEST(SpansIn, Table) {
  const spanLook look{.weight = 400, .ascent = 12, .descent = 4};
  const spanLook heavy{.weight = 700, .ascent = 12, .descent = 4};
  const std::string disp = "ab中cdefgh";
  auto enc = [](std::vector<kit::StyleSpan> s) { return kit::Shaper::EncodeSpans(s); };
  // A weight of -1 is what a span without bold is expected to keep.
  auto span = [](int start, int end, int weight, bool italic) {
    kit::StyleSpan s;
    s.start = start;
    s.end = end;
    s.weight = weight;
    s.italic = italic;
    return s;
  };
  // The width comes from the run, and the ascent and descent from the look.
  kit::StyleSpan object = span(0, 1, -1, false);
  object.hasObject = true;
  object.object = {30, 12, 4};
  struct Case {
    const char* name;
    std::vector<faceRun> runs;
    int64_t from, to;
    spanLook look;
    std::string want;
  };
  const Case cases[] = {
      {"no runs", {}, 0, 11, look, ""},
      {"plain runs shape plainly", {{2, 0, 0}, {11, 0, 0}}, 0, 11, look, ""},
      {"bold and italic, counted in characters from the range start",
       {{2, 0, 0}, {5, faceBold, 0}, {11, faceItalic | faceBold, 0}},
       1,
       7,
       look,
       enc({span(0, 1, -1, false), span(1, 2, 700, false), span(2, 4, 700, true)})},
      {"bold of a bold view is 900", {{11, faceBold, 0}}, 0, 2, heavy, enc({span(0, 2, 900, false)})},
      {"an object run", {{2, 0, 0}, {5, 0, 30}}, 2, 5, look, enc({object})},
  };
  // Shared by all the rows, so spans left over from one would show up in the next.
  std::vector<kit::StyleSpan> scratch;
  for (const Case& c : cases)
    EXPECT_EQ(spansIn(disp, c.runs, c.from, c.to, c.look, scratch), c.want) << c.name;
}

}  // namespace
}  // namespace kestrava::editor
