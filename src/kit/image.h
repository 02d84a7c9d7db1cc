#pragma once
// Pictures: image sources with an intrinsic size (SVG pictures and PNG, JPEG, GIF, BMP,
// WebP bitmaps), RGBA rasters with PNG decoding and encoding, and 8-bit alpha masks.
// Decoding goes through the process's image decoder, which the backend installs (the
// Qt one in kit/qt, a fake in kit/testing); without one every decode fails.
//
//   Result<Image> logo = DecodeImage(pngBytes);
//   f.image(logo.value_or(Image{})).size(64, 64);  // an empty box when it failed
//   f.icon(folder).size(14, 14).textColor(t.accent);  // one colour: the text colour
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "kit/geometry.h"

namespace kestrava::kit {

// Non-premultiplied 8-bit RGBA, rows top to bottom, 4 bytes a pixel.
struct Raster {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;

  Raster() = default;
  Raster(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}  // transparent
  uint8_t* pixel(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
  const uint8_t* pixel(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// One 8-bit coverage value a pixel, rows top to bottom.
struct AlphaRaster {
  int width = 0, height = 0;
  std::vector<uint8_t> alpha;

  AlphaRaster() = default;
  AlphaRaster(int w, int h) : width(w), height(h), alpha(size_t(w) * size_t(h), 0) {}
  uint8_t& at(int x, int y) { return alpha[size_t(y) * size_t(width) + size_t(x)]; }
  uint8_t at(int x, int y) const { return alpha[size_t(y) * size_t(width) + size_t(x)]; }
};

// Draws src onto dst through mask with the "over" operation, all three aligned at their
// top-left corners; pixels outside any of them are left alone.
void DrawOver(Raster& dst, const Raster& src, const AlphaRaster& mask);

// What a decoder made of a picture; only the painter of the same backend can draw it.
class ImageData {
 public:
  virtual ~ImageData() = default;
};

// A decoded picture, shared and immutable; cheap to copy. The default one is empty: it
// draws nothing, and elements made of it are empty boxes.
class Image {
 public:
  Image() = default;
  Image(std::shared_ptr<const ImageData> data, Size size, bool vector)
      : data_(std::move(data)), size_(size), vector_(vector) {}

  bool empty() const { return !data_; }
  Size size() const { return size_; }      // intrinsic size in device-independent pixels
  bool vector() const { return vector_; }  // an SVG picture (scales without loss)
  const ImageData* data() const { return data_.get(); }
  friend bool operator==(const Image& a, const Image& b) { return a.data_ == b.data_; }

 private:
  std::shared_ptr<const ImageData> data_;
  Size size_;
  bool vector_ = false;
};

class ImageDecoder {
 public:
  virtual ~ImageDecoder() = default;
  // An SVG text or bitmap file bytes; the format is told by the content.
  virtual Result<Image> decode(std::string_view bytes) = 0;
  // A bitmap file (PNG and the others) as a raster.
  virtual Result<Raster> decodeRaster(std::string_view bytes) = 0;
  virtual Result<std::string> encodePng(const Raster& r) = 0;
  virtual Image fromRaster(const Raster& r) = 0;
};

// Installs the process's decoder (none: decoding fails) and returns the previous one.
// Installed before the first decode and not changed while other threads decode.
ImageDecoder* SetImageDecoder(ImageDecoder* d);

Result<Image> DecodeImage(std::string_view bytes);
Result<Raster> DecodeRaster(std::string_view bytes);
Result<std::string> EncodePng(const Raster& r);
// A picture of the raster at its pixel size; empty without a decoder or for an empty raster.
Image ImageFromRaster(const Raster& r);

}  // namespace kestrava::kit
