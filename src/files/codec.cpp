#include "files/codec.h"

#include <unicode/ucnv.h>

#include <map>
#include <memory>
#include <string>

#include "base/utf8.h"

namespace kestrava::files::codec {

namespace {

struct closer {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using converter = std::unique_ptr<UConverter, closer>;

// Converters are costly to open and not thread-safe: each thread keeps its own.
UConverter* converterFor(const char* name) {
  thread_local std::map<std::string, converter, std::less<>> open;
  auto it = open.find(std::string_view(name));
  if (it == open.end()) {
    UErrorCode err = U_ZERO_ERROR;
    converter c(ucnv_open(name, &err));
    if (U_FAILURE(err)) return nullptr;
    it = open.emplace(name, std::move(c)).first;
  }
  ucnv_reset(it->second.get());
  return it->second.get();
}

constexpr size_t chunk = 16384;  // UTF-16 units between ICU and our UTF-8 side

// Grows s by at least `more` bytes without filling them and returns where they start.
// libstdc++ 12 hands its callback the capacity rather than the size asked for, so
// the size is kept here.
char* extend(std::string& s, size_t more) {
  size_t at = s.size(), size = at + more;
  s.resize_and_overwrite(size, [size](char*, size_t) { return size; });
  return s.data() + at;
}

// Appends UTF-16 units as UTF-8; a high surrogate at the end is left for the next
// call (returned as the units consumed).
size_t appendUTF8(std::string& out, const UChar* u, size_t n, bool last) {
  char* p = extend(out, 3 * n);
  size_t i = 0;
  for (; i < n; i++) {
    uint32_t c = u[i];
    if (c < 0x80) {
      *p++ = char(c);
    } else if (c < 0x800) {
      *p++ = char(0xC0 | c >> 6);
      *p++ = char(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && i + 1 == n && !last) break;
      if (c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00);
        *p++ = char(0xF0 | c >> 18);
        *p++ = char(0x80 | (c >> 12 & 0x3F));
        *p++ = char(0x80 | (c >> 6 & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
        continue;
      }
      *p++ = char(0xEF), *p++ = char(0xBF), *p++ = char(0xBD);  // unpaired: U+FFFD
    } else {
      *p++ = char(0xE0 | c >> 12);
      *p++ = char(0x80 | (c >> 6 & 0x3F));
      *p++ = char(0x80 | (c & 0x3F));
    }
  }
  out.resize(size_t(p - out.data()));
  return i;
}

// Fills u with the UTF-16 form of src from position i on, never splitting a pair;
// returns the units written and advances i.
size_t fillUTF16(std::string_view src, size_t& i, UChar* u, size_t room) {
  size_t n = 0;
  while (i < src.size() && n + 2 <= room) {
    auto b = static_cast<unsigned char>(src[i]);
    if (b < 0x80) {
      u[n++] = b;
      i++;
      continue;
    }
    auto d = utf8::DecodeRune(src, i);
    i += size_t(d.size);
    if (d.rune > 0xFFFF) {
      char32_t v = d.rune - 0x10000;
      u[n++] = UChar(0xD800 + (v >> 10));
      u[n++] = UChar(0xDC00 + (v & 0x3FF));
    } else {
      u[n++] = UChar(d.rune);
    }
  }
  return n;
}

void setToU(UConverter* c, onError mode) {
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setToUCallBack(c, mode == onError::Stop ? UCNV_TO_U_CALLBACK_STOP : UCNV_TO_U_CALLBACK_SUBSTITUTE,
                      nullptr, nullptr, nullptr, &err);
}

void setFromU(UConverter* c, onError mode) {
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setFromUCallBack(c,
                        mode == onError::Stop ? UCNV_FROM_U_CALLBACK_STOP : UCNV_FROM_U_CALLBACK_SUBSTITUTE,
                        nullptr, nullptr, nullptr, &err);
}

}  // namespace

bool decode(const char* charset, std::string_view src, std::string& out, onError mode) {
  UConverter* c = converterFor(charset);
  if (!c) return false;
  setToU(c, mode);
  // GB18030 and UTF-16 grow by at most half in UTF-8; each chunk asks for its worst case.
  out.reserve(out.size() + src.size() + src.size() / 2 + 3 * chunk + 16);
  UChar buf[chunk];
  size_t kept = 0;  // a high surrogate carried over from the last chunk
  const char* s = src.data();
  const char* sEnd = s + src.size();
  for (;;) {
    UChar* t = buf + kept;
    UErrorCode err = U_ZERO_ERROR;
    ucnv_toUnicode(c, &t, buf + chunk, &s, sEnd, nullptr, true, &err);
    bool more = err == U_BUFFER_OVERFLOW_ERROR;
    if (U_FAILURE(err) && !more) return false;
    size_t n = size_t(t - buf);
    size_t used = appendUTF8(out, buf, n, !more);
    kept = n - used;
    if (kept) buf[0] = buf[used];
    if (!more) return true;
  }
}

bool encode(const char* charset, std::string_view src, std::string& out, onError mode) {
  UConverter* c = converterFor(charset);
  if (!c) return false;
  setFromU(c, mode);
  // The usual sizes: CJK shrinks from three bytes to two, ASCII stays.
  out.reserve(out.size() + src.size() + 4 * chunk + 16);
  UChar buf[chunk];
  size_t i = 0;
  for (bool last = false; !last;) {
    size_t n = fillUTF16(src, i, buf, chunk);
    last = i >= src.size();
    const UChar* s = buf;
    const UChar* sEnd = buf + n;
    for (;;) {
      // Four bytes per unit is the most any charset here needs.
      size_t at = out.size(), room = 4 * size_t(sEnd - s) + 16;
      char* t = extend(out, room);
      char* tStart = t;
      UErrorCode err = U_ZERO_ERROR;
      ucnv_fromUnicode(c, &t, t + room, &s, sEnd, nullptr, last, &err);
      out.resize(at + size_t(t - tStart));
      if (err == U_BUFFER_OVERFLOW_ERROR) continue;
      if (U_FAILURE(err)) return false;
      break;
    }
  }
  return true;
}

size_t gb18030Pending(std::string_view bytes) {
  // A byte below 30 hex is never the second or a later byte of a GB18030 character,
  // so the last one before the end is a safe place to start.
  size_t from = bytes.size();
  while (from > 0 && static_cast<unsigned char>(bytes[from - 1]) >= 0x30) from--;
  UConverter* c = converterFor("GB18030");
  if (!c) return 0;
  setToU(c, onError::Substitute);
  const char* s = bytes.data() + from;
  const char* sEnd = bytes.data() + bytes.size();
  UChar buf[4096];
  UErrorCode err;
  do {
    UChar* t = buf;
    err = U_ZERO_ERROR;
    ucnv_toUnicode(c, &t, buf + std::size(buf), &s, sEnd, nullptr, false, &err);
  } while (err == U_BUFFER_OVERFLOW_ERROR);
  err = U_ZERO_ERROR;
  int32_t pending = ucnv_toUCountPending(c, &err);
  return U_SUCCESS(err) && pending > 0 ? size_t(pending) : 0;
}

}  // namespace kestrava::files::codec
