// The workbench's keys in the code editor, seen before the editor's own key map. Only a
// key-down with exactly the listed modifiers is taken.
#include "app/app.h"

namespace kestrava::app {

bool App::keyHook(const kit::InputEvent& e) {
  const kit::KeyDown* k = e.as<kit::KeyDown>();
  if (!k) return false;
  using kit::Key;
  const kit::Mods ctrl = kit::ModCtrl, shift = kit::ModShift;
  auto is = [&](Key key, kit::Mods mods) { return k->key == key && k->mods == mods; };
  if (is(Key::Enter, kit::ModAlt)) {
    CodeActions();
  } else if (is(Key::F, ctrl)) {
    pendingCmd = editor::Command::Find;
  } else if (is(Key::H, ctrl)) {
    pendingCmd = editor::Command::FindReplace;
  } else if (is(Key::Period, ctrl)) {
    pendingCmd = editor::Command::ToggleFold;
  } else if (is(Key::F3, shift)) {
    pendingCmd = editor::Command::FindPrevious;
  } else if (is(Key::F3, 0)) {
    pendingCmd = editor::Command::FindNext;
  } else if (is(Key::Backquote, kit::Mods(ctrl | shift))) {
    ToggleTerminal();
    newTerm();
  } else if (is(Key::T, ctrl)) {
    OpenSymbols();
  } else {
    return false;
  }
  return true;
}

}  // namespace kestrava::app
