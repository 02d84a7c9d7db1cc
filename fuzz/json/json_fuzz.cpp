// Any bytes as a JSON text: a syntax error or a value that, written out and parsed again,
// is the same value; the field readers take any member of any kind; a quoted string is
// valid UTF-8 and reads back as the string (every invalid byte as U+FFFD).
#include <cstdint>
#include <string>

#include "base/json.h"
#include "common/fuzz_input.h"
#include "common/utf8_model.h"

namespace kestrava::fuzz {
namespace {

// The text with every byte that is not part of a valid sequence replaced by U+FFFD.
std::string repaired(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    rune d = decodeAt(s, i);
    out += d.r == 0xFFFD && d.size == 1 ? std::string_view("\xEF\xBF\xBD") : s.substr(i, size_t(d.size));
    i += size_t(d.size);
  }
  return out;
}

void readFields(const json::Value& v, int depth) {
  if (depth > 4) return;
  if (v.is_object()) {
    for (const auto& [key, member] : v.items()) {
      std::string s;
      bool b = false;
      float f = 0;
      int64_t i = 0;
      (void)json::ReadString(member, key, s);
      (void)json::ReadBool(member, key, b);
      (void)json::ReadFloat32(member, key, f);
      (void)json::ReadInt64(member, key, i);
      FUZZ_CHECK(!json::KindName(member).empty());
      FUZZ_CHECK(json::EqualFold(key, key));
      readFields(member, depth + 1);
    }
  } else if (v.is_array()) {
    for (const auto& e : v) readFields(e, depth + 1);
  }
}

void run(input& in) {
  uint8_t mode = in.byte();
  std::string_view text = in.rest();
  if (mode & 1) {
    std::string quoted;
    json::AppendQuoted(quoted, text);
    FUZZ_CHECK(validUTF8(quoted));
    auto back = json::Parse(quoted);
    FUZZ_CHECK(back.has_value() && back->is_string());
    FUZZ_CHECK(back->get<std::string>() == repaired(text));
    return;
  }
  auto v = json::Parse(text);
  if (!v) {
    FUZZ_CHECK(!v.error().Text().empty());
    return;
  }
  readFields(*v, 0);
  std::string dumped = v->dump(-1, ' ', false, json::Value::error_handler_t::replace);
  auto again = json::Parse(dumped);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->dump(-1, ' ', false, json::Value::error_handler_t::replace) == dumped);
}

}  // namespace
}  // namespace kestrava::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrava::fuzz::input in(data, size);
  kestrava::fuzz::run(in);
  return 0;
}
