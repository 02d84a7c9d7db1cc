#pragma once
// Glob matching of one path segment, as the ignore rules use it.
#include <string_view>

namespace kestrava::files {

// True when name matches pattern: "*" any run, "?" one code point, "[...]" one code
// point of a class (ranges "a-z", a leading "^" negates), "\" quotes the next
// character; everything else matches itself, case-sensitively. A malformed pattern
// (an unclosed "[", an empty class, a trailing "\") matches nothing.
bool globMatch(std::string_view pattern, std::string_view name);

// True when the pattern is well formed.
bool globValid(std::string_view pattern);

}  // namespace kestrava::files
