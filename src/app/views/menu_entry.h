#pragma once
// The rows of the workbench's in-window pop-up menu, and the conversion of the application
// menu's items into them. Pure data and functions; the pop-up itself is App::popMenu.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/app_menu.h"
#include "kit/element.h"

namespace kestrava::app {

struct menuEntry {
  std::string label;
  std::string shortcut;  // shown at the row's right end; "" for none
  bool disabled = false;
  bool divider = false;  // a separator line; the other fields are ignored
  std::function<void()> action;
  std::string mark;  // a short sign before the label ("✓", "●"); "" for none
};

// A menu-bar button of the title bar, valid in the view pass that built it.
struct menuHit {
  const kit::AppMenuItem* item;
  kit::Element btn;
};

// The accelerator text as the row shows it: "CmdOrCtrl+" and "CommandOrControl+" read
// "Ctrl+", "Cmd+" and "Command+" read "Super+"; anything else unchanged.
std::string shortcutText(std::string_view accelerator);

// One entry per item, in order: separators become dividers, every other item an entry
// with its label, shortcut and callback (submenus are not descended into). An item with
// a role and no callback runs runRole with its role, and shows the role's own chord when
// it names none; one without a label is left out, so no blank row shows.
std::vector<menuEntry> entriesFromMenu(const std::vector<kit::AppMenuItem>& items,
                                       std::function<void(kit::AppMenuItem::Role)> runRole = {});

}  // namespace kestrava::app
