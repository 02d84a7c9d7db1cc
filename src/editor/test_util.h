#pragma once
// Helpers shared by the editor tests.
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "editor/buffer.h"

namespace kestrava::editor::testing {

// UTF-8 of a list of code points, so cases can spell out marks and joiners.
inline std::string u8(std::u32string_view s) {
  std::string out;
  for (char32_t r : s) utf8::AppendRune(out, r);
  return out;
}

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
