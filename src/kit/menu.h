#pragma once
// Context menus: an element's builder (Element::contextMenu) declares the items each
// time a secondary press opens its menu. The menu is an in-window pop-up at the pointer,
// submenus open beside their item, and it takes the keyboard while open: Up and Down
// move, Right and Enter open a submenu, Left and Escape close one, Enter chooses. An
// item's action runs in the view pass that reports the choice; a choice, Escape on the
// top level or a press outside the menu closes it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fn_ref.h"

namespace kestrava::kit {

struct MenuItem {
  enum class Kind : unsigned char { Item, Separator, Submenu };
  Kind kind = Kind::Item;
  std::string label, shortcut;  // the shortcut text is only shown
  bool enabled = true, checked = false;
  std::function<void()> action;
  std::vector<MenuItem> items;  // a submenu's
};

class MenuBuilder {
 public:
  MenuBuilder& item(std::string_view label, std::string_view shortcut, bool enabled, bool checked,
                    std::function<void()> action);
  MenuBuilder& item(std::string_view label, std::function<void()> action) {
    return item(label, {}, true, false, std::move(action));
  }
  MenuBuilder& separator();
  MenuBuilder& submenu(std::string_view label, FnRef<void(MenuBuilder&)> fn, bool enabled = true);

  const std::vector<MenuItem>& items() const { return items_; }
  std::vector<MenuItem> take() { return std::move(items_); }

 private:
  std::vector<MenuItem> items_;
};

}  // namespace kestrava::kit
