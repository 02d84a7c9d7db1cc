/*
 * Checks line layout, aging, row colours, painting and per-line styles on a fake view whose
 * characters have fixed widths, 8 px for a Latin letter and 16 px for an ideograph, so expected
 * positions can be worked out by hand. Most steps set up the view, ask it for a line and read the
 * layout it returns. Two tests also count shaping calls, to show that pieces are shaped only when
 * needed.
 */
#include "editor/view/lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/view/line_styles.h"
#include "editor/view/rows.h"
#include "editor/view/testing/fake_view.h"
#include "editor/view/testing/layout_checks.h"
#include "kit/testing/recording_painter.h"

namespace kestrava::editor {
namespace {

using testing::fakeView;

// A highlighter that answers the tokens it is given, final or not.
class givenTokens final : public syntax::Highlighter {
 public:
  std::vector<syntax::Token> toks;
  bool exact = false;
  void Edit(const Snapshot&, const Snapshot&, const std::vector<Change>&) override {}
  bool Highlight(int64_t, Duration) override { return exact; }
  // Answers the same tokens whatever line is asked for. exact is read at each call, so a test can
  // turn provisional tokens into final ones between two calls.
  bool Tokens(int64_t, std::string_view, std::vector<syntax::Token>& out) override {
    out.insert(out.end(), toks.begin(), toks.end());
    return exact;
  }
};

TEST(LineLayout, EmptyLastLineAndLongUnwrappedLine) {
  fakeView f("abc\n");
  const lineLayout& last = f.view.line(1);
  ASSERT_EQ(last.rows.size(), 1u);
  EXPECT_EQ(last.rows[0].from, 0);
  EXPECT_EQ(last.rows[0].to, 0);

  // 3000 bytes with an ideograph across byte 2048: two pieces, cut after it
  fakeView g(std::string(2047, 'a') + "中" + std::string(950, 'b'));
  const int shapes = g.shaper.shapeCalls();
  const lineLayout& l = g.view.line(0);
  ASSERT_EQ(l.rows.size(), 1u);
  ASSERT_EQ(l.rows[0].pieces.size(), 2u);
  const rowPiece &a = l.rows[0].pieces[0], &b = l.rows[0].pieces[1];
  EXPECT_EQ(a.to, 2050);
  EXPECT_EQ(b.from, 2050);
  EXPECT_EQ(b.to, 3000);
  EXPECT_FALSE(a.ascii);
  EXPECT_TRUE(b.ascii);
  EXPECT_EQ(b.x, 2047 * 8 + 16);
  EXPECT_EQ(l.width, 2047 * 8 + 16 + 950 * 8);
  EXPECT_TRUE(a.l) << "what sums cannot measure exactly is shaped";
  EXPECT_FALSE(b.l) << "an ASCII piece waits until it is needed";
  // Display offset 2060 is ten letters into b, 10 * 8 = 80 px. Asking for a position inside b is
  // what shapes it, and b refers to the piece in place, so the next check sees its layout appear.
  EXPECT_EQ(g.view.xOf(l, 0, 2060), b.x + 80);
  EXPECT_TRUE(b.l);
  EXPECT_GE(g.shaper.shapeCalls(), shapes + 1);

  // a joiner sequence across byte 2048 that ends the row keeps the row in one piece
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  fakeView h(std::string(2040, 'a') + family);
  // The sequence runs from 2040 to 2058. Moving the cut past it leaves nothing for a second piece,
  // and no empty one is made.
  ASSERT_EQ(h.view.line(0).rows[0].pieces.size(), 1u);
  EXPECT_EQ(h.view.line(0).rows[0].pieces[0].to, 2040 + int64_t(family.size()));
}

TEST(LineLayout, InexactTokensRefreshedUntilExact) {
  fakeView f("if x\nfor y");
  Theme t;
  // Rows are built again only when the faces change, so keywords need a face of their own for new
  // tokens to show here.
  t.Tokens[syntax::TokenKeyword].Bold = true;
  f.view.setTheme(t);
  auto h = std::make_shared<givenTokens>();
  h->toks = {{2, syntax::TokenKeyword}, {4, syntax::TokenPlain}};
  f.view.hl = h;
  const lineLayout* l = &f.view.line(0);
  EXPECT_FALSE(l->exact);
  EXPECT_TRUE(f.view.approx);
  const rowLayout* rows = l->rows.data();
  EXPECT_EQ(&f.view.line(0), l);
  EXPECT_EQ(f.view.line(0).rows.data(), rows) << "same faces: the rows stay";
  h->toks = {{4, syntax::TokenKeyword}};
  EXPECT_EQ(f.view.line(0).faces, (std::vector<faceRun>{{4, faceBold, 0}})) << "new faces: built again";
  h->exact = true;
  EXPECT_TRUE(f.view.line(0).exact);
  // Once the layout is exact its tokens are not asked for again, so emptying them must leave the
  // bold run.
  h->toks = {};
  EXPECT_EQ(f.view.line(0).faces, (std::vector<faceRun>{{4, faceBold, 0}})) << "exact layouts are kept";
}

TEST(LineLayout, TrailingHintEllipsis) {
  struct Case {
    const char* name;
    std::string text, hint, want;
  };
  // The limit is 200 / 8 = 25 characters. In the second case 3 letters, 21 of the hint and the
  // one-character ellipsis fill it; in the third the text alone does, so the hint is dropped
  // whole.
  const Case cases[] = {
      {"fits whole", "abc", "xyz", "abcxyz"},
      {"cut to leave room for the ellipsis", "abc", std::string(30, 'h'), "abc" + std::string(21, 'h') + "~"},
      {"not even the ellipsis fits: gone", std::string(25, 'a'), "hint", std::string(25, 'a')},
  };
  for (const Case& c : cases) {
    fakeView f(c.text);
    f.view.setWrap(true, 200);  // 25 characters
    f.view.inlays = {{int64_t(c.text.size()), c.hint, inlayTrailing, "~"}};
    const lineLayout& l = f.view.line(0);
    EXPECT_EQ(l.disp, c.want) << c.name;
    EXPECT_EQ(l.segs.back().kind == dispInlay, c.want.size() > c.text.size()) << c.name;
  }
}

TEST(LineLayout, RowsAndHitTesting) {
  fakeView f("abcdefgh ijk\nabcdefga\u0301\u0302bbbbbbbb");
  f.view.setWrap(true, 80);  // 10 characters
  const lineLayout& l = f.view.line(0);
  ASSERT_EQ(l.rows.size(), 2u);
  EXPECT_EQ(l.rows[0].to, 9);
  EXPECT_EQ(l.rowOf(9), 1) << "a caret at a row boundary belongs to the next row";
  EXPECT_EQ(l.rowOf(8), 0);
  EXPECT_EQ(l.rowOf(99), 1);
  EXPECT_EQ(f.view.heights.wraps.rows(0), 2) << "the layout records its rows";
  EXPECT_EQ(f.view.xOf(l, 0, 99), 72) << "past the row: after its last character";
  EXPECT_EQ(f.view.xOf(l, 1, 0), 0) << "before the row: its first character";
  // Row 0 covers [0, 9), and offset 9 already belongs to the next row. A hit far to the right must
  // therefore settle on 8 to stay in the row that was hit.
  EXPECT_EQ(f.view.dispAt(l, 0, 500), 8) << "past a wrapped row ending in a space: before the space";
  EXPECT_EQ(f.view.dispAt(l, 1, 500), 12) << "past the last row: the line's end";
  EXPECT_EQ(f.view.dispAt(l, 0, -50), 0);

  f.view.setWrap(true, 64);  // 8 characters
  const lineLayout& m = f.view.line(1);
  ASSERT_GE(m.rows.size(), 2u);
  // Eight letters fill the 64 px; the two marks add two bytes each and no width, so 8 + 4 = 12.
  EXPECT_EQ(m.rows[0].to, 12) << "the row ends after the two marks";
  // Offset 12 belongs to the next row, and a caret may not stand between a letter and its marks,
  // so the hit steps back over all five bytes to 7.
  EXPECT_EQ(f.view.dispAt(m, 0, 500), 7) << "before the letter that carries the marks";
}

TEST(LineLayout, AgingAfter512Layouts) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += "line " + std::to_string(i) + "\n";
  fakeView f(text);
  for (int i = 0; i < 100; ++i) f.view.line(i);
  f.view.endFrame();
  for (int i = 100; i < 200; ++i) f.view.line(i);
  f.view.endFrame();
  for (int i = 200; i < 512; ++i) f.view.line(i);
  f.view.endFrame();
  EXPECT_EQ(f.view.lines.m.size(), 512u) << "512 layouts age nothing";
  f.view.line(512);
  f.view.endFrame();
  EXPECT_EQ(f.view.lines.m.size(), 313u) << "the 513th: layouts unused in this frame and the one before go";
  EXPECT_EQ(f.view.lines.m.count(150), 0u);
  EXPECT_EQ(f.view.lines.m.count(250), 1u);
}

TEST(RowColors, TokensInlaysAndPlaceholders) {
  fakeView f("ab cd ef");
  Theme t;
  t.Text = {1, 1, 1, 255};
  t.LineNumber = {2, 2, 2, 255};
  t.Tokens[syntax::TokenKeyword].Color = {3, 3, 3, 255};
  f.view.setTheme(t);
  auto h = std::make_shared<givenTokens>();
  h->toks = {{3, syntax::TokenKeyword}, {8, syntax::TokenPlain}};
  h->exact = true;
  f.view.hl = h;
  f.view.inlays = {{5, "h", inlayHint, ""}};
  Replacement plain, green;
  plain.Start = 1, plain.End = 2, plain.Text = "X";
  green.Start = 6, green.End = 8, green.Text = "Y", green.Color = {0, 200, 0, 255};
  f.view.repls = {plain, green};
  const lineLayout& l = f.view.line(0);
  // Byte 1 turns into X, the hint goes in at text offset 5, and bytes 6 to 8 turn into Y. The
  // colours below are looked up by display offset, so Y is found at 7 though its text starts at 6.
  ASSERT_EQ(l.disp, "aX cdh Y");
  runColors runs;
  f.view.colorsOf(l, runs);
  const kit::Color none{};
  EXPECT_EQ(runs.at(0, none), t.Tokens[syntax::TokenKeyword].Color);
  EXPECT_EQ(runs.at(1, none), t.Tokens[syntax::TokenKeyword].Color)
      << "the placeholder takes its token's colour";
  EXPECT_EQ(runs.at(4, none), t.Text);
  EXPECT_EQ(runs.at(5, none), t.LineNumber) << "inlay text";
  EXPECT_EQ(runs.at(7, none), green.Color);
  EXPECT_EQ(runs.at(9, none), none);

  runColors o;
  o.ends = {3, 6};
  o.colors = {{1, 0, 0, 255}, {2, 0, 0, 255}};
  // Covering [5, 9) splits the run [3, 6) at 5 and adds a run beyond the old end at 6. The two new
  // runs have the same colour but are not joined.
  o.overlay(5, 9, {9, 9, 9, 255});
  EXPECT_EQ(o.ends, (std::vector<int64_t>{3, 5, 6, 9}));
  EXPECT_EQ(o.colors,
            (std::vector<kit::Color>{{1, 0, 0, 255}, {2, 0, 0, 255}, {9, 9, 9, 255}, {9, 9, 9, 255}}));

  EXPECT_EQ(mergeRects({{0, 0, 10, 20}, {10.4, 0, 5, 20}}), (std::vector<rowRect>{{0, 0, 15.4, 20}}));
  EXPECT_EQ(mergeRects({{10.6, 0, 5, 20}, {0, 0, 10, 20}}).size(), 2u);
}

TEST(RowPaint, OnlyPiecesNearTheVisibleAreaAreShapedAndDrawn) {
  fakeView f(std::string(30000, 'q'));
  const lineLayout& l = f.view.line(0);
  ASSERT_EQ(l.rows[0].pieces.size(), 15u);
  kit::testing::RecordingPainter p;
  p.setVisibleRect({0, 0, 400, 100});
  runColors runs;
  f.view.colorsOf(l, runs);
  const int shapes = f.shaper.shapeCalls();
  // A full piece is 2048 * 8 = 16,384 px wide, so piece 7 alone fills the 400 px visible area and
  // its neighbours need no shaping.
  const double scrolled = -(7 * 2048 * 8.0 + 200);  // piece 7 starts 200 px left of the area
  f.view.paintRow(p, l, 0, runs, nullptr, scrolled, 40);
  const std::vector<kit::testing::PaintOp> lines = p.of(kit::testing::PaintOp::Kind::DrawLine);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rect.x, -200);
  EXPECT_EQ(lines[0].rect.y, 40 + 2 + 12) << "centred in the row at the baseline";
  EXPECT_EQ(f.shaper.shapeCalls(), shapes + 1);

