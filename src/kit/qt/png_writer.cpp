/*
 * Encodes a raster as a PNG in memory. WritePng lays the pixel rows out with a filter byte before
 * each, compresses them as one zlib stream, then writes the signature and the IHDR, IDAT and IEND
 * chunks in the order PNG requires. putChunk frames the chunks, and putU32 writes the numbers.
 */
#include "kit/qt/png_writer.h"

#include <zlib.h>

#include <cstdint>
#include <string_view>

namespace kestrava::kit::qt {

namespace {

// Most significant byte first, as PNG stores its integers: 120 comes out as 00 00 00 78.
void putU32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

// Length, type, data and the CRC of type and data.
void putChunk(std::string& out, std::string_view type, std::string_view data) {
  putU32(out, uint32_t(data.size()));
  const size_t from = out.size();
  out.append(type);
  out.append(data);
  putU32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.data() + from), uInt(out.size() - from))));
}

}  // namespace

Result<std::string> WritePng(const Raster& r) {
  if (r.width <= 0 || r.height <= 0) return Fail("PNG: the picture is empty");
  const size_t row = size_t(r.width) * 4;
  std::string rows;
  rows.reserve(size_t(r.height) * (row + 1));
  for (int y = 0; y < r.height; y++) {
    rows += '\0';  // filter type: none
    rows.append(reinterpret_cast<const char*>(r.pixel(0, y)), row);
  }
  // packed goes into compress2 as the room available, the worst case for this input, and comes
  // back as the size used, to which z is then cut.
  uLongf packed = compressBound(uLong(rows.size()));
  std::string z(packed, '\0');
  if (compress2(reinterpret_cast<Bytef*>(z.data()), &packed, reinterpret_cast<const Bytef*>(rows.data()),
                uLong(rows.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return Fail("PNG: compression failed");
  z.resize(packed);
  std::string header;
  putU32(header, uint32_t(r.width));
  putU32(header, uint32_t(r.height));
  header += std::string_view("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter choice, no interlace
  std::string out("\x89PNG\r\n\x1a\n", 8);
  putChunk(out, "IHDR", header);
  putChunk(out, "IDAT", z);
  putChunk(out, "IEND", {});
  return out;
}

}  // namespace kestrava::kit::qt
