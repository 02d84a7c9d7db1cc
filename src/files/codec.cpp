#include "files/codec.h"

#include <unicode/ucnv.h>

#include <map>
#include <memory>
#include <string>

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

void setMode(UConverter* to, UConverter* from, onError mode) {
  UErrorCode err = U_ZERO_ERROR;
  if (mode == onError::Stop) {
    ucnv_setToUCallBack(from, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(to, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  } else {
    ucnv_setToUCallBack(from, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(to, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
  }
}

}  // namespace

bool convert(const char* toName, const char* fromName, std::string_view src, std::string& out, onError mode) {
  UConverter* to = converterFor(toName);
  UConverter* from = converterFor(fromName);
  if (!to || !from) return false;
  setMode(to, from, mode);
  UChar pivot[8192];
  UChar* pivotSource = pivot;
  UChar* pivotTarget = pivot;
  const char* s = src.data();
  const char* sEnd = s + src.size();
  size_t done = out.size();
  // Room for the usual ratios (GB18030 to UTF-8 grows by at most half); the loop grows
  // it when a text needs more. The room is never zero-filled.
  size_t room = done + src.size() + src.size() / 2 + 16;
  bool reset = true, more = true, ok = false;
  while (more) {
    // The end is `room`: libstdc++ 12 passes the capacity as the callback's size.
    out.resize_and_overwrite(room, [&](char* buf, size_t) {
      char* t = buf + done;
      UErrorCode err = U_ZERO_ERROR;
      ucnv_convertEx(to, from, &t, buf + room, &s, sEnd, pivot, &pivotSource, &pivotTarget,
                     pivot + std::size(pivot), reset, true, &err);
      reset = false;
      done = size_t(t - buf);
      more = err == U_BUFFER_OVERFLOW_ERROR;
      ok = U_SUCCESS(err);
      return done;
    });
    room += room / 2 + 64;
  }
  return ok;
}

size_t gb18030Pending(std::string_view bytes) {
  // A byte below 30 hex is never the second or a later byte of a GB18030 character,
  // so the last one before the end is a safe place to start.
  size_t from = bytes.size();
  while (from > 0 && static_cast<unsigned char>(bytes[from - 1]) >= 0x30) from--;
  UConverter* c = converterFor("GB18030");
  if (!c) return 0;
  UErrorCode err = U_ZERO_ERROR;
  ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &err);
  const char* s = bytes.data() + from;
  const char* sEnd = bytes.data() + bytes.size();
  UChar buf[4096];
  for (;;) {
    UChar* t = buf;
    err = U_ZERO_ERROR;
    ucnv_toUnicode(c, &t, buf + std::size(buf), &s, sEnd, nullptr, false, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR) break;
  }
  err = U_ZERO_ERROR;
  int32_t pending = ucnv_toUCountPending(c, &err);
  return U_SUCCESS(err) && pending > 0 ? size_t(pending) : 0;
}

}  // namespace kestrava::files::codec
