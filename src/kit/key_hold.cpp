// Holding the keyboard for a caller's pop-up, and giving it back.
#include "kit/key_hold.h"

#include "kit/detail_core.h"

namespace kestrava::kit {

using namespace detail;

std::vector<KeyDown> TakeKeys(Frame& f) {
  WindowCore& c = *f.core();
  std::vector<KeyDown> keys;
  for (Delivery& d : c.input.deliveries) {
    if (d.consumed || !d.ev.isKeyboard()) continue;
    if (auto* k = d.ev.as<KeyDown>()) keys.push_back(*k);
    d.consumed = true;
  }
  return keys;
}

FocusMark FocusBeforePress(const Frame& f) {
  const InputState& in = f.core()->input;
  if (in.focused == in.pressLeft) return in.beforePress;
  return {in.focused, in.focusChain};  // it moved since, by a key or a request
}

void RestoreFocus(Frame& f, const FocusMark& m) {
  InputState& in = f.core()->input;
  in.focused = m.id;
  in.focusChain = m.chain;
}

}  // namespace kestrava::kit
