#pragma once
// The editor's accessible value as last computed, with what it depends on.
#include <cstdint>

#include "kit/accessibility.h"

namespace kestrava::editor {

struct accessValue {
  bool valid = false;
  uint64_t version = 0;
  int64_t anchor = 0, head = 0;                // the primary selection it was computed for
  int anchorLine = 0;                          // the scroll anchor line of a large text's window
  int64_t text = 0;                            // the text's length
  int first = 0, last = 0;                     // the lines the value holds
  kit::AccessibleText value;                   // shared with the nodes it is handed to
  int selStart = -1, selEnd = -1, caret = -1;  // code points
};

}  // namespace kestrava::editor
