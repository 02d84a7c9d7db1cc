/*
 * Maps Qt key codes and modifier flags to the kit's logical keys and bits, and back again for
 * synthesised events. Function keys, digits and letters are converted by arithmetic on their
 * ranges; the other keys are looked up in small tables that both directions share. The table of
 * shifted symbols serves only the way in, so the way out gives a key's unshifted code. Text is
 * handled apart from keys: it is converted to UTF-8 and stripped of control characters. Nothing
 * here keeps state between calls.
 */
#include "kit/qt/key_map.h"

#include <array>
#include <utility>

#include "base/utf8.h"

namespace kestrava::kit::qt {
namespace {

// Order matters where two Qt keys share a logical key: the reverse search takes the first row, so
// Enter goes back to Key_Return and Tab to Key_Tab. Keep the array size equal to the number of
// rows; a larger size adds zeroed rows, which a lookup of Qt key 0 would match.
constexpr std::array<std::pair<int, Key>, 17> kNamedKeys{{
    {Qt::Key_Return, Key::Enter},
    {Qt::Key_Enter, Key::Enter},
    {Qt::Key_Escape, Key::Escape},
    {Qt::Key_Backspace, Key::Backspace},
    {Qt::Key_Tab, Key::Tab},
    {Qt::Key_Backtab, Key::Tab},
    {Qt::Key_Space, Key::Space},
    {Qt::Key_Delete, Key::Delete},
    {Qt::Key_Insert, Key::Insert},
    {Qt::Key_Home, Key::Home},
    {Qt::Key_End, Key::End},
    {Qt::Key_PageUp, Key::PageUp},
    {Qt::Key_PageDown, Key::PageDown},
    {Qt::Key_Left, Key::Left},
    {Qt::Key_Right, Key::Right},
    {Qt::Key_Up, Key::Up},
    {Qt::Key_Down, Key::Down},
}};

// Searched whatever the modifiers are, and in both directions, so a symbol that needs Shift on a
// US keyboard belongs in the next table instead.
constexpr std::array<std::pair<int, Key>, 11> kPunctuation{{
    {Qt::Key_Minus, Key::Minus},
    {Qt::Key_Equal, Key::Equal},
    {Qt::Key_Comma, Key::Comma},
    {Qt::Key_Period, Key::Period},
    {Qt::Key_Slash, Key::Slash},
    {Qt::Key_Semicolon, Key::Semicolon},
    {Qt::Key_Apostrophe, Key::Quote},
    {Qt::Key_BracketLeft, Key::LeftBracket},
    {Qt::Key_BracketRight, Key::RightBracket},
    {Qt::Key_Backslash, Key::Backslash},
    {Qt::Key_QuoteLeft, Key::Backquote},
}};

// The symbols that Shift gives on a US keyboard, and the key that carries them.
constexpr std::array<std::pair<int, Key>, 21> kShifted{{
    {Qt::Key_Underscore, Key::Minus},
    {Qt::Key_Plus, Key::Equal},
    {Qt::Key_Less, Key::Comma},
    {Qt::Key_Greater, Key::Period},
    {Qt::Key_Question, Key::Slash},
    {Qt::Key_Colon, Key::Semicolon},
    {Qt::Key_QuoteDbl, Key::Quote},
    {Qt::Key_BraceLeft, Key::LeftBracket},
    {Qt::Key_BraceRight, Key::RightBracket},
    {Qt::Key_Bar, Key::Backslash},
    {Qt::Key_AsciiTilde, Key::Backquote},
    {Qt::Key_ParenRight, Key::D0},
    {Qt::Key_Exclam, Key::D1},
    {Qt::Key_At, Key::D2},
    {Qt::Key_NumberSign, Key::D3},
    {Qt::Key_Dollar, Key::D4},
    {Qt::Key_Percent, Key::D5},
    {Qt::Key_AsciiCircum, Key::D6},
    {Qt::Key_Ampersand, Key::D7},
    {Qt::Key_Asterisk, Key::D8},
    {Qt::Key_ParenLeft, Key::D9},
}};

// Key::None means not found, which lets LogicalKey go on to the next table.
template <size_t N>
Key find(const std::array<std::pair<int, Key>, N>& table, int qtKey) {
  for (const auto& [q, k] : table)
    if (q == qtKey) return k;
  return Key::None;
}

// The reverse search, by logical key; the first matching row wins and Key_unknown means not found.
template <size_t N>
int qtKeyIn(const std::array<std::pair<int, Key>, N>& table, Key key) {
  for (const auto& [q, k] : table)
    if (k == key) return q;
  return Qt::Key_unknown;
}

}  // namespace

// Flags are tested one by one, so combinations add up and flags without a kit bit vanish.
Mods ModifierBits(Qt::KeyboardModifiers mods) {
  Mods m = 0;
  if (mods & Qt::ShiftModifier) m |= ModShift;
#ifdef __APPLE__
  // Qt swaps the two on a Mac: ControlModifier is the Command key.
  if (mods & Qt::ControlModifier) m |= ModSuper;
  if (mods & Qt::MetaModifier) m |= ModCtrl;
#else
  if (mods & Qt::ControlModifier) m |= ModCtrl;
  if (mods & Qt::MetaModifier) m |= ModSuper;
#endif
  if (mods & Qt::AltModifier) m |= ModAlt;
  return m;
}

// The unshifted tables come before the Shift test, so Shift+F3 is still F3 and Shift+Delete still
// Delete; the modifiers decide only for symbols found nowhere else.
Key LogicalKey(int qtKey, Qt::KeyboardModifiers mods) {
  // Relies on F1 to F12 being consecutive in both enums: Key_F12 is 11 past Key_F1, and so gives
  // F12.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return Key(int(Key::F1) + (qtKey - Qt::Key_F1));
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return DigitKey(qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return LetterKey(char('A' + (qtKey - Qt::Key_A)));
  if (Key k = find(kNamedKeys, qtKey); k != Key::None) return k;
  if (Key k = find(kPunctuation, qtKey); k != Key::None) return k;
  // Keypad operators are keys of their own, not shifted digits.
  if ((mods & Qt::ShiftModifier) && !(mods & Qt::KeypadModifier)) return find(kShifted, qtKey);
  return Key::None;
}

// The range tests need the kit's function keys, digits and letters to be consecutive and in Qt's
// order. A key in no range or table gives Key_unknown.
int QtKeyOf(Key key) {
  const int k = int(key);
  if (key >= Key::F1 && key <= Key::F12) return Qt::Key_F1 + (k - int(Key::F1));
  if (key >= Key::D0 && key <= Key::D9) return Qt::Key_0 + (k - int(Key::D0));
  if (key >= Key::A && key <= Key::Z) return Qt::Key_A + (k - int(Key::A));
  if (int q = qtKeyIn(kNamedKeys, key); q != Qt::Key_unknown) return q;
  return qtKeyIn(kPunctuation, key);
}

// The swap on a Mac must mirror the one in ModifierBits, or a synthesised Ctrl would come back as
// Super.
Qt::KeyboardModifiers QtModifiers(Mods mods) {
  Qt::KeyboardModifiers m;
  if (mods & ModShift) m |= Qt::ShiftModifier;
#ifdef __APPLE__
  if (mods & ModSuper) m |= Qt::ControlModifier;
  if (mods & ModCtrl) m |= Qt::MetaModifier;
#else
  if (mods & ModCtrl) m |= Qt::ControlModifier;
  if (mods & ModSuper) m |= Qt::MetaModifier;
#endif
  if (mods & ModAlt) m |= Qt::AltModifier;
  return m;
}

// Filters whole code points, not bytes: a control such as U+0085 takes two bytes in UTF-8, and its
// second byte value also occurs inside ordinary characters. The bytes kept are copied unchanged.
std::string KeyText(const QString& text) {
  const std::string all = utf8::FromUTF16(text.toStdU16String());
  std::string kept;
  for (size_t i = 0; i < all.size();) {
    const utf8::Decoded d = utf8::DecodeRune(all, i);
    // The ranges below U+0020 and from U+007F to U+009F; a space, U+0020, is kept.
    const bool control = d.rune < 0x20 || (d.rune >= 0x7F && d.rune < 0xA0);
    if (!control) kept.append(all, i, size_t(d.size));
    i += size_t(d.size);
  }
  return kept;
}

}  // namespace kestrava::kit::qt
