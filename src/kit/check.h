#pragma once
// Debug checks for misuse of the kit that a release build tolerates (a key built twice,
// kept state read as another type): debug and sanitizer builds stop at once with a message.
#include <string_view>

namespace kestrava::kit::detail {

[[noreturn]] void CheckFailed(std::string_view what, const char* file, int line);

}  // namespace kestrava::kit::detail
