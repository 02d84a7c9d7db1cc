/*
 * Reads just enough of an image to give tests a size, and keeps rasters in a PNG-shaped string it
 * can read back. decode() sends bytes holding an svg tag to the SVG branch and otherwise takes the
 * size from the header. encodePng() writes that header and then the raw pixels, which
 * decodeRaster() expects at the fixed position this leaves. Construction and destruction swap the
 * process's decoder, so nested fakes must end in reverse order.
 */
#include "kit/testing/fake_images.h"

#include <cstdio>
#include <cstdlib>

namespace kestrava::kit::testing {

namespace {

constexpr std::string_view Signature = "\x89PNG\r\n\x1a\n";

void put32(std::string& out, uint32_t v) {
  // Highest byte first, as PNG stores numbers: 258 becomes 0, 0, 1, 2.
  for (int s = 24; s >= 0; s -= 8) out.push_back(char((v >> s) & 0xff));
}

uint32_t get32(std::string_view b, size_t at) {
  uint32_t v = 0;
  // The cast matters where char is signed: a byte from 0x80 up would otherwise extend its sign
  // over the higher bits. The caller checks that four bytes are there.
  for (size_t k = 0; k < 4; k++) v = v << 8 | uint8_t(b[at + k]);
  return v;
}

void chunk(std::string& out, std::string_view type, std::string_view data) {
  // The length counts the data alone, so a chunk takes 12 bytes more than its data.
  put32(out, uint32_t(data.size()));
  out += type;
  out += data;
  put32(out, 0);  // the fake writes no checksums and reads none
}

// The number in attr="..." of the root element, or -1.
float attribute(std::string_view svg, std::string_view attr) {
  size_t root = svg.find("<svg");
  size_t end = svg.find('>', root);
  std::string_view tag = svg.substr(root, end - root);
  // The leading space keeps "width" from matching inside "stroke-width".
  size_t at = tag.find(" " + std::string(attr) + "=\"");
  if (at == std::string_view::npos) return -1;
  // Skips the space, the equals sign and the quote; strtof then stops at the closing quote.
  return std::strtof(std::string(tag.substr(at + attr.size() + 3)).c_str(), nullptr);
}

Result<Image> svg(std::string_view b) {
  size_t root = b.find("<svg");
  size_t end = b.find('>', root);
  bool closed =
      b.find("</svg>") != std::string_view::npos || (end != std::string_view::npos && b[end - 1] == '/');
  if (!closed) return Fail("SVG: the svg element is not closed");
  float w = attribute(b, "width"), h = attribute(b, "height");
  // If either size is absent, both come from the viewBox: width 10 without a height and a viewBox
  // of "0 0 24 16" give 24 x 16. With no usable viewBox the size is 0 x 0, not a failure.
  if (w < 0 || h < 0) {
    size_t vb = b.find("viewBox=\"", root);
    if (vb != std::string_view::npos) {
      float x, y;
      if (std::sscanf(std::string(b.substr(vb + 9)).c_str(), "%f %f %f %f", &x, &y, &w, &h) != 4) w = h = 0;
    } else {
      w = h = 0;
    }
  }
  auto data = std::make_shared<FakeImage>();
  data->kind = "svg";
  return Image(data, {w, h}, true);
}

}  // namespace

std::string FakePngHeader(int width, int height) {
  std::string out(Signature);
  std::string ihdr;
  put32(ihdr, uint32_t(width));
  put32(ihdr, uint32_t(height));
  // The explicit length keeps the zero bytes, at which a plain C string would end.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  chunk(out, "IHDR", ihdr);
  return out;
}

FakeImageDecoder::FakeImageDecoder() : previous_(SetImageDecoder(this)) {}

FakeImageDecoder::~FakeImageDecoder() { SetImageDecoder(previous_); }

Result<Image> FakeImageDecoder::decode(std::string_view b) {
  decodes++;
  if (b.find("<svg") != std::string_view::npos) return svg(b);
  // The length is tested first: substr throws when it starts past the end, and the height occupies
  // bytes 20 to 23.
  if (b.size() < 24 || b.substr(0, 8) != Signature || b.substr(12, 4) != "IHDR")
    return Fail("image: unknown format");
  auto data = std::make_shared<FakeImage>();
  data->kind = "png";
  return Image(data, {float(get32(b, 16)), float(get32(b, 20))}, false);
}

Result<Raster> FakeImageDecoder::decodeRaster(std::string_view b) {
  // 33 is the whole header: 8 bytes of signature and a chunk of 12 + 13. A bare FakePngHeader
  // passes here but fails below for lack of pixels.
  if (b.size() < 33 || b.substr(0, 8) != Signature || b.substr(12, 4) != "IHDR")
    return Fail("image: unknown format");
  Raster r(int(get32(b, 16)), int(get32(b, 20)));
  size_t raw = 33;
  // The tests run in this order so that each read stays inside the buffer; the stored length must
  // equal the raster's, and all the pixels must be present before the copy.
  if (b.size() < raw + 8 || b.substr(raw + 4, 4) != "kRAW" || get32(b, raw) != r.rgba.size() ||
      b.size() < raw + 8 + r.rgba.size())
    return Fail("image: no pixels");
  std::copy(b.begin() + long(raw + 8), b.begin() + long(raw + 8 + r.rgba.size()), r.rgba.begin());
  return r;
}

Result<std::string> FakeImageDecoder::encodePng(const Raster& r) {
  std::string out = FakePngHeader(r.width, r.height);
  chunk(out, "kRAW", std::string_view(reinterpret_cast<const char*>(r.rgba.data()), r.rgba.size()));
  chunk(out, "IEND", {});
  return out;
}

Image FakeImageDecoder::fromRaster(const Raster& r) {
  auto data = std::make_shared<FakeImage>();
  data->kind = "raster";
  data->raster = r;
  return Image(data, {float(r.width), float(r.height)}, false);
}

}  // namespace kestrava::kit::testing
