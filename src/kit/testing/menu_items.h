/*
 * Builds clickable entries and nested menus as plain values, so a test can write a whole menu bar
 * as one nested expression.
 */
#pragma once
// Menu-bar items in one line each, for tests.
#include <functional>
#include <string>
#include <vector>

#include "kit/app_menu.h"

namespace kestrava::kit::testing {

inline AppMenuItem Item(std::string label, std::string accelerator, std::function<void()> fn = {},
                        AppMenuItem::Role role = AppMenuItem::Role::None) {
  AppMenuItem it;
  it.label = std::move(label);
  it.accelerator = std::move(accelerator);
  it.onClick = std::move(fn);
  it.role = role;
  return it;
}

// Leaves the accelerator, role and onClick at the defaults of AppMenuItem.
inline AppMenuItem Menu(std::string label, std::vector<AppMenuItem> items) {
  AppMenuItem it;
  it.label = std::move(label);
  it.submenu = std::move(items);
  return it;
}

}  // namespace kestrava::kit::testing
