#pragma once
// Helpers shared by the buffer tests.
#include <string>
#include <string_view>

#include "editor/buffer.h"

namespace kestrava::editor::testing {

// Everything a buffer or snapshot writes, as one string.
template <typename T>
std::string written(const T& b) {
  std::string out;
  rope::WriteResult r = b.WriteTo([&](std::string_view p) {
    out.append(p);
    return rope::WriteResult{int64_t(p.size())};
  });
  return out;
}

}  // namespace kestrava::editor::testing
