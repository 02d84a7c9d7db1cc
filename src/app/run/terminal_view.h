#pragma once
// The element that shows a terminal and drives it: the visible cells painted in a monospace
// face (a wide character over two columns), the cursor, keys and input-method text sent to
// the shell, and the emulator and the pty resized whenever the element's size in cells
// changes. UI thread.
#include <memory>

#include "kit/frame.h"
#include "kit/text_style.h"
#include "term/terminal.h"

namespace kestrava::app {

struct termLook {
  kit::TextStyle font;  // the editor's monospace face
  kit::Color fg, bg;    // the terminal's default colours
  kit::Color cursor;
};

// Takes the keyboard focus the first time it is built (per key of the caller's choosing).
kit::Element terminalElement(kit::Frame& f, const std::shared_ptr<term::Terminal>& t, const termLook& look);

}  // namespace kestrava::app
