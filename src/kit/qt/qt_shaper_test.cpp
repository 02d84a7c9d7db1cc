// The Qt shaper: code point positions that agree with QTextLayout, the Chinese
// fallback faces, caching and the generation number.
#include "kit/qt/qt_shaper.h"

#include <gtest/gtest.h>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include "kit/qt/fonts.h"
#include "kit/qt/test_app.h"

namespace kestrava::kit::qt {
namespace {

// ASCII, Han, a combining acute, an emoji with a skin tone, and a character outside
// the BMP that is no emoji.
const char kMixed[] = "go 中文 e\xCC\x81x \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok \xF0\x9D\x90\x80!";

TextStyle styleOf(const char* family, float size) {
  TextStyle s;
  s.family = family;
  s.size = size;
  return s;
}

// The same text laid out by Qt directly, as the reference.
struct Reference {
  // Lays the text out on one line at the style's font. The default options of QTextLayout would
  // wrap at word boundaries, so NoWrap is set, and trailing spaces are counted.
  Reference(const QtText& t, const TextStyle& style) {
    layout.setFont(FontFor(style));
    layout.setText(t.text());
    QTextOption o;
    o.setWrapMode(QTextOption::NoWrap);
    o.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(o);
    layout.beginLayout();
    QTextLine l = layout.createLine();
    // Far wider than any test text here, so the line's width has no say in where characters land.
    l.setLineWidth(1e7);
    layout.endLayout();
  }
  QTextLayout layout;
};

class QtShaperTest : public ::testing::TestWithParam<const char*> {};

// Checks the shaper's carets against Qt's in both directions: first each code point position to an
// x, then points near each of Qt's caret stops back to a position. kMixed has 18 code points but
// 21 UTF-16 units, since the emoji, its skin tone and the character outside the BMP take two units
// each, so a mix-up of the two index kinds shows up as a mismatch.
TEST_P(QtShaperTest, CaretAndHitTestingAgreeWithQtInCodePoints) {
  QtShaper shaper;
  const TextStyle style = styleOf(GetParam(), 15);
  const LayoutPtr l = shaper.shape(kMixed, style);
  const QtText t(kMixed);
  Reference ref(t, style);
  const QTextLine ql = ref.layout.lineAt(0);
  ASSERT_EQ(l->lineCount(), 1);
  ASSERT_EQ(l->length(), t.length());
  for (int p = 0; p <= t.length(); p++) {
    int q = t.toUtf16(p);
    // For a position inside a cluster, such as 7 (the acute after "e" at 6), q snaps to a
    // neighbouring caret stop, so caretX must give that stop's x for it too.
    const qreal x = ql.cursorToX(&q);  // Qt moves q to a cursor position
    EXPECT_NEAR(l->caretX(p), x, 0.05) << "position " << p;
  }
  EXPECT_NEAR(l->width(), ql.cursorToX(t.text().size()), 0.05);
  // Points just either side of each of Qt's caret positions hit that position.
  for (int q = 0; q <= t.text().size(); q = ref.layout.nextCursorPosition(q)) {
    // The probes lie 0.3 to the right and 0.3 to the left of the caret. Both are nearest to that
    // caret, so both must give p. The left probe is left out at 0, where it would fall before the
    // line.
    const float x = float(ql.cursorToX(q));
    const int p = t.toCodePoint(q);
    EXPECT_EQ(l->positionAt({x + 0.3f, l->lineHeight() / 2}), p) << "position " << p;
    if (q > 0) {
      EXPECT_EQ(l->positionAt({x - 0.3f, l->lineHeight() / 2}), p) << "position " << p;
    }
    // nextCursorPosition returns its argument at the end of the text, so without this break the
    // loop would repeat the last position forever.
    if (q == t.text().size()) break;
  }
}

// Sweeps x across the line in steps smaller than a character, from 4 before its start to nearly 8
// past its end. Points outside the text are therefore compared as well as those in the middle of
// characters.
TEST_P(QtShaperTest, HitTestingAgreesWithQtWherePointsFallBetweenCharacters) {
  // Without an emoji (Qt 6.4 answers the line's end for points inside a cluster of
  // several glyphs that no font covers, which is no answer to copy).
  const char text[] = "go 中文 e\xCC\x81x ok \xF0\x9D\x90\x80!";
  QtShaper shaper;
  const TextStyle style = styleOf(GetParam(), 15);
  const LayoutPtr l = shaper.shape(text, style);
  const QtText t(text);
  Reference ref(t, style);
  const QTextLine ql = ref.layout.lineAt(0);
  for (float x = -4; x < l->width() + 8; x += 0.75f) {
    // CursorBetweenCharacters picks the nearer edge of the character under x, which is the rule
    // positionAt must follow. Qt answers in UTF-16 units, hence the conversion before comparing.
    const int expected = t.toCodePoint(ql.xToCursor(x, QTextLine::CursorBetweenCharacters));
    EXPECT_EQ(l->positionAt({x, l->lineHeight() / 2}), expected) << "x " << x;
  }
}

TEST_P(QtShaperTest, GlyphsCoverTheTextInCodePoints) {
  QtShaper shaper;
  const LayoutPtr l = shaper.shape(kMixed, styleOf(GetParam(), 13));
  const auto gs = l->glyphs(0);
  ASSERT_FALSE(gs.empty());
  EXPECT_EQ(gs.front().pos, 0);
  // Strictly rising positions mean that no two glyphs of the line claim the same code point, and
  // that glyphs come in text order.
  for (size_t i = 1; i < gs.size(); i++) EXPECT_GT(gs[i].pos, gs[i - 1].pos);
  // The acute joins its "e", the skin tone its emoji: neither starts a glyph.
  std::vector<int> starts;
  for (const Glyph& g : gs) starts.push_back(g.pos);
  // Counting code points in kMixed: "e" is 6 and its acute 7; after "x" and a space, the emoji is
  // 10 and its skin tone 11.
  const int acute = 7, tone = 11;
  EXPECT_EQ(std::count(starts.begin(), starts.end(), acute), 0);
  EXPECT_EQ(std::count(starts.begin(), starts.end(), tone), 0);
  EXPECT_EQ(l->line(0).start, 0);
  EXPECT_EQ(l->line(0).end, l->length());
}

// Each TEST_P above runs once for each of these two family names, and GetParam() returns the name.
INSTANTIATE_TEST_SUITE_P(Families, QtShaperTest, ::testing::Values("", "DejaVu Sans Mono"));

// Returns the name of the face that Qt really used for the Han characters, read from the glyph
// runs and not from the requested font. It gives an empty string when the layout has no native
// data or no glyphs there.
QString familyOfHan(const char* family) {
  QtShaper shaper;
  const LayoutPtr l = shaper.shape("ab中文", styleOf(family, 14));
  const NativeLayout* n = NativeOf(*l);
  if (!n) return {};
  // Start 2 and length 2 are UTF-16 units. They match the code point positions here because every
  // character of "ab中文" takes one unit.
  const auto runs = n->layout.lineAt(0).glyphRuns(2, 2);
  return runs.isEmpty() ? QString() : runs.front().rawFont().familyName();
}

TEST(QtShaperFallbackTest, ChineseUsesTheSimplifiedFaces) {
  EXPECT_EQ(familyOfHan(""), QString::fromUtf8(CjkUiFallback.data(), qsizetype(CjkUiFallback.size())));
  EXPECT_EQ(familyOfHan("DejaVu Sans Mono"),
            QString::fromUtf8(CjkMonoFallback.data(), qsizetype(CjkMonoFallback.size())));
}

TEST(QtShaperFallbackTest, EmojiUseTheColourEmojiFace) {
  QtShaper shaper;
  const LayoutPtr l = shaper.shape("ok \xF0\x9F\x98\x80", styleOf("", 14));  // "ok 😀"
  const NativeLayout* n = NativeOf(*l);
  ASSERT_NE(n, nullptr);
  // The emoji starts at unit 3 and is a surrogate pair, so the range is two units long. In code
  // points it is the single position 3, which is why the caret check below spans 3 to 4.
  const auto runs = n->layout.lineAt(0).glyphRuns(3, 2);
  ASSERT_FALSE(runs.isEmpty());
  EXPECT_EQ(runs.front().rawFont().familyName(),
            QString::fromUtf8(EmojiFallback.data(), qsizetype(EmojiFallback.size())));
  EXPECT_GT(l->caretX(4) - l->caretX(3), 8);
}

TEST(QtShaperTest, InvalidBytesAreOnePositionEach) {
  QtShaper shaper;
  // The literal is split before "b" because a hex escape takes in every hex digit that follows:
  // "\xFEb" would be read as one oversized escape. The text is four bytes, giving positions 0 for
  // "a", 1 and 2 for the two invalid bytes and 3 for "b".
  const LayoutPtr l = shaper.shape(
      "a\xFF\xFE"
      "b",
      TextStyle{});
  EXPECT_EQ(l->length(), 4);
  EXPECT_EQ(l->glyphs(0).size(), 4u);
  EXPECT_EQ(l->glyphs(0)[3].pos, 3);
}

// Unwrapped text reads left to right: a line that starts with a Hebrew word is laid out
// from the left edge, with no negative advances, and its width is the text's width.
TEST(QtShaperTest, RightToLeftWordsAtTheStartKeepTheLineLeftToRight) {
  QtShaper shaper;
  const TextStyle style = styleOf("DejaVu Sans Mono", 13);
  const char text[] = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D := 1";
  const LayoutPtr l = shaper.shape(text, style);
  ASSERT_EQ(l->lineCount(), 1);
  for (const Glyph& g : l->glyphs(0)) EXPECT_GE(g.advance, 0) << "position " << g.pos;
  // Carets may not step backwards from one position to the next, even within the Hebrew word,
  // which plain Qt cursors would walk from right to left.
  for (int p = 1; p <= l->length(); p++) EXPECT_GE(l->caretX(p), l->caretX(p - 1)) << "position " << p;
  const QtText t(text);
  QTextLayout ref(t.text(), FontFor(style));
  QTextOption o;
  // By default the direction is automatic and follows the first strongly directional character,
  // here a Hebrew letter. The reference must set it to match the expected layout.
  o.setTextDirection(Qt::LeftToRight);
  ref.setTextOption(o);
  ref.beginLayout();
  ref.createLine();
  ref.endLayout();
  EXPECT_NEAR(l->width(), ref.lineAt(0).naturalTextWidth(), 0.05);
}

TEST(QtShaperTest, WrappingBreaksAtTheWidthAndCoversTheText) {
  QtShaper shaper;
  const std::string text = "the quick brown fox jumps over the lazy dog 中文的句子也要折行";
  const LayoutPtr l = shaper.shape(text, TextStyle{}, {}, 90);
  ASSERT_GT(l->lineCount(), 2);
  EXPECT_EQ(l->line(0).start, 0);
  // Each line starts exactly where the previous one ends, so no position, not even a space at a
  // break, is lost or counted twice.
  for (int i = 1; i < l->lineCount(); i++) EXPECT_EQ(l->line(i).start, l->line(i - 1).end);
  EXPECT_EQ(l->line(l->lineCount() - 1).end, l->length());
  // The 8 is slack over the wrap width of 90.
  for (int i = 0; i < l->lineCount(); i++) EXPECT_LE(l->line(i).width, 90 + 8) << "line " << i;
  // A position on the second line hits back to itself.
  const int p = l->line(1).start + 1;
  // A height of 1.5 lines is the middle of the second line. The position is one past that line's
  // start because the start itself is also the end of the first line.
  EXPECT_EQ(l->positionAt({l->caretX(p) + 0.1f, l->lineHeight() * 1.5f}), p);
}

TEST(QtShaperTest, NewlinesBreakWrappedText) {
  QtShaper shaper;
  const LayoutPtr l = shaper.shape("one\ntwo", TextStyle{}, {}, 500);
  ASSERT_EQ(l->lineCount(), 2);
  // The newline sits at position 3 and belongs to the first line, so "two" starts at 4. The width
  // of 500 leaves the newline as the only reason to break.
  EXPECT_EQ(l->line(1).start, 4);
}

TEST(QtShaperTest, SpansChangeWeightAndInlineObjectsTakeTheirWidth) {
  QtShaper shaper;
  const TextStyle style = styleOf("", 14);
  const LayoutPtr plain = shaper.shape("abcdef", style);
  StyleSpan bold;
  bold.end = 6;
  bold.weight = 700;
  const LayoutPtr heavy = shaper.shape("abcdef", style, std::span(&bold, 1));
  EXPECT_GT(heavy->width(), plain->width());

  // The object stands in for "cd": carets 2 and 4 lie 30 apart whatever the letters measured, the
  // text before it stays put, and "ef" keeps its own width after it. The line must also grow to
  // the object's 20 above the baseline.
  StyleSpan obj{.start = 2, .end = 4, .hasObject = true, .object = {30, 20, 6}};
  const LayoutPtr withObj = shaper.shape("abcdef", style, std::span(&obj, 1));
  EXPECT_NEAR(withObj->caretX(4) - withObj->caretX(2), 30, 0.01);
  EXPECT_NEAR(withObj->caretX(2), plain->caretX(2), 0.01);
  EXPECT_NEAR(withObj->caretX(6) - withObj->caretX(4), plain->caretX(6) - plain->caretX(4), 0.05);
  EXPECT_GE(withObj->ascent(), 20);
}

// Layouts are compared by pointer, so equal means served from the cache. Holding a keeps its
// address from being reused, which makes the unequal checks reliable. Wrap width and font size
// must each lead to a separate layout.
TEST(QtShaperTest, RepeatedRequestsShareOneLayoutUntilTheFontsChange) {
  QtShaper shaper;
  const TextStyle style = styleOf("DejaVu Sans Mono", 13);
  const LayoutPtr a = shaper.shape("func main()", style);
  EXPECT_EQ(shaper.shape("func main()", style), a);
  EXPECT_NE(shaper.shape("func main()", style, {}, 40), a);
  EXPECT_NE(shaper.shape("func main()", styleOf("DejaVu Sans Mono", 14)), a);

  const uint64_t g = shaper.generation();
  const int id = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
  ASSERT_GE(id, 0);
  // The generation must have changed by the time addApplicationFont returns, as no event loop runs
  // in between. Callers that compare generations rely on this to drop layouts made with the old
  // fonts.
  EXPECT_NE(shaper.generation(), g);
  EXPECT_NE(shaper.shape("func main()", style), a);
  // Application fonts belong to the process, so the font is taken out again for the tests that run
  // after this one.
  QFontDatabase::removeApplicationFont(id);
}

// With two entries per generation, three distinct texts overflow one generation. A text used again
// before the overflow must still come back as the same object.
TEST(QtShaperTest, CacheKeepsItsBound) {
  QtShaper shaper(2);
  const TextStyle style;
  const LayoutPtr a = shaper.shape("a", style);
  shaper.shape("b", style);
  shaper.shape("a", style);  // a is now the most recent
  shaper.shape("c", style);  // evicts b
  EXPECT_EQ(shaper.shape("a", style), a);
}

// 6000 texts fit within DefaultCacheEntries (8192). Walking them in the same order is the worst
// case for a cache that drops its least recently used entry: with room for fewer than 6000, every
// lookup would miss. The vector keeps the first layouts alive, so equal pointers prove hits.
TEST(QtShaperTest, MoreDistinctTextsThanTheOldBoundStayCached) {
  QtShaper shaper;
  const TextStyle style;
  std::vector<LayoutPtr> first;
  for (int i = 0; i < 6000; i++) first.push_back(shaper.shape("text " + std::to_string(i), style));
  for (int round = 0; round < 2; round++)
    for (int i = 0; i < 6000; i++)
      ASSERT_EQ(shaper.shape("text " + std::to_string(i), style), first[size_t(i)]) << i;
}

TEST(QtShaperTest, FamiliesCarryTheMonospacedFlag) {
  QtShaper shaper;
  const auto fams = shaper.families();
  // The returned pointer refers into fams, which outlives its uses. The null checks use ASSERT so
  // that the test ends before a missing family is dereferenced.
  auto find = [&](std::string_view n) -> const FontFamily* {
    for (const FontFamily& f : fams)
      if (f.name == n) return &f;
    return nullptr;
  };
  ASSERT_NE(find("DejaVu Sans Mono"), nullptr);
  ASSERT_NE(find("DejaVu Sans"), nullptr);
  EXPECT_TRUE(find("DejaVu Sans Mono")->monospaced);
  EXPECT_FALSE(find("DejaVu Sans")->monospaced);
}

// Callers may size a row from metrics() before shaping, so a plain text's layout must report the
// same ascent and descent.
TEST(QtShaperTest, MetricsMatchTheLayouts) {
  QtShaper shaper;
  const TextStyle style = styleOf("DejaVu Sans Mono", 16);
  const FontMetrics m = shaper.metrics(style);
  EXPECT_GT(m.ascent, 10);
  EXPECT_GT(m.descent, 2);
  const LayoutPtr l = shaper.shape("x", style);
  EXPECT_FLOAT_EQ(l->ascent(), m.ascent);
  EXPECT_FLOAT_EQ(l->descent(), m.descent);
}

}  // namespace
}  // namespace kestrava::kit::qt
