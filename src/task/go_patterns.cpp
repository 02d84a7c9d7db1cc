/*
 * Compiles each pattern once, on the first call of its function, and returns a reference that
 * stays valid afterwards.
 */
#include "task/go_patterns.h"

namespace kestrava::task {

const Regex& GoLocationPattern() {
  static const Regex re = Regex::MustCompile(R"(^\s*((?:[A-Za-z]:)?[^:\s]+\.go):(\d+):)");
  return re;
}

const Regex& TestFuncPattern() {
  static const Regex re = Regex::MustCompile(R"((?m)^func (Test|Benchmark|Fuzz)(\w+)\()");
  return re;
}

}  // namespace kestrava::task
