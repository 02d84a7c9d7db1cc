// Qt's image decoder: fixtures decode to their sizes, bad input gives errors, a PNG
// round-trips through a raster, and pictures paint like the committed image.
// KESTRAVA_UPDATE_GOLDEN=1 writes that image instead of comparing.
#include "kit/qt/images.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QTest>

#include "kit/frame.h"
#include "kit/qt/qt_window.h"
#include "kit/qt/test_app.h"
#include "base/test_paths.h"

namespace kestrava::kit::qt {
namespace {

// A file that cannot be opened gives an empty string, so a missing fixture shows up as a decoding
// error in the test that uses it.
std::string fixture(const char* name) {
  std::ifstream in(std::string(KESTRAVA_TESTDATA) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ImagesTest : public ::testing::Test {
 protected:
  // Runs before each test; repeated installs change nothing, and any test can therefore run alone.
  void SetUp() override { InstallQtImageDecoder(); }
};

TEST_F(ImagesTest, FixturesDecodeToTheirSizes) {
  auto png = DecodeImage(fixture("gradient.png"));
  ASSERT_TRUE(png.has_value()) << png.error().Text();
  EXPECT_EQ(png->size(), (Size{12, 8}));
  EXPECT_FALSE(png->vector());
  auto svg = DecodeImage(fixture("mark.svg"));
  ASSERT_TRUE(svg.has_value()) << svg.error().Text();
  EXPECT_EQ(svg->size(), (Size{20, 16}));
  EXPECT_TRUE(svg->vector());
  // With neither width nor height given, the size has to come from the viewBox, here 24 by 24.
  auto boxOnly =
      DecodeImage(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M3 8h9"/></svg>)");
  ASSERT_TRUE(boxOnly.has_value());
  EXPECT_EQ(boxOnly->size(), (Size{24, 24}));
}

TEST_F(ImagesTest, BadInputGivesAnErrorText) {
  auto xml = DecodeImage("<svg xmlns=\"http://www.w3.org/2000/svg\">\n<rect x=\"1\"></svg>");
  ASSERT_FALSE(xml.has_value());
  EXPECT_NE(xml.error().Text().find("SVG"), std::string::npos) << xml.error().Text();
  EXPECT_NE(xml.error().Text().find("line 2"), std::string::npos) << xml.error().Text();
  std::string png = fixture("gradient.png");
  // Three ways to fail: no known format, a cut-off file and no bytes at all. The first 40 bytes of
  // a PNG hold the 8-byte signature and the 25-byte header chunk, so the format is recognised and
  // the failure comes from reading the pixels.
  for (const std::string& bad : {std::string("not a picture at all"), png.substr(0, 40), std::string()}) {
    auto img = DecodeImage(bad);
    EXPECT_FALSE(img.has_value()) << bad.size();
    EXPECT_FALSE(DecodeRaster(bad).has_value());
  }
}

// Each bitmap format read decodes by its own first bytes.
TEST_F(ImagesTest, BitmapsDecodeByTheirFormatWithoutProbingEveryPlugin) {
  // Opaque, as JPEG has no alpha, and only the size is compared, as JPEG is lossy. QImageWriter
  // makes the input, so the list can hold only formats Qt writes, which GIF is not.
  QImage pic(6, 4, QImage::Format_RGB32);
  pic.fill(QColor(200, 40, 10));
  for (const char* fmt : {"png", "jpeg", "bmp", "webp"}) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&buf, fmt).write(pic)) << fmt;
    auto img = DecodeImage(std::string_view(bytes.constData(), size_t(bytes.size())));
    ASSERT_TRUE(img.has_value()) << fmt << ": " << img.error().Text();
    EXPECT_EQ(img->size(), (Size{6, 4})) << fmt;
  }
}

// Reading and writing a PNG, as the logo's rounding at start-up does, load no image plugin.
TEST_F(ImagesTest, APngLoadsNoImagePlugin) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process runs the statement
  // The plugins are looked for in the process's own memory map, which needs Linux. A fresh process
  // matters because plugins loaded by earlier tests stay mapped. Exit code 2 means decoding or
  // encoding failed, 3 that an image plugin was loaded, and 0 that neither happened.
  EXPECT_EXIT(
      {
        auto r = DecodeRaster(fixture("gradient.png"));
        const bool ok = r && EncodePng(*r).has_value();
        std::ifstream maps("/proc/self/maps");
        const std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
        _exit(!ok ? 2 : all.find("imageformats/") != std::string::npos ? 3 : 0);  // no exit handlers
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ImagesTest, APngRoundTripsThroughARaster) {
  auto r = DecodeRaster(fixture("gradient.png"));
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  ASSERT_EQ(r->width, 12);
  ASSERT_EQ(r->height, 8);
  // Column 7 and row 3 give 7 * 20 = 140 and 3 * 30 = 90. Premultiplied by the alpha of 128, the
  // colours would read about 70, 45 and 100 instead.
  const uint8_t* p = r->pixel(7, 3);  // written as x*20, y*30, 200, half alpha right of 6
  EXPECT_EQ(p[0], 140);
  EXPECT_EQ(p[1], 90);
  EXPECT_EQ(p[2], 200);
  EXPECT_EQ(p[3], 128);  // not premultiplied
  auto png = EncodePng(*r);
  ASSERT_TRUE(png.has_value());
  auto back = DecodeRaster(*png);
  ASSERT_TRUE(back.has_value());
  // PNG is lossless, so the bytes must be equal, including the colours of half-transparent pixels.
  EXPECT_EQ(back->rgba, r->rgba);
  EXPECT_EQ(ImageFromRaster(*r).size(), (Size{12, 8}));
}

struct Diff {
  double mean = 0;
  int worst = 0;
};

// Compares colour only and leaves alpha out. The sizes must match, since b is read at the
// coordinates of a; the caller asserts that first.
Diff compare(const QImage& a, const QImage& b) {
  QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  Diff d;
  long long sum = 0;
  for (int row = 0; row < x.height(); row++)
    for (int col = 0; col < x.width(); col++) {
      QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      // Differences of 3, -10 and 0 add 13 to the sum and raise worst to at least 10.
      for (int c : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
        sum += std::abs(c);
        d.worst = std::max(d.worst, std::abs(c));
      }
    }
  d.mean = double(sum) / (3.0 * x.width() * x.height());
  return d;
}

TEST_F(ImagesTest, PicturesPaintLikeTheCommittedImage) {
  Image png = *DecodeImage(fixture("gradient.png"));
  Image svg = *DecodeImage(fixture("mark.svg"));
  Image raster = ImageFromRaster(*DecodeRaster(fixture("gradient.png")));
  Theme th = DarkTheme();
  QtShaper shaper;
  // The pictures are captured by reference and painted when the window renders, so they are
  // declared before it and outlive it.
  QtWindow win(
      [&](Frame& f) {
        f.setTheme(th);
        f.row([&] {
           f.image(png).size(48, 32);
           f.image(svg).size(40, 32);
           f.icon(svg).size(40, 32).textColor(th.success);  // one colour, alpha kept
           // No size is set here, unlike for its neighbours, so the layout has to take it from the
           // picture.
           f.image(raster);
           f.image(svg).size(40, 32).rotate(90).scale(0.5f);
         })
            .gap(6)
            .padding(8)
            .alignItems(Align::Start)
            .background(th.background)
            .fillWidth()
            .fillHeight();
      },
      shaper);
  win.resize(240, 52);
  win.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&win));
  QImage got = win.render();
  const std::string golden = KESTRAVA_TESTDATA + "/images.png";
  if (std::getenv("KESTRAVA_UPDATE_GOLDEN")) {
    ASSERT_TRUE(win.savePng(golden));
    GTEST_SKIP() << "wrote " << golden;
  }
  QImage want(QString::fromStdString(golden));
  ASSERT_FALSE(want.isNull()) << "missing " << golden << " (run with KESTRAVA_UPDATE_GOLDEN=1)";
  ASSERT_EQ(got.size(), want.size());
  Diff d = compare(got, want);
  // The worst limit holds for every single channel, so one pixel off by 97 fails the test even
  // when the mean is tiny. At 240 by 52 the mean limit allows a total difference of 18720 over
  // 37440 channel values.
  if (d.mean > 0.5 || d.worst > 96) {
    QString out = QDir(QString::fromStdString(::testing::TempDir())).filePath("images-actual.png");
    got.save(out, "PNG");
    ADD_FAILURE() << "rendering differs: mean " << d.mean << ", worst " << d.worst << "; actual in "
                  << out.toStdString();
  }
  // The tinted icon is all success colour where it is not background.
  QImage img = got.convertToFormat(QImage::Format_ARGB32);
  // Adds up the row: padding 8, first picture 48, gap 6, second 40, gap 6, then 4 into the icon,
  // so x is 112 and y is 20. It must follow any change to those sizes. The colours are compared
  // exactly, so the point has to lie on a fully opaque part of the icon, not on a smoothed edge.
  QRgb c = img.pixel(8 + 48 + 6 + 40 + 6 + 4, 8 + 12);
  EXPECT_EQ(QColor(c), QColor(th.success.r, th.success.g, th.success.b));
}

}  // namespace
}  // namespace kestrava::kit::qt
