#pragma once
// The text of settings.json.
#include <string>
#include <string_view>

#include "base/error.h"
#include "settings/settings.h"

namespace kestrava::settings {

// The file's text: members in field order with two-space indentation, floats in their
// shortest 32-bit form, language keys sorted, no line break at the end. The key is written as
// it is in the record; the file writer empties it first.
std::string encodeSettings(const settings& s);

// Reads a file's text over the defaults. Member names match ignoring ASCII case and the last
// spelling wins; unknown members are ignored; a null keeps a field (and makes `languages`
// absent). Any syntax error, wrong type or number out of range fails the whole text.
// After a successful read a non-positive UIFontSize is 13 and the language map is normalised.
Result<settings> decodeSettings(std::string_view text);

}  // namespace kestrava::settings
