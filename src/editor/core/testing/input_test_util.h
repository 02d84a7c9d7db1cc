#pragma once
// A marked-text editor for the input tests, fed synthetic kit events stamped by a fake
// clock. Character cells are 8 x 20 pixels; cell(col, line) is the element point of a
// column's left edge, halfway down the line, with the text starting at textX.
#include <string_view>
#include <utility>

#include "base/clock.h"
#include "editor/core/input.h"
#include "editor/core/testing/marked_editor.h"
#include "kit/events.h"

namespace kestrava::editor::testing {

struct inputEditor : markedEditor {
  explicit inputEditor(std::string_view marked, std::string_view file = "", options o = {})
      : markedEditor(marked, file, std::move(o)) {}

  FakeClock clock;

  kit::Point cell(int col, int line) const {
    return {float(e.textX + col * 8.0 - e.scrollX), float(line * 20.0 + 10 - e.scrollY)};
  }
  bool send(kit::EventData d) { return input(e, kit::InputEvent{std::move(d), clock.Now()}); }
  bool press(kit::Point p, int clicks = 1, Mods mods = 0, int button = kit::PrimaryButton) {
    return send(kit::PointerDown{p, button, clicks, mods});
  }
  bool move(kit::Point p, Mods mods = 0) { return send(kit::PointerMove{p, mods}); }
  bool release(kit::Point p) { return send(kit::PointerUp{p}); }
  bool keyDown(Key k, Mods mods = 0) { return send(kit::KeyDown{k, mods, ""}); }
};

}  // namespace kestrava::editor::testing
