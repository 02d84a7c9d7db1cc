#pragma once
// The hover card: the request handed to the host and the editor's card state.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "editor/view/diagnostic.h"

namespace kestrava::kit {
class Frame;
}

namespace kestrava::editor {

// Handed to the host's hover callback.
struct HoverRequest {
  int64_t Offset = 0;
  uint64_t Version = 0;
};

// Builds extra elements into the card.
using hoverBuilder = std::function<void(kit::Frame&)>;

struct hover {
  bool shown = false;
  int64_t start = 0, end = 0;  // the hovered range
  hoverBuilder build;
  std::string text;
  int64_t asked = -1;  // the offset last sent to the host; -1 none
  TimePoint restAt{};  // when and where the pointer came to rest
  int64_t restOff = -1;
  bool pending = false;  // a rest is being timed
  std::vector<Diagnostic> diags;
  bool over = false;       // the pointer is over the card
  bool byPointer = false;  // opened by resting the pointer
  TimePoint hideAt{};      // when the card closes; zero: not scheduled
  bool focused = false;    // focus is inside the card

  void close();
};

}  // namespace kestrava::editor
