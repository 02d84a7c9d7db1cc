#pragma once
// A table keyed by text that is looked up by string_view without making a string.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kestrava::look {

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

template <class V>
using NameTable = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

}  // namespace kestrava::look
