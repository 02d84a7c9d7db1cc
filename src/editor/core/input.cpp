/*
 * Routes each input event of the editor to the code that handles it and reports whether the event
 * was used up. input offers the event to the workbench's hook and then runs dispatch inside the
 * editor's retry, which may run it again. dispatch picks the handler by event type; keys go on to
 * key, which resolves bindings and calls the command function passed all the way down. The pending
 * first key of a two-key binding lives in e.chord and carries over from one event to the next.
 */
#include "editor/core/input.h"

#include <optional>
#include <utility>

#include "editor/core/editor.h"
#include "editor/core/pointer.h"
#include "editor/core/run.h"
#include "editor/core/typing.h"
#include "editor/core/wheel.h"
#include "kit/events.h"
#include "kit/keys.h"

namespace kestrava::editor {

namespace {

auto runCommand = [](Editor& e, Command c) { return editor::run(e, c); };

// Commands whose key passes on to the ancestors when they had nothing to do.
bool passesOn(Command c) {
  return c == Command::Cancel || c == Command::Tab || c == Command::Backtab || c == Command::GoToDefinition;
}

// Ends whichever drag is running, in the text or on the scrollbar, and closes the undo group with
// it. With neither active the release is not the editor's and passes on.
bool pointerUp(Editor& e) {
  if (!e.gesture.active && !e.scrollbar.active) return false;
  e.gesture.active = false;
  e.scrollbar.active = false;
  endGroup(e);
  return true;
}

}  // namespace

std::span<const Binding> defaultBindings() {
  // The returned span points into this static vector, so it stays valid for callers that keep it.
  static const std::vector<Binding> defaults = DefaultBindings(kit::PrimaryModifier());
  return defaults;
}

bool refusedReadOnly(Command c) {
  // Tests the enumerators' numeric values, so adding or reordering commands in Command means
  // checking these ranges again.
  auto n = uint16_t(c);
  return (n >= 48 && n <= 50) || (n >= 52 && n <= 90) || n == 123;
}

Command editActionCommand(std::string_view action) {
  // Several platform names may share a command: both paste actions run Paste, and "delete" runs
  // Backspace.
  static constexpr std::pair<std::string_view, Command> table[] = {
      {"copy", Command::Copy},           {"cut", Command::Cut},
      {"paste", Command::Paste},         {"pasteAndMatchStyle", Command::Paste},
      {"selectAll", Command::SelectAll}, {"undo", Command::Undo},
      {"redo", Command::Redo},           {"delete", Command::Backspace},
  };
  for (auto [name, c] : table) {
    if (name == action) return c;
  }
  return Command::None;
}

bool input(Editor& e, const kit::InputEvent& ev) { return input(e, ev, runCommand); }

bool input(Editor& e, const kit::InputEvent& ev, commandFn run) {
  const kit::KeyDown* k = ev.as<kit::KeyDown>();
  // The second key of a two-key binding skips the hook, so the workbench cannot take it away
  // halfway through. A key-down without a key does not count as that second key.
  const bool secondKey = e.chord && k && k->key != kit::Key::None;
  if (e.o.onInput && !secondKey && e.o.onInput(ev)) return true;
  // A re-run after a stale view must see the chord the event arrived with.
  const std::optional<Binding> chord = e.chord;
  // The hook was called outside the retried part, so a re-run does not show it the same event
  // twice.
  return e.retry([&] {
    e.chord = chord;
    return dispatch(e, ev, run);
  });
}

bool dispatch(Editor& e, const kit::InputEvent& ev, commandFn run) {
  e.frameNow = ev.time;
  if (const auto* k = ev.as<kit::KeyDown>()) return k->key != kit::Key::None && key(e, *k, run);
  if (const auto* t = ev.as<kit::TextInput>()) {
    // Typed text is left to the ancestors when the editor is read-only.
    if (e.o.readOnly) return false;
    insert(e, t->text);
    return true;
  }
  if (const auto* a = ev.as<kit::EditAction>()) {
    Command c = editActionCommand(a->action);
    if (c == Command::None) return false;
    run(e, c);
    return true;
  }
  if (ev.as<kit::PointerDown>()) return pointerDown(e, ev);
  if (ev.as<kit::PointerUp>()) return pointerUp(e);
  if (ev.as<kit::PointerMove>()) return pointerMove(e, ev);
  if (const auto* w = ev.as<kit::Wheel>()) return wheel(e, *w);
  return false;
}

bool key(Editor& e, const kit::KeyDown& k, commandFn run) {
  keymap km{e.o.bindings, defaultBindings()};
  return pressKey(e.chord, km, k.mods, k.key, [&](Command c, bool sequence) {
    // The command of a completed two-key sequence uses up the key whatever it returns.
    if (sequence) {
      run(e, c);
      return true;
    }
    if (e.o.readOnly && refusedReadOnly(c)) return false;
    bool done = run(e, c);
    // Other commands use up their key even when they did nothing; the ones in passesOn, such as
    // Cancel with nothing to cancel, let it travel on.
    return passesOn(c) ? done : true;
  });
}

}  // namespace kestrava::editor
