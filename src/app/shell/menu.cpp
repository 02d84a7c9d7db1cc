// The application menu: built once per UI language, installed on the main window for its
// accelerators and roles, and shown again by the title bar's in-window menu.
#include "app/app.h"
#include "settings/settings_file.h"

namespace kestrava::app {

const std::vector<kit::AppMenuItem>& App::menuItems() {
  if (menuCache.empty()) menuCache = buildMenu();
  return menuCache;
}

std::vector<kit::AppMenuItem> App::Menu() { return menuItems(); }

void App::editCommand(editor::Command c) {
  Doc* d = doc();
  if (!d) return;
  d->st.Run(c);
  refresh();
}

void App::toggleInlayHints() {
  set.InlayHints = !set.InlayHints;
  settings::saveSettings(set);
  applySettings(set);
}

bool App::acceleratorAllowed(kit::Chord c) {
  kit::Window* k = win ? win->shell().Kit() : nullptr;
  if (!k) return true;
  // A modal dialog's keys are its own, and a focused text field edits itself.
  if (k->modalOpen()) return false;
  const kit::Mods ctrl = kit::ModCtrl, ctrlShift = kit::Mods(kit::ModCtrl | kit::ModShift);
  // So does a focused terminal copy and paste.
  if (termView != 0 && k->focus() == termView && (c == kit::Chord{ctrlShift, Key::C} || c == kit::Chord{ctrlShift, Key::V}))
    return false;
  if (!k->textFieldFocused()) return true;
  for (const kit::Chord field : {kit::Chord{ctrl, Key::X}, kit::Chord{ctrl, Key::C}, kit::Chord{ctrl, Key::V},
                                 kit::Chord{ctrl, Key::A}, kit::Chord{ctrl, Key::Z}, kit::Chord{ctrlShift, Key::Z}})
    if (c == field) return false;
  return true;
}

}  // namespace kestrava::app
