// Any ".gitignore" text against any paths: parsing and matching never fail, an absent set
// ignores nothing, and a set is read the same however often it is asked.
#include <cstdint>
#include <string>
#include <vector>

#include "common/fuzz_input.h"
#include "files/ignore.h"

namespace kestrava::fuzz {
namespace {

void run(input& in) {
  std::string rules(in.until('\0'));
  files::ignoreSet set = files::parseIgnoreRules(rules);
  if (set) {
    FUZZ_CHECK(!set->rules.empty());
    for (const auto& r : set->rules) FUZZ_CHECK(!r.segs.empty() && r.forms.size() == r.segs.size());
  }
  while (!in.empty()) {
    std::string path(in.until('\0'));
    bool dir = !path.empty() && path.back() == '/';
    if (dir) path.pop_back();
    bool first = files::ignored(set, path, dir);
    FUZZ_CHECK(files::ignored(set, path, dir) == first);
    FUZZ_CHECK(!files::ignored(nullptr, path, dir));
  }
}

}  // namespace
}  // namespace kestrava::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrava::fuzz::input in(data, size);
  kestrava::fuzz::run(in);
  return 0;
}
