#pragma once
// Logical key codes and modifier bits (shared with the editor's key bindings).
#include "base/keycodes.h"

namespace kestrava::kit {

using kestrava::DigitKey;
using kestrava::Key;
using kestrava::LetterKey;
using kestrava::ModAlt;
using kestrava::ModCtrl;
using kestrava::Mods;
using kestrava::ModShift;
using kestrava::ModSuper;

// The platform's primary shortcut modifier: Super on a Mac, Ctrl elsewhere.
constexpr Mods PrimaryModifier() {
#ifdef __APPLE__
  return ModSuper;
#else
  return ModCtrl;
#endif
}

// A key with the exact set of modifiers that must be held.
struct Chord {
  Mods mods = 0;
  Key key = Key::None;
  friend bool operator==(const Chord&, const Chord&) = default;
};

}  // namespace kestrava::kit
