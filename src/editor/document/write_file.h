#pragma once
// Writing a text with its line endings to a file descriptor. The leaves go to the
// system as they are, gathered by writev; only leaves whose breaks change are converted,
// into a small staging area, on the way. No flat copy of the text is made.
#include "editor/document/line_endings.h"
#include "rope/rope.h"

namespace kestrava::editor {

// Writes the text with every break in the form its code gives: bytes written and the
// first error. A write the system cuts short is continued; one that writes nothing is
// the short-write error.
rope::WriteResult writeFile(const rope::Text& text, const lineEnds& ends, int fd);
// The same with every break in the one form of code, without a code string built for it.
rope::WriteResult writeFile(const rope::Text& text, char code, int fd);

}  // namespace kestrava::editor
