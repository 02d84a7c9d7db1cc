// Lines that caret motion measures by their widths alone answer as their layouts do, and
// every line whose layout could answer otherwise is left to the layout.
#include "editor/view/plain_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "editor/view/lines.h"
#include "editor/view/testing/fake_view.h"
#include "editor/view/testing/layout_checks.h"
#include "editor/view/theme.h"
#include "kit/theme.h"

namespace kestrava::editor {
namespace {

// Every character one advance wide, a bold one `bold` wide: a monospaced face whose
// advance may be no short binary fraction, so that running sums of it round.
class evenShaper final : public kit::Shaper {
 public:
  evenShaper(float advance, float bold) : advance_(advance), bold_(bold) {}

  kit::LayoutPtr shape(std::string_view text, const kit::TextStyle& style, std::span<const kit::StyleSpan>,
                       float) override {
    const float w = style.weight >= 700 ? bold_ : advance_;
    std::vector<kit::ParagraphLine> lines(1);
    int n = 0;
    for (size_t i = 0; i < text.size(); n++) {
      i += size_t(utf8::DecodeRune(text, i).size);
      lines[0].glyphs.push_back({w, n});
      lines[0].width += w;
    }
    lines[0].end = n;
    return std::make_shared<const kit::ParagraphLayout>(std::move(lines), 12, 4, n);
  }
  kit::FontMetrics metrics(const kit::TextStyle&) override { return {12, 4}; }
  uint64_t generation() const override { return 1; }
  std::vector<kit::FontFamily> families() override { return {}; }

 private:
  float advance_, bold_;
};

// A view of a text over the even shaper, or over the test shaper when advance is 0.
struct shownText {
  kit::testing::FakeShaper fake;
  evenShaper even;
  std::shared_ptr<Buffer> buf;
  editor::view view;

