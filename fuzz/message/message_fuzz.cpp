// Any MessageFormat pattern with arguments of every kind, in both UI locales and in a
// locale named by the input: the pattern formats or is an error, never a crash, and
// what it gives is valid UTF-8; a catalogue falls back for missing keys.
#include <cstdint>
#include <string>

#include "base/message.h"
#include "common/fuzz_input.h"
#include "common/utf8_model.h"

namespace kestrava::fuzz {
namespace {

void run(input& in) {
  static const char* names[] = {"n", "count", "name", "0", "1", "file", "x"};
  uint8_t pick = in.byte();
  std::string locale = pick % 3 == 0 ? "en" : pick % 3 == 1 ? "zh-CN" : std::string(in.text(8));
  std::string pattern(in.text(120));
  MessageArgs args;
  for (int k = int(in.in(0, 4)); k > 0; k--) {
    std::string name = in.byte() < 200 ? names[in.byte() % 7] : std::string(in.text(6));
    switch (in.byte() % 3) {
      case 0: args.push_back({name, int64_t(in.u64())}); break;
      case 1: {
        uint64_t bits = in.u64();
        double d;
        static_assert(sizeof d == sizeof bits);
        __builtin_memcpy(&d, &bits, sizeof d);
        args.push_back({name, d});
        break;
      }
      default: args.push_back({name, std::string(in.text(16))}); break;
    }
  }

  auto out = FormatMessage(locale, pattern, args);
  if (out)
    FUZZ_CHECK(validUTF8(*out));
  else
    FUZZ_CHECK(!out.error().Text().empty());

  MessageCatalog cat;
  cat.Add(locale, "k", pattern);
  cat.Add("en", "fallback", pattern);
  FUZZ_CHECK(validUTF8(cat.Format(locale, "k", args)));
  FUZZ_CHECK(validUTF8(cat.Format(locale, "fallback", args)));
  FUZZ_CHECK(cat.Format(locale, "missing", args) == "missing");
}

}  // namespace
}  // namespace kestrava::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrava::fuzz::input in(data, size);
  kestrava::fuzz::run(in);
  return 0;
}
