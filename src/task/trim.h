#pragma once
// White space trimming as the go tool's output readers need it.
#include <string_view>

namespace kestrava::task {

// The text without leading and trailing ASCII white space.
inline std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace kestrava::task
