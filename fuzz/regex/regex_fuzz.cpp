// Any pattern, text and replacement template: a pattern either compiles or is an error
// with a message; matches lie in the text, in order and apart, with one span per group;
// FindAll with a limit is a prefix of the unlimited list; ReplaceAll is the text between
// matches with each match's expanded template; a quoted UTF-8 text matches itself whole.
#include <cstdint>
#include <string>
#include <vector>

#include "base/regex.h"
#include "common/fuzz_input.h"
#include "common/utf8_model.h"

namespace kestrava::fuzz {
namespace {

void checkMatch(const Regex& re, const RegexMatch& m, int64_t len) {
  FUZZ_CHECK(m.groups.size() == size_t(re.NumGroups()) + 1);
  FUZZ_CHECK(m.groups[0].matched());
  for (const auto& g : m.groups) {
    if (!g.matched()) {
      FUZZ_CHECK(g.start == -1 && g.end == -1);
      continue;
    }
    FUZZ_CHECK(0 <= g.start && g.start <= g.end && g.end <= len);
  }
}

void run(input& in) {
  uint8_t flags = in.byte();
  std::string pattern(in.text(40));
  std::string text(in.text(120));
  std::string tmpl(in.rest());
  const int64_t len = int64_t(text.size());

  auto compiled = Regex::Compile(pattern, flags & 1);
  if (!compiled) {
    FUZZ_CHECK(!compiled.error().Text().empty());
    return;
  }
  const Regex& re = *compiled;
  FUZZ_CHECK(re.GroupNames().size() == size_t(re.NumGroups()) + 1);
  FUZZ_CHECK(re.Pattern() == pattern);

  auto all = re.FindAll(text);
  int64_t prevEnd = -1;
  for (const auto& m : all) {
    checkMatch(re, m, len);
    FUZZ_CHECK(m.start() >= prevEnd);
    prevEnd = m.end();
  }
  FUZZ_CHECK(re.Matches(text) == !all.empty());
  int limit = flags >> 4;
  auto some = re.FindAll(text, limit);
  FUZZ_CHECK(some.size() == std::min(all.size(), size_t(limit)));
  for (size_t i = 0; i < some.size(); i++) FUZZ_CHECK(some[i].groups[0].start == all[i].groups[0].start);

  int64_t from = len == 0 ? 0 : int64_t(flags) % (len + 1);
  if (auto m = re.Find(text, from)) {
    checkMatch(re, *m, len);
    FUZZ_CHECK(m->start() >= from);
  }

  std::string replaced;
  int64_t copied = 0;
  for (const auto& m : all) {
    replaced += text.substr(size_t(copied), size_t(m.start() - copied));
    std::string expanded = re.Expand(tmpl, text, m);
    if (tmpl.find('$') == std::string::npos) FUZZ_CHECK(expanded == tmpl);
    replaced += expanded;
    copied = m.end();
  }
  replaced += text.substr(size_t(copied));
  FUZZ_CHECK(re.ReplaceAll(text, tmpl) == replaced);

  if (!validUTF8(text)) return;  // patterns are UTF-8; RE2 refuses anything else
  auto literal = Regex::Compile(QuoteMeta(text));
  FUZZ_CHECK(literal.has_value());
  auto whole = literal->Find(text);
  FUZZ_CHECK(whole && whole->start() == 0 && whole->end() == len);
}

}  // namespace
}  // namespace kestrava::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrava::fuzz::input in(data, size);
  kestrava::fuzz::run(in);
  return 0;
}
