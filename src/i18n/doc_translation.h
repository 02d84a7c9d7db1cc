#pragma once
// Chinese texts of standard-library documentation, from the table built into the program
// (data/docs.zh-CN.json). The table is read on the first look-up and never changes; any
// thread.
#include <string_view>

namespace kestrava::i18n {

// The table's translation of text (found by its key form, normDocKey), or "" when lang is not
// "zh-CN", text is empty, the table is empty or unreadable, or the text is not in it. The
// answer lives as long as the program.
std::string_view DocTranslation(std::string_view lang, std::string_view text);

}  // namespace kestrava::i18n
