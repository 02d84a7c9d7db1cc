#pragma once
// Texts of the viewer for files that are not edited as text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/kinds.h"

namespace kestrava::files {

// Lines of 16 bytes of the first min(limit, size) bytes: an 8-digit offset, the bytes
// in hex (an extra blank after the eighth) and the bytes as characters ("." for any
// byte outside 20 to 7E hex).
std::vector<std::string> hexDump(std::string_view bytes, size_t limit);

// The label of a document's format in the UI language: the text of its format key
// when it has one, else the text of its kind's name.
std::string formatLabel(std::string_view fmtKey, fileKind kind);

// A byte count as "%d B", "%.1f KB" or "%.1f MB".
std::string humanSize(int64_t bytes);

}  // namespace kestrava::files
