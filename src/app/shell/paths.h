#pragma once
// Path identity of documents, and whether a path lies in a folder. Any thread.
#include <string>
#include <string_view>

namespace kestrava::app {

// The identity of a path: made absolute, its longest existing prefix resolved through
// links, the missing tail appended, cleaned. Letter case counts; "/" is the only separator.
// Two paths name the same file when their keys are equal.
std::string samePathKey(std::string_view path);

// Whether path is root or lies inside it, compared as written once both are cleaned (no
// file-system look-up): "/w/proj/a.go" is within "/w/proj", "/w/proj2" is not, and every
// absolute path is within "/".
bool within(std::string_view root, std::string_view path);

}  // namespace kestrava::app
