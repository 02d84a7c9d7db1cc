#include "kit/qt/images.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include "kit/qt/png_writer.h"

namespace kestrava::kit::qt {

namespace {

// A decoded picture: a bitmap, or an SVG renderer. Renderings at a pixel size and tint
// are kept, so a picture drawn every frame is rendered once.
struct QtImage final : ImageData {
  QImage bitmap;
  std::unique_ptr<QSvgRenderer> svg;

  struct Rendering {
    QSize size;
    std::optional<Color> tint;
    QImage image;
  };
  mutable std::vector<Rendering> renderings;  // UI thread only
  static constexpr size_t MaxRenderings = 4;

  const QImage& render(QSize px, std::optional<Color> tint) const;
};

const QImage& QtImage::render(QSize px, std::optional<Color> tint) const {
  for (const Rendering& r : renderings)
    if (r.size == px && r.tint == tint) return r.image;
  QImage out(px, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  {
    QPainter q(&out);
    q.setRenderHint(QPainter::Antialiasing);
    q.setRenderHint(QPainter::SmoothPixmapTransform);
    QRectF box(0, 0, px.width(), px.height());
    if (svg)
      svg->render(&q, box);
    else
      q.drawImage(box, bitmap);
    if (tint) {
      q.setCompositionMode(QPainter::CompositionMode_SourceIn);  // keeps the alpha
      q.fillRect(box, QColor(tint->r, tint->g, tint->b, tint->a));
    }
  }
  if (renderings.size() >= MaxRenderings) renderings.erase(renderings.begin());
  renderings.push_back({px, tint, std::move(out)});
  return renderings.back().image;
}

bool looksLikeSvg(std::string_view b) {
  size_t at = b.find_first_not_of(" \t\r\n");
  if (at == std::string_view::npos) return false;
  std::string_view head = b.substr(at, 256);
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  return head.starts_with("<svg") || head.starts_with("<?xml") || head.starts_with("<!--") ||
         head.starts_with("<!DOCTYPE svg");
}

// QSvgRenderer says nothing about malformed XML; the stream reader tells where it is.
std::optional<std::string> xmlError(const QByteArray& data) {
  QXmlStreamReader r(data);
  while (!r.atEnd()) r.readNext();
  if (!r.hasError()) return std::nullopt;
  return "SVG: " + r.errorString().toStdString() + " at line " + std::to_string(r.lineNumber()) +
         ", column " + std::to_string(r.columnNumber());
}

Result<Image> decodeSvg(std::string_view b) {
  QByteArray data(b.data(), qsizetype(b.size()));
  if (auto err = xmlError(data)) return Fail(*err);
  auto img = std::make_shared<QtImage>();
  img->svg = std::make_unique<QSvgRenderer>(data);
  if (!img->svg->isValid()) return Fail("SVG: not a picture");
  QSize s = img->svg->defaultSize();
  return Image(img, {float(s.width()), float(s.height())}, true);
}

// The formats read, told by their first bytes as the readers themselves tell them. Given
// the format, the reader loads only the plugin for it; left to find out, it loads every
// image plugin there is and their libraries (tiff, mng, ...) to ask each, which made a
// good part of the program's start.
QByteArray formatByMagic(std::string_view b) {
  if (b.starts_with("\x89PNG\r\n\x1a\n")) return "png";
  if (b.starts_with("\xFF\xD8\xFF")) return "jpeg";
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) return "gif";
  if (b.starts_with("BM")) return "bmp";
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return "webp";
  return {};
}

Result<QImage> readBitmap(std::string_view b) {
  QByteArray data = QByteArray::fromRawData(b.data(), qsizetype(b.size()));
  QBuffer buf(&data);
  buf.open(QIODevice::ReadOnly);
  // anything else is left to the plugins, for the name of what it is
  const QByteArray known = formatByMagic(b);
  QImageReader reader(&buf, known);
  if (!known.isEmpty()) reader.setAutoDetectImageFormat(false);  // else a built-in one asks every plugin first
  QByteArray fmt = reader.format();
  if (fmt != "png" && fmt != "jpeg" && fmt != "gif" && fmt != "bmp" && fmt != "webp")
    return Fail(fmt.isEmpty() ? "image: unknown format" : "image: unsupported format " + fmt.toStdString());
  QImage img = reader.read();
  if (img.isNull()) return Fail("image: " + reader.errorString().toStdString());
  return img;
}

}  // namespace

Result<Image> QtImageDecoder::decode(std::string_view bytes) {
  if (looksLikeSvg(bytes)) return decodeSvg(bytes);
  auto bm = readBitmap(bytes);
  if (!bm) return std::unexpected(bm.error());
  auto img = std::make_shared<QtImage>();
  img->bitmap = bm->convertToFormat(QImage::Format_ARGB32_Premultiplied);  // the painter's own format
  QSize s = img->bitmap.size();
  return Image(img, {float(s.width()), float(s.height())}, false);
}

Result<Raster> QtImageDecoder::decodeRaster(std::string_view bytes) {
  auto bm = readBitmap(bytes);
  if (!bm) return std::unexpected(bm.error());
  QImage img = bm->convertToFormat(QImage::Format_RGBA8888);
  Raster r(img.width(), img.height());
  size_t row = size_t(r.width) * 4;
  for (int y = 0; y < r.height; y++) std::memcpy(r.pixel(0, y), img.constScanLine(y), row);
  return r;
}

Result<std::string> QtImageDecoder::encodePng(const Raster& r) { return WritePng(r); }

Image QtImageDecoder::fromRaster(const Raster& r) {
  auto img = std::make_shared<QtImage>();
  img->bitmap = QImage(r.rgba.data(), r.width, r.height, r.width * 4, QImage::Format_RGBA8888)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return Image(img, {float(r.width), float(r.height)}, false);
}

void InstallQtImageDecoder() {
  static QtImageDecoder decoder;
  static std::once_flag once;
  std::call_once(once, [] { SetImageDecoder(&decoder); });
}

void DrawImage(QPainter& p, const Image& img, const Rect& r, std::optional<Color> tint) {
  auto* q = dynamic_cast<const QtImage*>(img.data());
  if (!q) return;
  QRectF box(r.x, r.y, r.w, r.h);
  QTransform t = p.deviceTransform();
  float sx = float(std::hypot(t.m11(), t.m12())), sy = float(std::hypot(t.m21(), t.m22()));
  QSize px(std::max(1, int(std::ceil(r.w * sx))), std::max(1, int(std::ceil(r.h * sy))));
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!tint && !q->svg)
    p.drawImage(box, q->bitmap);
  else
    p.drawImage(box, q->render(px, tint));
  p.restore();
}

}  // namespace kestrava::kit::qt
