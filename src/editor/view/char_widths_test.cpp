/*
 * Checks the advance table against two fake shapers that count their calls, so the tests see both
 * the widths and how often text was shaped. FakeShaper stands for a monospaced font, while the
 * local one varies its advances and can break its text into two lines. The call counts are what
 * prove that a width came from the table or the map.
 */
#include "editor/view/char_widths.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "kit/testing/fake_shaper.h"

namespace kestrava::editor {
namespace {

using kit::testing::FakeShaper;

kit::TextStyle family(std::string f) {
  kit::TextStyle s;
  s.family = std::move(f);
  return s;
}

// Advances that differ by character, as in a proportional font; optionally every text is
// broken into two lines.
class proportional final : public kit::Shaper {
 public:
  bool twoLines = false;
  int calls = 0;

  // 'a' is 97 and gives 6, 'b' is 98 and gives 7; everything beyond ASCII gives 11.
  static float advance(char32_t c) { return c < 128 ? 5 + float(c % 3) : 11; }
  kit::LayoutPtr shape(std::string_view text, const kit::TextStyle&, std::span<const kit::StyleSpan>,
                       float) override {
    calls++;
    std::vector<kit::ParagraphLine> lines(1);
    int n = 0;
    for (size_t i = 0; i < text.size(); n++) {
      auto d = utf8::DecodeRune(text, i);
      i += size_t(d.size);
      // Breaks once, before the eleventh character. The 95 characters reset shapes therefore come
      // back as two lines, while a single character still fits on one.
      if (twoLines && n == 10) {
        lines.emplace_back();
        lines.back().start = n;
      }
      // The glyph's position is the character's index, not its byte offset, as reset expects.
      lines.back().glyphs.push_back({advance(d.rune), n});
      lines.back().width += advance(d.rune);
      lines.back().end = n + 1;
    }
    return std::make_shared<const kit::ParagraphLayout>(std::move(lines), 10, 3, n);
  }
  kit::FontMetrics metrics(const kit::TextStyle&) override { return {10, 3}; }
  uint64_t generation() const override { return 1; }
  std::vector<kit::FontFamily> families() override { return {}; }
};

TEST(CharWidths, MonospacedTable) {
  FakeShaper fake;
  charWidths w;
  w.reset(family("monospace"), &fake);
  EXPECT_EQ(w.mono, FakeShaper::Narrow);
  EXPECT_EQ(fake.shapeCalls(), 1);
  for (char32_t c = 0x20; c <= 0x7E; c++) EXPECT_EQ(w.of(c), FakeShaper::Narrow) << char(c);
  EXPECT_EQ(w.of(U'\t'), 0);
  EXPECT_EQ(w.of(0x1F), 0);
  EXPECT_EQ(fake.shapeCalls(), 1) << "ASCII comes from the table";
  EXPECT_EQ(w.width("func main() {"), 13 * FakeShaper::Narrow);
  // One character beyond ASCII rules out the multiplication, so all five are summed: two wide
  // ones, then the space, 'o' and 'k'.
  EXPECT_EQ(w.width("中文 ok"), 2 * FakeShaper::Wide + 3 * FakeShaper::Narrow);
  EXPECT_EQ(w.width("a\xff"), FakeShaper::Narrow + w.of(utf8::RuneError)) << "an invalid byte is U+FFFD";

  // One call for the table and three for single characters make 4; a rebuilt table would show as a
  // fifth.
  w.reset(family("monospace"), &fake);
  EXPECT_EQ(fake.shapeCalls(), 4) << "the same style keeps the table; 中, 文 and U+FFFD were shaped once";
}

TEST(CharWidths, ProportionalTable) {
  proportional p;
  charWidths w;
  w.reset(family("sans"), &p);
  // The advances are 5, 6 and 7, so there is no common one.
  EXPECT_EQ(w.mono, 0);
  EXPECT_EQ(w.of('a'), proportional::advance('a'));
  EXPECT_EQ(w.width("ab"), proportional::advance('a') + proportional::advance('b'));
  EXPECT_EQ(p.calls, 1);
}

TEST(CharWidths, SeveralLinesLeaveTheTableUnmeasured) {
  proportional p;
  p.twoLines = true;
  charWidths w;
  w.reset(family("odd"), &p);
  EXPECT_EQ(w.mono, 0);
  // reset gave up before reading any glyph, so the entry still says unmeasured.
  EXPECT_EQ(w.ascii['a'], -1);
  EXPECT_EQ(w.of('a'), proportional::advance('a'));
  EXPECT_EQ(w.of('a'), proportional::advance('a'));
  // The first call is the one in reset, the second measures 'a'. Its width is kept in the map,
  // since of does not write to the ASCII table.
  EXPECT_EQ(p.calls, 2) << "measured once, then kept";
}

TEST(CharWidths, OtherCharactersAreBounded) {
  FakeShaper fake;
  charWidths w;
  w.reset({}, &fake);
  // These are 4096 different characters, exactly as many as the map takes.
  for (char32_t c = 0x4E00; c < 0x4E00 + charWidths::maxOther; c++) w.of(c);
  EXPECT_EQ(w.other->size(), charWidths::maxOther);
  const int calls = fake.shapeCalls();
  const char32_t extra = 0x4E00 + charWidths::maxOther;
  EXPECT_EQ(w.of(extra), FakeShaper::Wide);
  EXPECT_EQ(w.of(extra), FakeShaper::Wide);
  EXPECT_EQ(fake.shapeCalls(), calls + 2) << "the 4097th is measured each time, never stored";
  EXPECT_EQ(w.other->size(), charWidths::maxOther);
  EXPECT_EQ(w.of(0x4E00), FakeShaper::Wide);
  // A full map goes on serving the characters it already holds.
  EXPECT_EQ(fake.shapeCalls(), calls + 2);
}

}  // namespace
}  // namespace kestrava::editor