  std::vector<rowRect> rects;
  // Letters 2046 and 2047 lie in the first piece, 2048 and 2049 in the second; merging must leave
  // one rectangle of 4 * 8 = 32 px.
  f.view.rangeRects(l, 0, 2046, 2050, rects);
  EXPECT_EQ(mergeRects(rects), (std::vector<rowRect>{{2046 * 8, 0, 32, 20}})) << "across a piece boundary";
}

TEST(LineStyles, SubViewsHeightsAndLifetimes) {
  fakeView f("zero\none\ntwo\nthree\nfour");
  const LineStyle same[] = {{3, {}, 0}, {1, {}, 0}, {1, {}, 2}};
  f.view.setLineStyles(same);
  ASSERT_EQ(f.view.lineStyles.size(), 2u) << "sorted, the first for a line kept";
  EXPECT_EQ(f.view.lineStyles[0].LineHeight, 0);
  EXPECT_EQ(f.view.lineStyles[1].at, f.view.text.LineStart(3));
  f.view.refreshLineHeights();
  EXPECT_EQ(f.view.styleViews.size(), 1u) << "one sub-view for one font and factor";
  const lineLayout& styled = f.view.line(1);
  EXPECT_NE(styled.owner, &f.view);
  EXPECT_EQ(styled.width, f.view.line(0).width - 8) << "laid out like an unstyled line";
  EXPECT_EQ(f.view.heights.top(4), 80);

  f.view.inlays = {{f.view.text.LineStart(1) + 1, "ab", inlayHint, ""}};
  f.view.invalidateStyledLines();
  EXPECT_EQ(f.view.line(1).disp, "oabne") << "the sub-view reads its parent's inlays";

  kit::Font big;
  big.size = 26;
  const LineStyle taller[] = {{1, {}, 0}, {2, big, 0}};
  f.view.setLineStyles(taller);
  f.view.refreshLineHeights();
  EXPECT_EQ(f.view.styleViews.size(), 2u);
  EXPECT_EQ(f.view.rowHeight(2), 40) << "26 px at the editor's factor 20 / 13";
  EXPECT_EQ(f.view.heights.top(3), 20 + 20 + 40) << "the lines below move down";

  f.buf->Edit({{0, 0, "new\n"}});
  f.view.sync([](const changeList&) {});
  EXPECT_NE(f.view.line(3).owner, &f.view) << "the style follows its line";
  EXPECT_EQ(f.view.line(1).owner, &f.view);

  f.view.setLineStyles({});
  f.view.refreshLineHeights();
  EXPECT_TRUE(f.view.styleViews.empty());
  EXPECT_EQ(f.view.heights.top(4), 80);
}

