#pragma once
// An image decoder for tests, installed as the process's decoder while it lives (the
// previous one restored after). It reads no pixels of real files: a PNG's size comes from
// its header, an SVG's from its root's width and height or its viewBox, and rasters
// round-trip through its own PNG-shaped encoding (header plus raw pixels). Bytes that are
// neither, and SVG texts whose root element is not closed, fail.
#include <string>

#include "kit/image.h"

namespace kestrava::kit::testing {

// What a fake image is: its kind and, when made from a raster, its pixels.
struct FakeImage final : ImageData {
  std::string kind;  // "png", "svg", "raster"
  Raster raster;
};

class FakeImageDecoder final : public ImageDecoder {
 public:
  FakeImageDecoder();
  ~FakeImageDecoder() override;
  FakeImageDecoder(const FakeImageDecoder&) = delete;
  FakeImageDecoder& operator=(const FakeImageDecoder&) = delete;

  Result<Image> decode(std::string_view bytes) override;
  Result<Raster> decodeRaster(std::string_view bytes) override;
  Result<std::string> encodePng(const Raster& r) override;
  Image fromRaster(const Raster& r) override;

  int decodes = 0;

 private:
  ImageDecoder* previous_;
};

// The header of a PNG file of that size (signature and IHDR), enough for decode().
std::string FakePngHeader(int width, int height);

}  // namespace kestrava::kit::testing
