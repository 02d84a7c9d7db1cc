#pragma once
// White space around header values, error lines and raw results.
#include <string_view>

namespace kestrava::lsp {

// s without leading and trailing ASCII white space.
inline std::string_view trimSpace(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace kestrava::lsp
