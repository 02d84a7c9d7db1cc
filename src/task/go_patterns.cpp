#include "task/go_patterns.h"

#include <cstdio>
#include <cstdlib>

namespace kestrava::task {
namespace {

// The patterns are constants of the program: one that does not compile is a build fault.
Regex mustCompile(std::string_view pattern) {
  auto re = Regex::Compile(pattern);
  if (!re) {
    std::fprintf(stderr, "bad built-in pattern %.*s: %s\n", int(pattern.size()), pattern.data(),
                 re.error().Text().c_str());
    std::abort();
  }
  return *std::move(re);
}

}  // namespace

const Regex& GoLocationPattern() {
  static const Regex re = mustCompile(R"(^\s*((?:[A-Za-z]:)?[^:\s]+\.go):(\d+):)");
  return re;
}

const Regex& TestFuncPattern() {
  static const Regex re = mustCompile(R"((?m)^func (Test|Benchmark|Fuzz)(\w+)\()");
  return re;
}

}  // namespace kestrava::task
