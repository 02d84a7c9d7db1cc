#pragma once
// The element that shows a terminal and drives it: the visible cells painted in a monospace
// face (a wide character over two columns), the cursor, keys and input-method text sent to
// the shell, and the emulator and the pty resized whenever the element's size in cells
// changes. The wheel, Shift+PageUp/PageDown and the scrollbar show the scroll-back (new
// output and keys return to the bottom); the pointer selects (a drag, a word by a double
// click, a line by a triple one), Ctrl+Shift+C copies, Ctrl+Shift+V and Shift+Insert paste;
// a program that asked for the mouse gets it unless Shift is held. UI thread.
#include <array>
#include <memory>

#include "kit/frame.h"
#include "kit/text_style.h"
#include "term/terminal.h"

namespace kestrava::app {

struct termLook {
  kit::TextStyle font;  // the editor's monospace face
  kit::Color fg, bg;    // the terminal's default colours
  kit::Color cursor;
  std::array<kit::Color, 16> palette;  // the colours 0 to 15 programs name
  kit::Color selection, scrollbar;
};

// Takes the keyboard focus the first time it is built (per key of the caller's choosing).
kit::Element terminalElement(kit::Frame& f, const std::shared_ptr<term::Terminal>& t, const termLook& look);

}  // namespace kestrava::app
