// The process's image decoder and raster compositing.
#include "kit/image.h"

#include <algorithm>
#include <atomic>

namespace kestrava::kit {

namespace {

// Borrowed: nothing here deletes it, so whoever installs a decoder must keep it alive while it is
// installed.
std::atomic<ImageDecoder*> decoder{nullptr};

std::unexpected<Error> noDecoder() { return Fail("no image decoder installed"); }

// x * y / 255, rounded.
int mul255(int x, int y) {
  int t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

}  // namespace

ImageDecoder* SetImageDecoder(ImageDecoder* d) { return decoder.exchange(d); }

Result<Image> DecodeImage(std::string_view bytes) {
  // Loaded once, so the null test and the call use the same pointer even if the decoder is
  // exchanged in between.
  ImageDecoder* d = decoder.load();
  if (!d) return noDecoder();
  return d->decode(bytes);
}

Result<Raster> DecodeRaster(std::string_view bytes) {
  ImageDecoder* d = decoder.load();
  if (!d) return noDecoder();
  return d->decodeRaster(bytes);
}

Result<std::string> EncodePng(const Raster& r) {
  ImageDecoder* d = decoder.load();
  if (!d) return noDecoder();
  // Non-positive sides are refused first, since a negative one would become huge as size_t; the
  // product is then taken in size_t, where int could overflow.
  if (r.width <= 0 || r.height <= 0 || r.rgba.size() != size_t(r.width) * size_t(r.height) * 4)
    return Fail("a raster of " + std::to_string(r.width) + "x" + std::to_string(r.height) +
                " pixels without matching pixel data cannot be encoded");
  return d->encodePng(r);
}

Image ImageFromRaster(const Raster& r) {
  ImageDecoder* d = decoder.load();
  if (!d || r.width <= 0 || r.height <= 0 || r.rgba.size() != size_t(r.width) * size_t(r.height) * 4)
    return {};
  return d->fromRaster(r);
}

// Non-premultiplied "over": the source's alpha scaled by the mask.
void DrawOver(Raster& dst, const Raster& src, const AlphaRaster& mask) {
  int w = std::min({dst.width, src.width, mask.width}), h = std::min({dst.height, src.height, mask.height});
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const uint8_t* s = src.pixel(x, y);
      uint8_t* d = dst.pixel(x, y);
      int sa = mul255(s[3], mask.at(x, y));
      // Also keeps the division below valid: past this point sa is at least 1, and so is oa.
      if (sa == 0) continue;
      int da = d[3], oa = sa + mul255(da, 255 - sa);
      for (int k = 0; k < 3; k++) {
        // Both terms are colour times alpha, and dividing by oa takes the alpha out again. Red
        // over opaque blue at mask 128 gives sa 128 and oa 255; red becomes 32640 / 255 = 128,
        // blue 32385 / 255 = 127.
        int num = s[k] * sa + mul255(d[k] * da, 255 - sa);
        d[k] = uint8_t(std::clamp((num + oa / 2) / oa, 0, 255));
      }
      d[3] = uint8_t(oa);
    }
  }
}

}  // namespace kestrava::kit
