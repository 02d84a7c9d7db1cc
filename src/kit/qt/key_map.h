#pragma once
// Translation of Qt's key codes and modifiers into the kit's logical keys and bits.
#include <string>

#include <QString>
#include <Qt>

#include "kit/keys.h"

namespace kestrava::kit::qt {

// The kit's modifier bits for Qt's modifier flags (the keypad flag is dropped).
Mods ModifierBits(Qt::KeyboardModifiers mods);

// The logical key of a Qt key code. Qt reports the shifted symbol of a US key
// (Shift+[ as BraceLeft, Shift+1 as Exclam, Shift+Tab as Backtab); with Shift held these
// map back to the unshifted key, since bindings name keys, not symbols. Keys without a
// logical code (modifier keys alone, symbols of other layouts) give Key::None.
Key LogicalKey(int qtKey, Qt::KeyboardModifiers mods);

// The other way, for synthesised events: the Qt key code of a logical key (its unshifted
// symbol), and Qt's modifier flags for the kit's bits.
int QtKeyOf(Key key);
Qt::KeyboardModifiers QtModifiers(Mods mods);

// The text a key types, without control characters (Ctrl+A's "\x01", Enter's "\r").
std::string KeyText(const QString& text);

}  // namespace kestrava::kit::qt
