#pragma once
// The application's menu bar as a model: the items that the shell installs on a window
// for their accelerators and roles (the workbench draws the menu the user sees itself),
// and the table that finds the item a chord belongs to.
//
// Two levels, as the shell dispatches them: a chord matching an item without a role is
// taken before any element of the window sees the key; a role item is tried only for a
// key no element consumed. Built and used on the UI thread.
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "kit/keys.h"

namespace kestrava::kit {

struct AppMenuItem {
  enum class Kind : unsigned char { Normal, Separator };
  // What the shell itself does for the item; a role item has no callback of its own.
  enum class Role : unsigned char { None, Quit, ToggleFullScreen };

  std::string label;
  Kind kind = Kind::Normal;
  Role role = Role::None;
  std::string accelerator;  // an accelerator text (accelerator.h), "" for none
  std::vector<AppMenuItem> submenu;
  std::function<void()> onClick;  // runs on the UI thread
};

// The accelerator a role has when its item names none: "F11" for full screen,
// "CmdOrCtrl+Q" for quit.
std::string_view RoleAccelerator(AppMenuItem::Role role);

// The chords of a menu bar, looked up per key. Keeps copies of the callbacks, so the
// items may go after it was built.
class MenuAccelerators {
 public:
  struct Entry {
    Chord chord;
    AppMenuItem::Role role = AppMenuItem::Role::None;
    std::function<void()> onClick;
  };

  MenuAccelerators() = default;
  // Every item of the bar and its submenus with an accelerator (or a role's own). A text
  // that does not parse leaves its item without a chord and is named in errors(); the
  // first item of a chord wins over later ones.
  explicit MenuAccelerators(const std::vector<AppMenuItem>& bar);

  // The role-less item of a chord, or nullptr.
  const Entry* plain(Chord c) const;
  // The role item of a chord, or nullptr.
  const Entry* role(Chord c) const;

  bool empty() const { return plain_.empty() && roles_.empty(); }
  // "accelerator of <label>: <error>" for each text that did not parse.
  const std::vector<Error>& errors() const { return errors_; }

 private:
  std::vector<Entry> plain_, roles_;
  std::vector<Error> errors_;
};

}  // namespace kestrava::kit
