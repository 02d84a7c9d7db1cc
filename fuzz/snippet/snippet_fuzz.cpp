// Snippet texts as language servers send them, taken as any bytes: a parse gives valid UTF-8
// with every field inside the text and the stops ascending then 0; a refusal is one of the
// two messages, and a byte it names is a "$" of the text with its line breaks normalised.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "common/fuzz_input.h"
#include "editor/core/snippet.h"
#include "editor/document/line_endings.h"

namespace kestrava::fuzz {
namespace {

void refused(std::string_view s, const std::string& msg) {
  if (msg == "editor: snippet is not UTF-8") {
    FUZZ_CHECK(!utf8::Valid(s));
    return;
  }
  const std::string prefix = "editor: unsupported or invalid snippet at byte ";
  FUZZ_CHECK(utf8::Valid(s) && msg.rfind(prefix, 0) == 0);
  const std::string digits = msg.substr(prefix.size());
  FUZZ_CHECK(!digits.empty() && digits.size() < 19 &&
             std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }));
  const std::string norm = editor::readEnds(s).first;
  const size_t at = std::stoull(digits);
  FUZZ_CHECK(at < norm.size() && norm[at] == '$');
}

void parsed(const editor::Snippet& sn) {
  FUZZ_CHECK(utf8::Valid(sn.text) && sn.text.find('\r') == std::string::npos);
  FUZZ_CHECK(!sn.stops.empty() && sn.stops.back() == 0);
  FUZZ_CHECK(std::adjacent_find(sn.stops.begin(), sn.stops.end() - 1, std::greater_equal<int>()) ==
             sn.stops.end() - 1);
  bool final = false;
  int64_t last = 0;
  for (const editor::snippetField& f : sn.fields) {
    FUZZ_CHECK(0 <= f.start && f.start <= f.end && f.end <= int64_t(sn.text.size()) && f.site == 0);
    FUZZ_CHECK(std::binary_search(sn.stops.begin(), sn.stops.end() - 1, f.id) || f.id == 0);
    FUZZ_CHECK(f.id >= 0 && f.start >= last);  // in text order
    last = f.start;
    final = final || f.id == 0;
  }
  FUZZ_CHECK(final);
}

}  // namespace
}  // namespace kestrava::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);
  kestrava::Result<kestrava::editor::Snippet> r = kestrava::editor::ParseSnippet(s);
  if (r)
    kestrava::fuzz::parsed(*r);
  else
    kestrava::fuzz::refused(s, r.error().Text());
  return 0;
}
