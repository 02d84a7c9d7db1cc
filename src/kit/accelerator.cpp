/*
 * Turns accelerator texts into chords and back. ParseAccelerator cuts the text at each plus sign,
 * tries a part as a modifier and then as a key, and stops with an error at the first part that
 * does not fit. AcceleratorText goes the other way through keyName, which shares kKeys with the
 * parser, so a key named there is known in both directions. No state is kept between calls.
 */
#include "kit/accelerator.h"

#include <array>
#include <optional>
#include <utility>

namespace kestrava::kit {
namespace {

// Folds only A to Z, independent of the locale; other bytes must match exactly.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Names of the same modifier share one value, which lets ParseAccelerator notice a repetition by
// meaning: "Ctrl+Control+A" is refused although the spellings differ.
constexpr std::array<std::pair<std::string_view, Mods>, 11> kModifiers{{
    {"CmdOrCtrl", PrimaryModifier()},
    {"CommandOrControl", PrimaryModifier()},
    {"Ctrl", ModCtrl},
    {"Control", ModCtrl},
    {"Alt", ModAlt},
    {"Option", ModAlt},
    {"Shift", ModShift},
    {"Super", ModSuper},
    {"Meta", ModSuper},
    {"Cmd", ModSuper},
    {"Command", ModSuper},
}};

// Named keys; the first name of a key is the one AcceleratorText prints.
constexpr std::array<std::pair<std::string_view, Key>, 31> kKeys{{
    {"Enter", Key::Enter},
    {"Return", Key::Enter},
    {"Escape", Key::Escape},
    {"Esc", Key::Escape},
    {"Tab", Key::Tab},
    {"Space", Key::Space},
    {"Backspace", Key::Backspace},
    {"Delete", Key::Delete},
    {"Insert", Key::Insert},
    {"Home", Key::Home},
    {"End", Key::End},
    {"PageUp", Key::PageUp},
    {"PageDown", Key::PageDown},
    {"Up", Key::Up},
    {"Down", Key::Down},
    {"Left", Key::Left},
    {"Right", Key::Right},
    {",", Key::Comma},
    {".", Key::Period},
    {"/", Key::Slash},
    {";", Key::Semicolon},
    {"'", Key::Quote},
    {"[", Key::LeftBracket},
    {"]", Key::RightBracket},
    {"\\", Key::Backslash},
    {"`", Key::Backquote},
    {"-", Key::Minus},
    {"=", Key::Equal},
    {"F10", Key::F10},
    {"F11", Key::F11},
    {"F12", Key::F12},
}};

std::optional<Mods> modifierNamed(std::string_view s) {
  for (const auto& [name, m] : kModifiers)
    if (sameName(s, name)) return m;
  return std::nullopt;
}

// The key a name stands for; "Plus" also holds Shift.
std::optional<Chord> keyNamed(std::string_view s) {
  // Letters and digits are computed; a punctuation character falls through to kKeys.
  if (s.size() == 1) {
    char ch = s[0];
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    if (ch >= 'A' && ch <= 'Z') return Chord{0, LetterKey(ch)};
    if (ch >= '0' && ch <= '9') return Chord{0, DigitKey(ch - '0')};
  }
  // F1 to F9 by offset, so "F5" is Key::F1 + 4, which needs the enumerators to be consecutive. F10
  // to F12 have three characters and come from kKeys.
  if (s.size() == 2 && (s[0] == 'F' || s[0] == 'f') && s[1] >= '1' && s[1] <= '9')
    return Chord{0, Key(int(Key::F1) + (s[1] - '1'))};
  // The plus sign separates parts and cannot name itself, hence the word.
  if (sameName(s, "Plus")) return Chord{ModShift, Key::Equal};
  for (const auto& [name, k] : kKeys)
    if (sameName(s, name)) return Chord{0, k};
  return std::nullopt;
}

// The ranges rely on consecutive enumerators: Key::D0 + 7 gives "7". A key without a name gives an
// empty string.
std::string keyName(Key k) {
  const int v = int(k);
  if (k >= Key::A && k <= Key::Z) return std::string(1, char('A' + (v - int(Key::A))));
  if (k >= Key::D0 && k <= Key::D9) return std::string(1, char('0' + (v - int(Key::D0))));
  if (k >= Key::F1 && k <= Key::F12) return "F" + std::to_string(v - int(Key::F1) + 1);
  for (const auto& [name, key] : kKeys)
    if (key == k) return std::string(name);
  return {};
}

}  // namespace

Result<Chord> ParseAccelerator(std::string_view text) {
  if (text.empty()) return Fail("empty accelerator");
  Mods named = 0;  // the modifiers spelled out; "Plus" adds Shift without naming it
  Chord c;
  bool haveKey = false;
  size_t start = 0;
  // The bound includes text.size() so that a trailing plus sign is seen: after "Ctrl+" start is 5,
  // the size, and one more pass finds the empty part. After "F11" start is 4, past the size of 3,
  // and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find('+', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    const std::string quoted = "\"" + std::string(part) + "\" in accelerator \"" + std::string(text) + "\"";
    if (part.empty()) return Fail("empty part in accelerator \"" + std::string(text) + "\"");
    if (std::optional<Mods> m = modifierNamed(part)) {
      if (named & *m) return Fail("repeated modifier " + quoted);
      named |= *m;
    } else if (std::optional<Chord> k = keyNamed(part)) {
      if (haveKey) return Fail("second key " + quoted);
      haveKey = true;
      c.key = k->key;
      // Goes into c.mods and not into named, so "Shift+Plus" is not taken for a repeated Shift.
      c.mods |= k->mods;
    } else {
      return Fail("unknown name " + quoted);
    }
    start = end + 1;
  }
  if (!haveKey) return Fail("no key in accelerator \"" + std::string(text) + "\"");
  c.mods |= named;
  return c;
}

// The order is fixed here, whatever the parsed text used. "Ctrl+Plus" comes back as
// "Ctrl+Shift+=", another spelling of the same chord.
std::string AcceleratorText(Chord c) {
  std::string s;
  if (c.mods & ModCtrl) s += "Ctrl+";
  if (c.mods & ModAlt) s += "Alt+";
  if (c.mods & ModShift) s += "Shift+";
  if (c.mods & ModSuper) s += "Super+";
  return s + keyName(c.key);
}

}  // namespace kestrava::kit
