// A small kit tree rendered by the Qt backend equals the committed image, within a
// small tolerance. Runs offscreen and, as a second ctest entry, under Xvfb with xcb.
// KESTRAVA_UPDATE_GOLDEN=1 writes the image instead of comparing.
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QTest>

#include "kit/frame.h"
#include "kit/qt/qt_window.h"
#include "kit/qt/test_app.h"
#include "base/test_paths.h"

namespace kestrava::kit::qt {
namespace {

const std::string kGolden = KESTRAVA_TESTDATA + "/window.png";

// The scene under test. Any change to its sizes, texts or colours changes the picture, so the
// committed image must then be written again.
void view(Frame& f) {
  Theme th = DarkTheme();
  f.setTheme(th);
  f.column([&] {
     f.row([&] {
        f.box().size(56, 36).background(th.accent).radius(8);
        f.box().size(56, 36).border(2, th.success).radius(10);
        f.box().size(56, 36).border(Insets(1, 4, 1, 4), th.warning).background(th.surface);
        f.custom().size(56, 36).draw([th](Painter& p, Rect r) {  // draws run after the view
          Path tri;
          tri.moveTo({4, r.h - 4}).lineTo({r.w / 2, 4}).lineTo({r.w - 4, r.h - 4}).close();
          p.fillPath(tri, th.danger);
          const Point zig[] = {{2, 18}, {14, 8}, {28, 28}, {42, 8}, {54, 18}};
          p.polyline(zig, th.text, 2);
        });
      }).gap(10);
     f.text("Latin text, 中文文字 and 简体").fontSize(15).textColor(th.text);
     TextStyle mono;
     mono.family = "DejaVu Sans Mono";
     mono.size = 14;
     const LayoutPtr code = f.shaper().shape("func main() { 打印(\"你好\") }", mono);
     f.custom().height(code->lineHeight()).draw([code, th](Painter& p, Rect) {
       // Positions count UTF-16 units, not UTF-8 bytes: func is 0 to 3, the two Han characters of
       // the call are 14 and 15, and the string with its quotes is 17 to 20.
       p.drawLine(*code, 0, 0, code->ascent(), [&](int pos) {
         return pos < 4                 ? th.accent
                : pos >= 14 && pos < 16 ? th.warning
                : pos >= 17 && pos < 21 ? th.success
                                        : th.text;
       });
     });
     // Kept in a variable because the pop-up below is anchored to this element.
     Element list =
         f.scroll(Axis::Vertical,
                  [&] {
                    for (int i = 0; i < 12; i++)
                      f.key(i).text(i % 2 ? "第 " + std::to_string(i) + " 行" : "row " + std::to_string(i));
                  })
             .height(96)
             .width(150)
             .scrollbars(true)
             .background(th.surface)
             .padding(4, 8)
             .alignSelf(Align::Start);
     f.popup(list, Corner::TopRight, Corner::TopLeft, [&] { f.text("pop-up 弹出"); })
         .background(th.inverse)
         .textColor(th.textOnInverse)
         .padding(6, 10)
         .radius(6)
         .border(1, th.border);
   })
      .padding(12)
      .gap(10)
      .background(th.background)
      .fillWidth()
      .fillHeight();
}

// Two measures, because each misses something: a small area that is badly wrong hardly moves the
// mean, and a slight shift over the whole picture makes no pixel bad.
struct Diff {
  double mean = 0;      // mean absolute channel difference
  double badShare = 0;  // share of pixels with a channel off by more than 64
};

// Loops over the size of a and reads b at the same places, so both must have equal sizes and not
// be empty; the test asserts the sizes first. The conversion to ARGB32 is what makes reading the
// scan lines as QRgb valid.
Diff compare(const QImage& a, const QImage& b) {
  Diff d;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  long long sum = 0, bad = 0;
  for (int row = 0; row < x.height(); row++) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); col++) {
      const int dc[] = {std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                        std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))};
      int worst = 0;
      // Channel differences of 10, 70, 0 and 0 add 80 to the sum and, as the largest is above 64,
      // count as one bad pixel.
      for (int c : dc) sum += c, worst = std::max(worst, c);
      if (worst > 64) bad++;
    }
  }
  const double n = double(x.width()) * x.height();
  d.mean = double(sum) / (4 * n);
  d.badShare = double(bad) / n;
  return d;
}

TEST(GoldenTest, WindowRendersAsTheCommittedImage) {
  QtShaper shaper;
  QtWindow win(view, shaper);
  win.resize(340, 240);
  win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
  const QImage got = win.render();
  // Checked before the update branch, so a run with a wrong window size stops before it writes the
  // committed image.
  ASSERT_EQ(got.size(), QSize(340, 240));

  // Only the presence of the variable counts, so setting it to 0 also rewrites the image. The skip
  // keeps such a run from being reported as a pass.
  if (std::getenv("KESTRAVA_UPDATE_GOLDEN")) {
    ASSERT_TRUE(win.savePng(kGolden));
    GTEST_SKIP() << "wrote " << kGolden;
  }
  const QImage want(QString::fromStdString(kGolden));
  ASSERT_FALSE(want.isNull()) << "missing " << kGolden << " (run with KESTRAVA_UPDATE_GOLDEN=1)";
  ASSERT_EQ(got.size(), want.size());
  const Diff d = compare(got, want);
  // At 340 by 240 there are 81600 pixels, so up to 163 bad ones are tolerated. The actual image is
  // saved on failure so that it can be viewed beside the committed one.
  if (d.mean > 0.5 || d.badShare > 0.002) {
    const QString out = QDir(QString::fromStdString(::testing::TempDir())).filePath("window-actual.png");
    got.save(out, "PNG");
    ADD_FAILURE() << "rendering differs: mean " << d.mean << ", share of bad pixels " << d.badShare
                  << "; actual image in " << out.toStdString();
  }
}

}  // namespace
}  // namespace kestrava::kit::qt
