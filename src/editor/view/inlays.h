#pragma once
// Inlay hints as a host hands them to the editor.
#include <cstdint>
#include <string>

namespace kestrava::editor {

struct Inlay {
  int64_t Offset = 0;
  std::string Text;
  bool Trailing = false;  // shown at the end of the line instead of at the offset
  std::string Ellipsis;   // shown where a trailing hint is cut short
  friend bool operator==(const Inlay&, const Inlay&) = default;
};

}  // namespace kestrava::editor
