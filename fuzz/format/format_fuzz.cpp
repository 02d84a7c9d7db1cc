// Go-style formatting with any format string and arguments of every kind: Errorf's text is
// Sprintf's and its cause one of the errors given; Quote gives one valid, quoted line; the
// shortest float form reads back to the same double and is what %g prints.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/format.h"
#include "common/fuzz_input.h"
#include "common/utf8_model.h"

namespace kestrava::fuzz {
namespace {

double doubleOf(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// VSprintf takes an initializer list; the arguments are picked at run time, so the call
// is spelled out for every count.
template <class F>
auto callWith(F f, std::string_view format, const std::vector<FmtArg>& a) {
  switch (a.size()) {
    case 0: return f(format, {});
    case 1: return f(format, {a[0]});
    case 2: return f(format, {a[0], a[1]});
    case 3: return f(format, {a[0], a[1], a[2]});
    case 4: return f(format, {a[0], a[1], a[2], a[3]});
    default: return f(format, {a[0], a[1], a[2], a[3], a[4]});
  }
}

void run(input& in) {
  std::string format(in.text(48));
  std::deque<std::string> texts;  // FmtArg keeps views
  std::deque<Error> errors;
  std::vector<FmtArg> args;
  for (int k = int(in.in(0, 5)); k > 0; k--) {
    switch (in.byte() % 8) {
      case 0: args.emplace_back(int64_t(in.u64())); break;
      case 1: args.emplace_back(uint64_t(in.u64())); break;
      case 2: args.emplace_back(doubleOf(in.u64())); break;
      case 3: args.emplace_back(std::string_view(texts.emplace_back(in.text(16)))); break;
      case 4: args.emplace_back(in.flag()); break;
      case 5: args.emplace_back(char32_t(in.byte() < 128 ? in.u32() : in.u32() % 0x110000)); break;
      case 6: {
        Error e(std::string(in.text(12)), std::string(in.text(4)));
        if (in.flag()) e = e.Wrapping(Error(std::string(in.text(8)), "inner"));
        args.emplace_back(errors.emplace_back(std::move(e)));
        break;
      }
      default: args.emplace_back(int(int8_t(in.byte()))); break;
    }
  }

  auto sprintf = [](std::string_view f, std::initializer_list<FmtArg> a) { return VSprintf(f, a); };
  auto errorf = [](std::string_view f, std::initializer_list<FmtArg> a) { return VErrorf(f, a); };
  std::string text = callWith(sprintf, format, args);
  Error e = callWith(errorf, format, args);
  FUZZ_CHECK(e.Text() == text);
  if (const Error* cause = e.Cause()) {
    bool given = false;
    for (const Error& g : errors) given |= cause->Text() == g.Text() && cause->Kind() == g.Kind();
    FUZZ_CHECK(given);
    if (!cause->Kind().empty()) FUZZ_CHECK(e.Is(cause->Kind()));
  }
  FUZZ_CHECK(errors.empty() ? e.Cause() == nullptr : true);

  for (const std::string& s : texts) {
    std::string q = Quote(s);
    FUZZ_CHECK(q.size() >= 2 && q.front() == '"' && q.back() == '"');
    FUZZ_CHECK(validUTF8(q));
    for (unsigned char c : q) FUZZ_CHECK(c >= 0x20 && c != 0x7F);
  }
  for (const FmtArg& a : args) {
    if (a.type() != FmtArg::Type::Float) continue;
    double v = a.Float();
    std::string g = FormatFloatG(v);
    FUZZ_CHECK(Sprintf("%g", v) == g);
    if (std::isnan(v)) {
      FUZZ_CHECK(g == "NaN");
    } else if (std::isinf(v)) {
      FUZZ_CHECK(g == (v > 0 ? "+Inf" : "-Inf"));
    } else {
      double back = std::strtod(g.c_str(), nullptr);
      FUZZ_CHECK(std::memcmp(&back, &v, sizeof v) == 0);
    }
  }
}

}  // namespace
}  // namespace kestrava::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrava::fuzz::input in(data, size);
  kestrava::fuzz::run(in);
  return 0;
}
