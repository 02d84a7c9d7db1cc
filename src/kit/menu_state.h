#pragma once
// The open context menu of a window (menu.cpp). Not for use outside src/kit.
#include <optional>
#include <vector>

#include "kit/detail_core.h"
#include "kit/menu.h"

namespace kestrava::kit::detail {

struct MenuState {
  std::vector<MenuItem> items;
  Point at;                       // where it opened, window coordinates
  uint64_t openedIn = 0;          // the frame whose press opened it
  std::vector<int> path;          // per open level the highlighted row (-1: none); a level per entry
  std::vector<KeyDown> keys;      // this frame's keys, all the menu's while it is open
  std::optional<Point> pointer;   // where hovering last moved the highlight
  std::vector<ElementId> panels;  // the levels' pop-ups as last built
};

// A secondary press on an element with a context-menu builder (its node in the tree
// being built) at window point at: declares the items and opens the menu.
void OpenMenu(WindowCore& c, uint32_t node, Point at);
// Before the view function of the first pass: the keyboard events become the menu's.
void TakeMenuKeys(WindowCore& c);
// After the view function of every pass: the menu's keys, choice and pop-ups.
void BuildMenu(WindowCore& c, Frame& f);

}  // namespace kestrava::kit::detail
