#pragma once
// The indentation a text is written with, which decides how a language server is asked to
// format it. Pure; any thread.
#include <cstdint>
#include <string_view>

namespace kestrava::app {

struct indentInfo {
  bool found = false;   // some line is indented
  bool spaces = false;  // false: tabs
  int64_t width = 0;    // spaces per level; 0 when none is usable
};

// Tabs when at least as many lines start with a tab as with spaces; otherwise the most
// frequent run of leading spaces (the smaller on a tie), usable from 1 to 8. Lines that
// hold nothing but white space do not count.
indentInfo detectIndent(std::string_view text);

}  // namespace kestrava::app
