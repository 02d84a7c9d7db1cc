#pragma once
// Reading the adapter's JSON: members by name ignoring case, the last spelling winning.
// Include only from .cpp files (nlohmann-json).
#include <string_view>

#include "base/json.h"

namespace kestrava::dap {

// The last member of obj named `name` ignoring case, or nullptr (also when obj is no object).
inline const json::Value* member(const json::Value& obj, std::string_view name) {
  if (!obj.is_object()) return nullptr;
  const json::Value* found = nullptr;
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (json::EqualFold(it.key(), name)) found = &it.value();
  }
  return found;
}

}  // namespace kestrava::dap
