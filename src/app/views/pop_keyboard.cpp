// The pop-up menu and the keyboard: while it is open no element gets a key (the editor it
// covers would take them), Escape closes it, and closing it gives the keyboard back to
// where it was before the press that opened it (which may have given it to a tree row or
// a tab).
#include <utility>

#include "app/app.h"
#include "kit/key_hold.h"

namespace kestrava::app {

bool App::popKeys(kit::Frame& f) {
  if (!popFocus) popFocus = kit::FocusBeforePress(f);
  for (const kit::KeyDown& k : kit::TakeKeys(f)) {
    if (k.key != kit::Key::Escape || k.mods != 0) continue;
    dismissPop(f);
    refresh();
    return true;
  }
  return false;
}

void App::dismissPop(kit::Frame& f) {
  closePop();
  if (popFocus) kit::RestoreFocus(f, *std::exchange(popFocus, std::nullopt));
}

}  // namespace kestrava::app
