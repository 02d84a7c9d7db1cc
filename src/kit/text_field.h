#pragma once
// Options of a text field (Frame::textField). A field is bound to a std::string that it
// edits in place; the element's changed() and submitted() report its edits and Enter.
#include <string_view>

namespace kestrava::kit {

struct TextFieldOptions {
  std::string_view placeholder;  // shown in the muted colour while the text is empty
  bool masked = false;           // shown as dots and never copied (passwords)
  // Wraps at the field's width, Enter breaks lines (Ctrl+Enter submits), and the field
  // grows with its lines up to its maxHeight, then scrolls.
  bool multiLine = false;
  bool invalid = false;    // marked with the theme's danger colour
  bool focus = false;      // take the focus in this frame
  bool selectAll = false;  // select the whole text in this frame
};

}  // namespace kestrava::kit
