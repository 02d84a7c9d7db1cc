/*
 * Prints a failed check's place and message, length-bounded since a string_view may lack a
 * terminator, then aborts.
 */
#include "kit/check.h"

#include <cstdio>
#include <cstdlib>

namespace kestrava::kit::detail {

void CheckFailed(std::string_view what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: kit: %.*s\n", file, line, int(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace kestrava::kit::detail
