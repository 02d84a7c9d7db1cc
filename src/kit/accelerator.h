#pragma once
// Menu accelerator texts ("CmdOrCtrl+Shift+F", "Alt+1", "F11") and the chords they
// name. Pure functions, any thread.
//
// Modifiers, matched ignoring ASCII case: CmdOrCtrl and CommandOrControl (the primary
// modifier), Ctrl and Control, Alt and Option, Shift, Super, Meta, Cmd and Command (the
// last four are Super). Keys: letters, digits, F1 to F12, Enter or Return, Escape or
// Esc, Tab, Space, Backspace, Delete, Insert, Home, End, PageUp, PageDown, Up, Down,
// Left, Right, Plus, and the punctuation keys by their character: , . / ; ' [ ] \ ` - =
// "Plus" is the "+" of a US keyboard, Shift with "=", which is how the key arrives.
#include <string>
#include <string_view>

#include "base/error.h"
#include "kit/keys.h"

namespace kestrava::kit {

// The chord of an accelerator text. Errors name the bad part: an empty text, an empty
// or unknown name, no key, two keys, a repeated modifier.
Result<Chord> ParseAccelerator(std::string_view text);

// The text of a chord, modifiers in the order Ctrl, Alt, Shift, Super: "Ctrl+Shift+F",
// "Alt+1", "F11", "Ctrl+`". ParseAccelerator reads it back to the same chord.
std::string AcceleratorText(Chord c);

}  // namespace kestrava::kit
