#pragma once
// Path identity of documents. Any thread.
#include <string>
#include <string_view>

namespace kestrava::app {

// The identity of a path: made absolute, its longest existing prefix resolved through
// links, the missing tail appended, cleaned. Letter case counts; "/" is the only separator.
// Two paths name the same file when their keys are equal.
std::string samePathKey(std::string_view path);

}  // namespace kestrava::app
