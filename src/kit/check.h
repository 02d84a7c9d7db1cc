#pragma once
// Debug checks for misuse of the kit that a release build tolerates (a key built twice,
// kept state read as another type): debug and sanitizer builds stop at once with a message.
#include <string_view>

namespace kestrava::kit::detail {

[[noreturn]] void CheckFailed(std::string_view what, const char* file, int line);

}  // namespace kestrava::kit::detail

#ifdef NDEBUG
#define KIT_CHECK(cond, what) ((void)0)
#else
#define KIT_CHECK(cond, what) \
  ((cond) ? (void)0 : ::kestrava::kit::detail::CheckFailed((what), __FILE__, __LINE__))
#endif
