/*
 * Runs the line layout over a real font shaped by Qt, offscreen, where fractional advances can
 * upset positions that whole pixels would not. Each test builds a qtView around its text, asks the
 * view for lines and hands them to the shared layout checks. The random generators have fixed
 * seeds, so a failing round repeats with the same text.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "editor/document/buffer.h"
#include "editor/view/lines.h"
#include "editor/view/testing/layout_checks.h"
#include "kit/qt/offscreen.h"

namespace kestrava::editor {
namespace {

// The member order matters: view is given a raw pointer to shaper, and members are destroyed in
// reverse order, so view goes before shaper and app goes last.
struct qtView {
  kit::qt::OffscreenApp app;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  std::shared_ptr<Buffer> buf;
  editor::view view;

  explicit qtView(std::string_view text, float size = 13) : buf(NewBuffer(text)) {
    view.sys = shaper.get();
    view.setBuffer(buf);
    kit::Font f;
    f.family = "DejaVu Sans Mono";
    f.size = size;
    view.setStyle(4, 1.5f, 1, f);
  }
};

TEST(LineLayoutQt, PositionsMapBackOnRealFonts) {
  std::mt19937 rng(107);
  const char* parts[] = {"a", "word ", " ", "\t", "中文", "e\u0301", "\U0001F469\u200D\U0001F4BB", ".", "x"};
  for (int round = 0; round < 40; ++round) {
    std::string text;
    // Every tenth round is even, so the texts of 900 parts are never wrapped; the odd rounds wrap
    // short ones.
    const int n = round % 10 == 0 ? 900 : int(rng() % 30);
    for (int k = 0; k < n; ++k) text += parts[rng() % 9];
    qtView q(text);
    if (round % 2) q.view.setWrap(true, float(80 + rng() % 400));
    testing::checkRows(q.view, q.view.line(0), 0.5, 150);
  }
}

TEST(LineLayoutQt, JoinerSequenceAcrossACutStaysInOnePiece) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";  // 25 bytes
  const std::string text = std::string(2040, 'a') + family + std::string(1000, 'b');
  qtView q(text);
  const lineLayout& l = q.view.line(0);
  // The sequence covers bytes 2040 to 2065, so the cut due at 2048 moves to its end.
  ASSERT_EQ(l.rows[0].pieces.size(), 2u);
  EXPECT_EQ(l.rows[0].pieces[0].to, 2040 + int64_t(family.size()));
  testing::checkRows(q.view, l, 0.5, 400);
}

// A line measured by its widths alone answers as its layout does on a real font, whose
// advances Qt places at fractions of a pixel.
TEST(LineLayoutQt, PlainLinesAnswerAsTheirLayouts) {
  std::mt19937 rng(211);
  const char* parts[] = {"\t", "func ", "x := y + 1", " ", "{", "}", "// a comment", "\"str\""};
  std::string text;
  for (int i = 0; i < 60; ++i) {
    for (int k = int(rng() % 8); k > 0; --k) text += parts[rng() % 8];
    text += '\n';
  }
  for (float size : {13.0f, 10.5f, 17.3f}) {
    qtView q(text, size);
    ASSERT_GT(q.view.widths.mono, 0) << size;
    int plain = 0;
    for (int n = 0; n < int(q.view.text.LineCount()); ++n) plain += testing::checkPlain(q.view, n);
    EXPECT_EQ(plain, int(q.view.text.LineCount())) << size;
  }
}

}  // namespace
}  // namespace kestrava::editor
