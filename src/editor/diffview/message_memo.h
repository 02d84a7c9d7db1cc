#pragma once
// The editor messages of the diff view, formatted once per text: the separators, the
// divider and the hunk actions ask for the same few texts in every view pass, and ICU
// takes microseconds for each. Each thread keeps its own texts.
#include <string>
#include <string_view>

#include "base/message.h"

namespace kestrava::editor {

// The editor message `key` for the locale with those arguments, as editorMessages().Format
// gives it.
std::string diffMessage(std::string_view locale, std::string_view key, const MessageArgs& args = {});

}  // namespace kestrava::editor
