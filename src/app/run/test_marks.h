#pragma once
// The test-function table of a document (line from 0 to name) kept current as the text
// changes: only the lines the edits touched are scanned again, so that the gutter's test
// marks cost a keystroke the edit's size, not the document's. Pure; any thread.
#include <map>
#include <string>

#include "editor/document/buffer.h"

namespace kestrava::app {

using testFuncTable = std::map<int, std::string>;

// Every test function of the text, as task::scanTestFuncs finds them.
testFuncTable scanTestTable(const rope::Text& text);

// The table of the text `log` leads to, from the table of the text at the log's start:
// entries on unchanged lines move with the edits, the touched lines are scanned again. The
// result equals scanTestTable of log.text.
testFuncTable updateTestTable(testFuncTable before, const editor::Buffer::changesToResult& log);

}  // namespace kestrava::app