// Random rows of ASCII, CJK, marks, joiner emoji, tabs and inlays, wrapped or not.
TEST(LineLayout, PositionsMapBackAndPiecesMoveNothing) {
  std::mt19937 rng(106);
  const char* parts[] = {
      "a", "word ", " ", "\t", "中文", "e\u0301", "\U0001F469\u200D\U0001F4BB", "x\u0308\u0301", "."};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    // Every twentieth round is even and so unwrapped; its 1500 parts average about 5,700 bytes,
    // enough for several pieces.
    const int n = round % 20 == 0 ? 1500 : int(rng() % 40);
    for (int k = 0; k < n; ++k) text += parts[rng() % 9];
    fakeView f(text);
    if (round % 2) f.view.setWrap(true, float(60 + rng() % 400));
    if (rng() % 2) f.view.inlays = {{int64_t(rng() % (text.size() + 1)), "hint", inlayHint, ""}};
    // Moves the inlay back to the start of a character, since a random offset may fall inside one.
    // At the text's end the index reads the string's terminating zero, which is no continuation
    // byte, so the loop stops there.
    while (!f.view.inlays.empty() && f.view.inlays[0].at > 0 &&
           utf8::IsContinuation(uint8_t(text[size_t(f.view.inlays[0].at)])))
      --f.view.inlays[0].at;
    testing::checkRows(f.view, f.view.line(0), 0.5, 200);
  }
}

}  // namespace
}  // namespace kestrava::editor
