#pragma once
// Logical key codes and modifier bits, shared by the UI toolkit (key events carry them)
// and the editor (key bindings store them). The numbers are fixed: stored bindings use them.
#include <cstdint>

namespace kestrava {

// A set of modifier keys; a chord matches only the exact set.
using Mods = uint8_t;
inline constexpr Mods ModShift = 1;
inline constexpr Mods ModCtrl = 2;
inline constexpr Mods ModAlt = 4;
inline constexpr Mods ModSuper = 8;  // the Command key on a Mac

enum class Key : uint16_t {
  None = 0,
  Enter = 1,
  Escape = 2,
  Backspace = 3,
  Tab = 4,
  Space = 5,
  Delete = 6,
  Insert = 7,
  Home = 8,
  End = 9,
  PageUp = 10,
  PageDown = 11,
  Left = 12,
  Right = 13,
  Up = 14,
  Down = 15,
  F1 = 16,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12 = 27,
  Minus = 28,
  Equal = 29,
  Comma = 30,
  Period = 31,
  Slash = 32,
  Semicolon = 33,
  Quote = 34,
  LeftBracket = 35,
  RightBracket = 36,
  Backslash = 37,
  Backquote = 38,
  // 39 names no key.
  D0 = 40,
  D1,
  D2,
  D3,
  D4,
  D5,
  D6,
  D7,
  D8,
  D9 = 49,
  A = 50,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z = 75,
};

inline constexpr Key DigitKey(int d) { return Key(40 + d); }
inline constexpr Key LetterKey(char upper) { return Key(50 + (upper - 'A')); }

}  // namespace kestrava
