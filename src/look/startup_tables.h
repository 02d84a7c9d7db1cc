#pragma once
// The look's process-wide tables, made once before the program's start-up sequence runs.
// Thread contract: the main thread, before any other thread exists.

namespace kestrava::look {

// Makes, in order: the file-type glyph pictures, the file-name table, the logos, the
// extension table with its badges and both editor themes; then parses the UI icons.
// Pictures that fail are logged (to standard error until the log file is opened) and
// left empty. Later calls find everything made.
void MakeStartupTables();

}  // namespace kestrava::look
