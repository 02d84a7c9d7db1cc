#pragma once
// Qt's image decoder: SVG pictures by QtSvg, bitmaps (PNG, JPEG, GIF, BMP, WebP) by
// QImageReader, rasters to and from PNG; and drawing its pictures with a QPainter.
#include <optional>

#include <QPainter>

#include "kit/color.h"
#include "kit/image.h"

namespace kestrava::kit::qt {

class QtImageDecoder final : public ImageDecoder {
 public:
  Result<Image> decode(std::string_view bytes) override;
  Result<Raster> decodeRaster(std::string_view bytes) override;
  Result<std::string> encodePng(const Raster& r) override;
  Image fromRaster(const Raster& r) override;
};

// Installs one QtImageDecoder as the process's decoder (once; later calls do nothing).
void InstallQtImageDecoder();

// Draws a picture of the Qt decoder stretched over r, tinted when a tint is given;
// pictures of other decoders draw nothing. UI thread.
void DrawImage(QPainter& p, const Image& img, const Rect& r, std::optional<Color> tint);

}  // namespace kestrava::kit::qt