  shownText(std::string_view text, float advance = 0, int tab = 4, float bold = 0)
      : even(advance, bold > 0 ? bold : advance), buf(NewBuffer(text)) {
    view.sys = advance > 0 ? static_cast<kit::Shaper*>(&even) : &fake;
    view.setBuffer(buf);
    view.setStyle(tab, 1.5f, 1, {});
  }
};

// Lines of code indented by tabs, with tabs inside, long and empty lines, and lines that are
// not plain (wide, combining and control characters, a bidirectional control, delete).
std::string randomText(std::mt19937& rng, int lines) {
  static const char* const parts[] = {"\t",      "\t\t", "    ",    "func", " x := 1", "}",          "a\tb",
                                      "// note", "中文", "e\u0301", "\x01", "\u202E",  "\U0001F600", ".",
                                      "~\x7F",  "\x1F "};
  std::string out;
  for (int i = 0; i < lines; i++) {
    const int kind = int(rng() % 10);
    if (kind == 0) out += std::string(rng() % 3000, 'w');  // around a piece's length
    if (kind == 1) out += std::string(rng() % 600, '\t');  // tabs that reach column 256
    for (int k = int(rng() % 12); kind > 1 && k > 0; k--) {
      const size_t part = rng() % std::size(parts);
      out += parts[rng() % 4 == 0 ? part : part % 8];
    }
    if (i + 1 < lines) out += '\n';
  }
  return out;
}

TEST(PlainLine, AnswersAsTheLayoutDoes) {
  struct Case {
    const char* name;
    float advance;  // 0: the test shaper
    int tab;
    float wrap;  // 0: no soft wrap
  };
  const Case cases[] = {
      {"test shaper", 0, 4, 0},
      {"tabs of 8", 0, 8, 0},
      {"an advance whose running sums round", 7.3f, 4, 0},
      {"a short binary fraction", 7.828125f, 3, 0},
      {"soft wrap", 0, 4, 240},
      {"soft wrap, rounding sums", 8.1f, 4, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(uint32_t(c.tab * 1000 + c.wrap));
    shownText s(randomText(rng, 120), c.advance, c.tab);
    if (c.wrap > 0) s.view.setWrap(true, c.wrap);
    int plain = 0, other = 0;
    for (int n = 0; n < int(s.view.text.LineCount()); n++) (testing::checkPlain(s.view, n) ? plain : other)++;
    EXPECT_GT(plain, 20);
    EXPECT_GT(other, 10);
  }
}

// Measuring a line leaves the view as laying it out would: the widest line and, under soft
// wrap, its row count.
TEST(PlainLine, RecordsWhatTheLayoutWould) {
  const std::string text = "\tshort\n\t\tthe longest line of them\nmid line";
  for (bool wrap : {false, true}) {
    shownText measured(text), laidOut(text);
    for (shownText* s : {&measured, &laidOut}) s->view.setWrap(wrap, 1000);
    for (int n = 0; n < 3; n++) {
      const std::string line = measured.view.text.Line(n);
      ASSERT_TRUE(measured.view.plainOf(n, measured.view.text.LineStart(n), line));
      laidOut.view.line(n);
      EXPECT_EQ(measured.view.maxLine, laidOut.view.maxLine) << "wrap " << wrap << " line " << n;
      EXPECT_EQ(measured.view.heights.wraps.known, laidOut.view.heights.wraps.known);
    }
  }
}

TEST(PlainLine, LeftToTheLayout) {
  const std::string longLine(2049, 'x');
  const Theme styled = DefaultTheme(kit::LightTheme());  // bold and italic tokens
  struct Case {
    const char* name;
    std::string line;
    std::function<void(view&)> setUp;
    bool styled = false;
    float bold = 0;  // a bold advance of its own
  };
  const Case cases[] = {
      {"wide characters", "a中文", nullptr},
      {"a combining mark", "e\u0301", nullptr},
      {"a control character", "a\x01", nullptr},
      // at each place of the eight-byte words the line is read in
      {"delete", "a\x7F", nullptr},
      {"delete after eight", "\tabcdefg\x7F", nullptr},
      {"a control after sixteen", "abcdefgh\tijklmnop\x1F", nullptr},
      {"a two-byte character at the end", "abcdefghij\u00E9", nullptr},
      {"a bidirectional control", "a\u202Eb", nullptr},
      {"more than a piece", longLine, nullptr},
      {"tabs that expand past a piece", std::string(2040, '\t'), nullptr},
      {"a row that wraps", "a line longer than the wrap width", [](view& v) { v.setWrap(true, 80); }},
      {"an inlay", "x := 1",
       [](view& v) {
         v.inlays = {{2, "int"}};
       }},
      {"a replacement", "x := 1",
       [](view& v) {
         v.repls = {{1, 3, "…"}};
       }},
      {"a line style", "x := 1",
       [](view& v) {
         v.setLineStyles(std::vector<LineStyle>{{0, {}, 2}});
       }},
      {"a bold face of another width", "x := 1", nullptr, true, 9},
      {"styled under soft wrap", "x := 1", [](view& v) { v.setWrap(true, 800); }, true},
  };
  for (const Case& c : cases) {
    shownText s(c.line, 8, 4, c.bold);
    if (c.styled) s.view.setTheme(styled);
    if (c.setUp) c.setUp(s.view);
    EXPECT_FALSE(s.view.plainOf(0, 0, c.line)) << c.name;
  }
  for (bool wrap : {false, true}) {
    shownText s("\tx := 1", 8, 4);
    s.view.setWrap(wrap, 800);
    EXPECT_TRUE(s.view.plainOf(0, 0, "\tx := 1")) << "wrap " << wrap;
    s.view.setTheme(styled);
    EXPECT_EQ(bool(s.view.plainOf(0, 0, "\tx := 1")), !wrap) << "styled, wrap " << wrap;
  }
}

}  // namespace
}  // namespace kestrava::editor
