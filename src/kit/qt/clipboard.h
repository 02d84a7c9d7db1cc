#pragma once
// The platform's plain-text clipboard. UI thread only.
#include <string>
#include <string_view>

namespace kestrava::kit::qt {

std::string ReadClipboard();
void WriteClipboard(std::string_view text);

}  // namespace kestrava::kit::qt
