#pragma once
// Raw input events as a backend delivers them to a window (positions in window
// coordinates) and as raw input handlers receive them (positions in element coordinates).
#include <string>
#include <variant>

#include "base/clock.h"
#include "kit/geometry.h"
#include "kit/keys.h"

namespace kestrava::kit {

struct KeyDown {
  Key key = Key::None;  // None for keys without a logical code
  Mods mods = 0;
  std::string text;  // the text the key would type; control characters already removed
};

struct TextInput {
  std::string text;
};

// "copy", "cut", "paste", "pasteAndMatchStyle", "selectAll", "undo", "redo", "delete".
struct EditAction {
  std::string action;
};

inline constexpr int PrimaryButton = 0;
inline constexpr int SecondaryButton = 1;

struct PointerDown {
  Point pos;
  int button = PrimaryButton;
  int clicks = 1;  // 2 for a double click, 3 for a triple click
  Mods mods = 0;
};

struct PointerUp {
  Point pos;
  int button = PrimaryButton;
  Mods mods = 0;
};

struct PointerMove {
  Point pos;
  Mods mods = 0;
};

// Deltas in pixels; a positive dy moves the content up (scrolls towards the end).
struct Wheel {
  Point pos;
  float dx = 0, dy = 0;
  Mods mods = 0;
};

// The pointer left the window.
struct PointerLeave {};

// The modifier keys held changed without a key-down or pointer event to say so (a
// modifier released, the keyboard state read again). It updates Frame::modifiers and
// runs a frame; raw handlers do not see it.
struct ModifiersChanged {
  Mods mods = 0;
};

// A key released. Only the kit's own controls act on releases (Space activates the
// focused button when it comes up); raw handlers do not see it.
struct KeyUp {
  Key key = Key::None;
  Mods mods = 0;
};

// A press that moves farther than this (device-independent pixels) before its release
// is a drag, not a click.
inline constexpr float DragThreshold = 4;

using EventData = std::variant<KeyDown, TextInput, EditAction, PointerDown, PointerUp, PointerMove, Wheel,
                               PointerLeave, ModifiersChanged, KeyUp>;

struct InputEvent {
  EventData data;
  TimePoint time{};

  template <class T>
  const T* as() const {
    return std::get_if<T>(&data);
  }
  bool isPointer() const { return as<PointerDown>() || as<PointerUp>() || as<PointerMove>() || as<Wheel>(); }
  bool isKeyboard() const { return as<KeyDown>() || as<TextInput>() || as<EditAction>(); }
};

// A raw input handler answers whether it consumed the event.
}  // namespace kestrava::kit
