#pragma once
// Logical key codes, modifier bits and the key bindings that map key presses to commands.
// The codes and bits (base/keycodes.h) are the ones the UI toolkit's key events carry.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/fn_ref.h"
#include "base/keycodes.h"
#include "editor/core/commands.h"

namespace kestrava::editor {

using kestrava::DigitKey;
using kestrava::Key;
using kestrava::LetterKey;
using kestrava::ModAlt;
using kestrava::ModCtrl;
using kestrava::Mods;
using kestrava::ModShift;
using kestrava::ModSuper;

// One key binding: a chord, or a sequence of two chords when ThenKey is not None.
// Command None makes the keys do nothing (and, in the user's list, switches off the
// default binding of the same keys).
struct Binding {
  uint8_t Mods = 0;
  editor::Key Key = editor::Key::None;
  uint8_t ThenMods = 0;
  editor::Key ThenKey = editor::Key::None;
  editor::Command Command = editor::Command::None;

  bool operator==(const Binding&) const = default;
};

// The built-in bindings for a platform whose primary shortcut modifier is primary:
// the Mac table for ModSuper, the PC table otherwise. A new list on every call.
std::vector<Binding> DefaultBindings(Mods primary);

// What one key press found.
struct keyMatch {
  std::optional<Binding> binding;
  bool pending = false;  // the press starts a sequence and completes no binding
};

// The user's bindings, searched first, and the defaults.
struct keymap {
  std::span<const Binding> user;
  std::span<const Binding> defaults;

  // The binding for a key press. Without a pending first chord, a single chord binding
  // matches (the first one in the user's list, then in the defaults); a list in which the
  // press only begins sequences ends the search with pending set. With a pending chord,
  // the first sequence of that chord followed by the press matches.
  keyMatch lookup(const std::optional<Binding>& pendingChord, Mods mods, Key key) const;
};

// Runs a bound command. sequence tells that it was the second key of a sequence; the
// result then does not matter, otherwise it says whether the key was used.
using commandRunner = FnRef<bool(Command, bool sequence)>;

// One key-down through the bindings, carrying the two-key protocol: chord is the editor's
// pending first chord, which lasts for exactly one further key press. Returns whether the
// key was handled. A second key is always handled, whether it completes a binding or not;
// a first key that only starts sequences becomes the pending chord; a binding to None
// leaves the key unhandled.
bool pressKey(std::optional<Binding>& chord, const keymap& km, Mods mods, Key key, commandRunner run);

}  // namespace kestrava::editor
