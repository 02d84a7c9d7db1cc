/*
 * Flattens a menu bar into two chord tables, one for items without a role and one for role items.
 * Building walks the items depth first, parses each accelerator text, and stores either an entry
 * or an error. Lookups then scan one table and leave it unchanged.
 */
#include "kit/app_menu.h"

#include "kit/accelerator.h"

namespace kestrava::kit {
namespace {

using Role = AppMenuItem::Role;

void add(const AppMenuItem& it, std::string_view text, std::vector<MenuAccelerators::Entry>& plain,
         std::vector<MenuAccelerators::Entry>& roles, std::vector<Error>& errors) {
  Result<Chord> c = ParseAccelerator(text);
  if (!c) {
    errors.push_back(Error("accelerator of \"" + it.label + "\": " + c.error().Text()));
    return;
  }
  auto& to = it.role == Role::None ? plain : roles;
  // Duplicates are looked for in one table only, so a plain item and a role item may share a
  // chord.
  for (const auto& e : to)
    if (e.chord == *c) return;
  to.push_back({*c, it.role, it.onClick});
}

void collect(const std::vector<AppMenuItem>& items, std::vector<MenuAccelerators::Entry>& plain,
             std::vector<MenuAccelerators::Entry>& roles, std::vector<Error>& errors) {
  for (const AppMenuItem& it : items) {
    if (it.kind == AppMenuItem::Kind::Separator) continue;
    // The item's own text replaces the role's default: a Quit item with "Ctrl+W" is not found
    // under CmdOrCtrl+Q.
    const std::string_view text =
        it.accelerator.empty() ? RoleAccelerator(it.role) : std::string_view(it.accelerator);
    if (!text.empty()) add(it, text, plain, roles, errors);
    collect(it.submenu, plain, roles, errors);
  }
}

const MenuAccelerators::Entry* find(const std::vector<MenuAccelerators::Entry>& es, Chord c) {
  for (const auto& e : es)
    if (e.chord == c) return &e;
  return nullptr;
}

}  // namespace

std::string_view RoleAccelerator(Role role) {
  switch (role) {
    case Role::None: return {};
    case Role::Quit: return "CmdOrCtrl+Q";
    case Role::ToggleFullScreen: return "F11";
  }
  return {};
}

MenuAccelerators::MenuAccelerators(const std::vector<AppMenuItem>& bar) {
  collect(bar, plain_, roles_, errors_);
}

const MenuAccelerators::Entry* MenuAccelerators::plain(Chord c) const { return find(plain_, c); }
const MenuAccelerators::Entry* MenuAccelerators::role(Chord c) const { return find(roles_, c); }

}  // namespace kestrava::kit
