#include "files/encoding.h"

#include <algorithm>
#include <cstring>

#include "base/utf8.h"
#include "files/codec.h"
#include "files/gb18030.h"
#include "rope/scan.h"

namespace kestrava::files {

namespace {

constexpr std::string_view bomUTF8 = "\xef\xbb\xbf", bomLE = "\xff\xfe", bomBE = "\xfe\xff";

// The rope's vectorised scan, a piece at a time, so that text that is not UTF-8
// (GB18030 most of all) is refused near its first foreign byte rather than after
// counting all of it. A cut before a byte that continues no sequence keeps valid
// text valid, and no cut makes invalid text valid.
bool validUTF8(std::string_view s) {
  constexpr size_t piece = 64 << 10;
  while (!s.empty()) {
    size_t n = std::min(piece, s.size());
    for (int back = 0; back < 3 && n < s.size() && utf8::IsContinuation(uint8_t(s[n])); back++) n--;
    if (!rope::scan::Full(s.data(), n).valid) return false;
    s.remove_prefix(n);
  }
  return true;
}

std::string encodeUTF16(std::string_view text, bool bigEndian) {
  std::u16string units = utf8::ToUTF16(text);
  std::string out;
  // libstdc++ 12 hands the capacity, not the size asked for, to the callback.
  size_t size = 2 + 2 * units.size();
  out.resize_and_overwrite(size, [&](char* p, size_t) {
    std::memcpy(p, (bigEndian ? bomBE : bomLE).data(), 2);
    p += 2;
    for (char16_t u : units) {
      char hi = char(u >> 8), lo = char(u & 0xFF);
      *p++ = bigEndian ? hi : lo;
      *p++ = bigEndian ? lo : hi;
    }
    return size;
  });
  return out;
}

std::string encodeGB18030(std::string_view text) {
  std::string out;
  gb18030::encode(text, out);
  return out;
}

bool isHighSurrogate(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }

}  // namespace

std::string_view encodingLabel(fileEncoding e) {
  switch (e) {
    case fileEncoding::UTF8BOM: return "UTF-8 BOM";
    case fileEncoding::UTF16LE: return "UTF-16 LE";
    case fileEncoding::UTF16BE: return "UTF-16 BE";
    case fileEncoding::GB18030: return "GBK";
    default: return "UTF-8";
  }
}

std::string decodeUTF16(std::string_view bytes, bool bigEndian) {
  bytes = bytes.substr(0, bytes.size() & ~size_t(1));
  std::string out;
  codec::decode(bigEndian ? "UTF-16BE" : "UTF-16LE", bytes, out, codec::onError::Substitute);
  return out;
}

decoded decodeFile(std::string bytes) {
  std::string_view b = bytes;
  if (b.starts_with(bomUTF8)) {
    bytes.erase(0, bomUTF8.size());
    return {std::move(bytes), fileEncoding::UTF8BOM, true};
  }
  if (b.starts_with(bomLE)) return {decodeUTF16(b.substr(2), false), fileEncoding::UTF16LE, true};
  if (b.starts_with(bomBE)) return {decodeUTF16(b.substr(2), true), fileEncoding::UTF16BE, true};
  if (validUTF8(b)) return {std::move(bytes), fileEncoding::UTF8, true};
  // The codec stops at every illegal or unmapped sequence, so nothing is ever
  // substituted: a U+FFFD in the result was written as one (84 31 A4 37), as
  // encodeFile writes a byte that is not UTF-8, and such a file still opens.
  std::string text;
  if (gb18030::decode(b, text)) return {std::move(text), fileEncoding::GB18030, true};
  return {std::move(bytes), fileEncoding::UTF8, false};
}

Result<std::string> encodeFile(std::string_view text, fileEncoding enc) {
  switch (enc) {
    case fileEncoding::UTF8BOM: {
      std::string out;
      out.reserve(bomUTF8.size() + text.size());
      out += bomUTF8;
      out += text;
      return out;
    }
    case fileEncoding::UTF16LE: return encodeUTF16(text, false);
    case fileEncoding::UTF16BE: return encodeUTF16(text, true);
    case fileEncoding::GB18030: return encodeGB18030(text);
    default: return std::string(text);
  }
}

size_t completeLength(std::string_view b) {
  if (b.starts_with(bomLE) || b.starts_with(bomBE)) {
    bool be = b[0] == '\xfe';
    size_t n = 2 + ((b.size() - 2) & ~size_t(1));
    if (n >= 4) {
      unsigned u = be ? unsigned(uint8_t(b[n - 2])) << 8 | uint8_t(b[n - 1])
                      : unsigned(uint8_t(b[n - 1])) << 8 | uint8_t(b[n - 2]);
      if (isHighSurrogate(u)) n -= 2;
    }
    return n;
  }
  size_t n = b.size();
  if (rope::scan::EndsOpen(b.data(), n)) {
    while (n > 0 && utf8::IsContinuation(uint8_t(b[n - 1]))) n--;
    if (n > 0) n--;  // the lead byte of the cut sequence
  }
  if (b.starts_with(bomUTF8) || validUTF8(b.substr(0, n))) return n;
  return b.size() - codec::gb18030Pending(b);
}

}  // namespace kestrava::files
