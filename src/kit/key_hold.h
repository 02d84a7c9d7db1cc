#pragma once
// A pop-up of the caller's own that holds the keyboard while it is open and gives it back
// when it closes (the kit's context menus and modals do this by themselves).
#include <vector>

#include "kit/element.h"
#include "kit/events.h"

namespace kestrava::kit {

class Frame;

// Where the keyboard was at some moment.
struct FocusMark {
  ElementId id = 0;  // 0: nowhere
  std::vector<ElementId> chain;
};

// Takes every key, text and edit action of this frame that no element has consumed yet,
// so that no element sees them; answers the key-downs among them.
std::vector<KeyDown> TakeKeys(Frame& f);
// The focus just before the latest press, or the focus now when it moved since by other
// means: a pop-up that a press opened gives the keyboard back there, wherever the press
// put it (a press on a button focuses the button).
FocusMark FocusBeforePress(const Frame& f);
// Gives the keyboard to the mark's element; it goes nowhere when that is not built.
void RestoreFocus(Frame& f, const FocusMark& m);

}  // namespace kestrava::kit
