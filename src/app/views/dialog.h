#pragma once
// The frame every in-window dialog of the workbench is drawn in (a title row, the body and
// a footer of buttons in a modal overlay), and the labelled row dialog bodies lay out
// their fields with. A dialog calls App::showDialog on every view pass while it is open.
// UI thread, during the main window's view passes.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fn_ref.h"
#include "kit/frame.h"

namespace kestrava::app {

// One footer button.
struct dialogButton {
  std::string label;
  bool primary = false;   // the accent button instead of a plain one
  bool disabled = false;  // reports no clicks
  std::function<void()> click;
};

// What one dialog shows.
struct dialogSpec {
  std::string title;
  std::string subtitle;  // "" for no line under the title
  float width = 0;
  float height = 0;  // 0 or less: the height of the content
  std::function<void()> body;
  std::function<void()> footer;  // elements at the footer's left end; may be empty
  std::vector<dialogButton> buttons;
  // The close button, Escape and a backdrop click ask for it; without one they do
  // nothing and the title row has no close button.
  std::function<void()> onClose;
};

// A body row: the label in a 96 px slot (an empty slot for ""), then what build adds.
kit::Element dialogRow(kit::Frame& f, std::string_view label, FnRef<void()> build);

// A dialog's text field drawn as a box (padding, rounded border, the window's background),
// so an empty field shows where to type.
kit::Element dialogField(kit::Frame& f, kit::Element field);

}  // namespace kestrava::app
