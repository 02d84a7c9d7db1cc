#pragma once
// Logical key codes, modifier bits and the key bindings that map key presses to commands.
// The codes and bits are the UI toolkit's own numbering (src/kit/keys.h holds the same
// values): key events carry them, and bindings that a workbench supplies store them.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "editor/commands.h"
#include "rope/fn_ref.h"

namespace kestrava::editor {

// A set of modifier keys; a chord matches only the exact set.
using Mods = uint8_t;
inline constexpr Mods ModShift = 1;
inline constexpr Mods ModCtrl = 2;
inline constexpr Mods ModAlt = 4;
inline constexpr Mods ModSuper = 8;  // the Command key on a Mac

enum class Key : uint16_t {
  None = 0,
  Enter = 1, Escape = 2, Backspace = 3, Tab = 4, Space = 5, Delete = 6, Insert = 7,
  Home = 8, End = 9, PageUp = 10, PageDown = 11,
  Left = 12, Right = 13, Up = 14, Down = 15,
  F1 = 16, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12 = 27,
  Minus = 28, Equal = 29, Comma = 30, Period = 31, Slash = 32, Semicolon = 33,
  Quote = 34, LeftBracket = 35, RightBracket = 36, Backslash = 37, Backquote = 38,
  // 39 names no key.
  D0 = 40, D1, D2, D3, D4, D5, D6, D7, D8, D9 = 49,
  A = 50, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z = 75,
};

inline constexpr Key DigitKey(int d) { return Key(40 + d); }
inline constexpr Key LetterKey(char upper) { return Key(50 + (upper - 'A')); }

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
using commandRunner = rope::FnRef<bool(Command, bool sequence)>;

// One key-down through the bindings, carrying the two-key protocol: chord is the editor's
// pending first chord, which lasts for exactly one further key press. Returns whether the
// key was handled. A second key is always handled, whether it completes a binding or not;
// a first key that only starts sequences becomes the pending chord; a binding to None
// leaves the key unhandled.
bool pressKey(std::optional<Binding>& chord, const keymap& km, Mods mods, Key key,
              commandRunner run);

}  // namespace kestrava::editor
