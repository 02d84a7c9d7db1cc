// QtPainter on an image: glyph colours by character position, inline-object gaps,
// clips and invisible colours.
#include "kit/qt/qt_painter.h"

#include <set>

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

#include "kit/qt/qt_shaper.h"
#include "kit/qt/shadow.h"
#include "kit/qt/test_app.h"

namespace kestrava::kit::qt {
namespace {

constexpr Color Red{255, 0, 0, 255}, Blue{0, 0, 255, 255}, White{255, 255, 255, 255};

struct Canvas {
  QImage img{200, 60, QImage::Format_ARGB32};
  // A QImage made from a size starts with undefined pixels, so the counts need this fill.
  Canvas() { img.fill(Qt::white); }

  // Counts pixels in columns [x0, x1) that are mostly the given colour.
  int count(int x0, int x1, Color c) const {
    int n = 0;
    for (int y = 0; y < img.height(); y++)
      for (int x = x0; x < x1; x++) {
        const QColor p = img.pixelColor(x, y);
        // The three channel differences are summed, so a light antialiased edge does not count:
        // against red, (255, 50, 50) differs by 100 and counts, while (255, 100, 100) differs by
        // 200 and does not.
        if (std::abs(p.red() - c.r) + std::abs(p.green() - c.g) + std::abs(p.blue() - c.b) < 120) n++;
      }
    return n;
  }
};

TextStyle big() {
  TextStyle s;
  s.family = "DejaVu Sans Mono";
  s.size = 32;
  return s;
}

TEST(QtPainterTest, EachGlyphTakesTheColourOfItsPosition) {
  QtShaper shaper;
  const LayoutPtr l = shaper.shape("ab", big());
  Canvas cv;
  {
    // The inner block ends the painter before the pixels are read.
    QPainter qp(&cv.img);
    QtPainter p(qp, shaper);
    p.drawLine(*l, 0, 10, 40, [](int pos) { return pos == 0 ? Red : Blue; });
  }
  // The caret between the two letters, moved by the x of 10 at which the line is drawn; it parts
  // the image into the a's columns and the b's.
  const int mid = 10 + int(l->caretX(1));
  EXPECT_GT(cv.count(0, mid, Red), 20);
  EXPECT_EQ(cv.count(0, mid, Blue), 0);
  EXPECT_GT(cv.count(mid, 200, Blue), 20);
  EXPECT_EQ(cv.count(mid, 200, Red), 0);
}

TEST(QtPainterTest, InvisibleGlyphColoursPaintNothing) {
  QtShaper shaper;
  const LayoutPtr l = shaper.shape("ab", big());
  Canvas cv;
  {
    QPainter qp(&cv.img);
    QtPainter p(qp, shaper);
    p.drawLine(*l, 0, 10, 40, [](int pos) { return pos == 0 ? Color{} : Blue; });
  }
  const int mid = 10 + int(l->caretX(1));
  // All 60 rows of these columns are still white, while the b below keeps its place after the
  // unpainted a.
  EXPECT_EQ(cv.count(0, mid, White), mid * 60);
  EXPECT_GT(cv.count(mid, 200, Blue), 20);
}

TEST(QtPainterTest, TextAfterAnInlineObjectStartsPastItsWidth) {
  QtShaper shaper;
  StyleSpan obj;
  obj.start = 1;
  obj.end = 2;
  obj.hasObject = true;
  obj.object = {80, 20, 5};
  const LayoutPtr l = shaper.shape("a#b", big(), std::span(&obj, 1));
  Canvas cv;
  {
    QPainter qp(&cv.img);
    QtPainter p(qp, shaper);
    // Only the b, at position 2, is blue. The "#" would come out red if it were drawn, which the
    // count over the gap would catch.
    p.drawLine(*l, 0, 0, 40, [](int pos) { return pos == 2 ? Blue : Red; });
  }
  const int objStart = int(l->caretX(1)), objEnd = int(l->caretX(2));
  EXPECT_EQ(objEnd - objStart, 80);
  EXPECT_GT(cv.count(0, objStart, Red), 20);
  // Starts one column in: objStart is rounded down, so its column may still hold the edge of the
  // a.
  EXPECT_EQ(cv.count(objStart + 1, objEnd, Red) + cv.count(objStart + 1, objEnd, Blue),
            0);  // the "#" is not drawn
  EXPECT_GT(cv.count(objEnd, 200, Blue), 20);
}

TEST(QtPainterTest, ClipsNestAndIntersect) {
  QtShaper shaper;
  Canvas cv;
  {
    QPainter qp(&cv.img);
    QtPainter p(qp, shaper);
    p.save();
    p.clipRect({0, 0, 100, 60});
    // The two clips cover columns 0 to 100 and 50 to 150, so the red fill below may only reach 50
    // to 100.
    p.clipRect({50, 0, 100, 60});
    p.fillRect({0, 0, 200, 60}, Red);
    p.restore();
    p.fillRect({180, 0, 20, 60}, Blue);  // the clip is gone after restore
  }
  EXPECT_EQ(cv.count(0, 50, Red), 0);
  EXPECT_EQ(cv.count(50, 100, Red), 50 * 60);
  EXPECT_EQ(cv.count(100, 180, Red), 0);
  EXPECT_EQ(cv.count(180, 200, Blue), 20 * 60);
}

TEST(QtPainterTest, RoundedShapesAreAntialiasedAndStrokesCentred) {
  QtShaper shaper;
  Canvas cv;
  {
    QPainter qp(&cv.img);
    QtPainter p(qp, shaper);
    p.fillRect({10, 10, 40, 40}, Red, 20);  // a circle
    p.strokeRect({110, 10, 40, 40}, Blue, 4);
  }
  // The circle's corner stays white, its centre is red, its edge has blended pixels.
  EXPECT_EQ(cv.img.pixelColor(11, 11), QColor(Qt::white));
  EXPECT_EQ(cv.img.pixelColor(30, 30), QColor(Qt::red));
  bool blended = false;
  for (int x = 10; x < 30; x++) {
    // Row 16 lies 14 above the centre of a circle of radius 20, so the edge crosses it about 14.3
    // left of the centre, near x = 15.7, and covers that pixel only in part.
    const QColor c = cv.img.pixelColor(x, 30 - 14);
    if (c.green() > 0 && c.green() < 255) blended = true;
  }
  EXPECT_TRUE(blended);
  // A 4-pixel stroke on x = 110 covers 108..111.
  EXPECT_EQ(cv.img.pixelColor(108, 30), QColor(Qt::blue));
  EXPECT_EQ(cv.img.pixelColor(111, 30), QColor(Qt::blue));
  // Inside the outline, past the stroke: stroking must not fill the rectangle.
  EXPECT_EQ(cv.img.pixelColor(113, 30), QColor(Qt::white));
}

TEST(QtPainterTest, EmojiPaintInColour) {
  QtShaper shaper;
  TextStyle style;
  style.size = 32;
  const LayoutPtr l = shaper.shape("\xF0\x9F\x98\x80", style);  // a yellow face
  Canvas cv;
  {
    QPainter qp(&cv.img);
    QtPainter p(qp, shaper);
    p.drawLine(*l, 0, 10, 40, Color{0, 0, 0, 255});
  }
  int coloured = 0;
  for (int y = 0; y < cv.img.height(); y++)
    for (int x = 0; x < cv.img.width(); x++) {
      const QColor c = cv.img.pixelColor(x, y);
      // The text colour is black, so yellow pixels can only come from the emoji's own colours.
      if (c.red() > 180 && c.green() > 120 && c.blue() < 100) coloured++;
    }
  EXPECT_GT(coloured, 50);
}

// Alpha of the shadow along a row through the middle of the box, leftwards from its edge.
TEST(QtPainterTest, ShadowsAreBlurredSmoothlyAndTheirImagesCached) {
  QtShaper shaper;
  QImage img(240, 160, QImage::Format_ARGB32_Premultiplied);
  auto paint = [&](Rect r) {
    img.fill(Qt::transparent);
    QPainter qp(&img);
    QtPainter p(qp, shaper);
    p.shadow(r, 6, {0, 0, 16, 0, Color{0, 0, 0, 200}});
  };
  // Only the growth of this count is checked, so shadow images made earlier do not matter.
  const size_t before = ShadowImagesMade();
  paint({60, 40, 120, 80});
  std::vector<int> alpha;
  // Row 80 is the middle of a box that spans 40 to 120, far from the corners. The walk goes from
  // its left edge at x = 60 out to x = 30.
  for (int x = 60; x >= 60 - 30; x--) alpha.push_back(qAlpha(img.pixel(x, 80)));
  // The shadow colour has alpha 200, so half of it is about 100; the two bounds leave 40 on either
  // side.
  EXPECT_GT(alpha.front(), 60);  // half-way at the edge
  EXPECT_LT(alpha.front(), 140);
  EXPECT_EQ(alpha.back(), 0);  // nothing past the blur
  std::set<int> levels(alpha.begin(), alpha.end());
  EXPECT_GE(levels.size(), 12u);  // a ramp, not a few bands
  // Going outwards the alpha may never rise, and no step may drop by more than 20, which would
  // show as a band.
  for (size_t k = 1; k < alpha.size(); k++) {
    EXPECT_LE(alpha[k], alpha[k - 1]) << k;
    EXPECT_LE(alpha[k - 1] - alpha[k], 20) << k;
  }
  EXPECT_GT(qAlpha(img.pixel(120, 80)), 190);  // full inside
  paint({10, 10, 200, 120});                   // another size: the same nine-patch
  EXPECT_EQ(ShadowImagesMade(), before + 1);
  // Left edge and middle row of the second box, which must look like the same spot of the first.
  EXPECT_NEAR(qAlpha(img.pixel(10, 70)), alpha.front(), 3);
}

TEST(QtPainterTest, ScrollbarThumbFollowsItsState) {
  QtShaper shaper;
  Canvas cv;
  ScrollbarRecord r;
  // The track covers columns 190 to 200 and the thumb rows 10 to 40, so (195, 25) falls on the
  // thumb and (195, 5) on the bare track above it.
  r.track = {190, 0, 10, 60};
  r.thumb = {192, 10, 6, 30};
  r.style.thumb = Red;
  r.style.thumbActive = Blue;
  r.active = true;
  {
    QPainter qp(&cv.img);
    QtPainter p(qp, shaper);
    p.scrollbar(r);
  }
  EXPECT_EQ(cv.img.pixelColor(195, 25), QColor(Qt::blue));
  EXPECT_EQ(cv.img.pixelColor(195, 5), QColor(Qt::white));
  EXPECT_EQ(cv.count(0, 190, Blue), 0);
}

}  // namespace
}  // namespace kestrava::kit::qt
