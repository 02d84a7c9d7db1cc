#pragma once
// The built-in rows of the UI string catalogue, in catalogue order.
#include <cstddef>
#include <span>
#include <string_view>

namespace kestrava::i18n {

// One catalogue entry: a dotted key whose first part names the area, and its two texts.
// Texts may hold %d and %s, which callers fill after the lookup.
struct UiString {
  std::string_view key;
  std::string_view en;
  std::string_view zh;
};

inline constexpr std::size_t kUiStringCount = 406;

// All rows; constant data of the program, readable from any thread.
std::span<const UiString> UiStrings();

}  // namespace kestrava::i18n
