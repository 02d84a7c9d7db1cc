#pragma once
// The built-in documentation table's bytes and their decoding (doc_translation.cpp keeps the
// decoded table; tests check the shipped one).
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/error.h"

namespace kestrava::i18n {

// English documentation text in key form to its Chinese translation.
using docTable = std::unordered_map<std::string, std::string>;

// The embedded data/docs.zh-CN.json.
std::string_view builtinDocsJSON();

// One JSON object of string members; nothing at all (empty or white space) is an empty
// table. A later member with the same name replaces an earlier one.
Result<docTable> parseDocTable(std::string_view json);

}  // namespace kestrava::i18n
