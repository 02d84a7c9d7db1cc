#pragma once
// The platform's plain-text clipboard. UI thread only.
#include <string>
#include <string_view>

namespace kestrava::kit::qt {

std::string ReadClipboard();
void WriteClipboard(std::string_view text);

// Makes the platform clipboard the process clipboard of the kit's services; once is enough,
// again changes nothing. Needs the Qt application.
void InstallClipboard();

}  // namespace kestrava::kit::qt
