/*
 * Clears the hover card's content, schedule and pending request, but not the pointer's rest
 * position.
 */
#include "editor/view/hover.h"

namespace kestrava::editor {

void hover::close() {
  shown = false;
  build = nullptr;
  text.clear();
  diags.clear();
  byPointer = false;
  focused = false;
  hideAt = TimePoint{};
  asked = -1;
  pending = false;
}

}  // namespace kestrava::editor
