#pragma once
// The key form of a Go documentation text, under which translations are kept: the same
// prose wrapped or indented differently has the same key. Any thread.
#include <string>
#include <string_view>

namespace kestrava::i18n {

// The text's runs of characters other than white space (Unicode White_Space) joined with
// one blank: no blank at either end, no line breaks. Invalid UTF-8 bytes are kept as they are.
std::string normDocKey(std::string_view text);

}  // namespace kestrava::i18n
