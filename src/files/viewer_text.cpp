/*
 * Turns facts about a file into display text: bytes into dump rows, a format or kind into a
 * translated label, a byte count into a size.
 */
#include "files/viewer_text.h"

#include <algorithm>

#include "base/format.h"
#include "i18n/catalog.h"

namespace kestrava::files {

std::vector<std::string> hexDump(std::string_view bytes, size_t limit) {
  static constexpr char digits[] = "0123456789abcdef";
  bytes = bytes.substr(0, std::min(limit, bytes.size()));
  std::vector<std::string> lines;
  for (size_t at = 0; at < bytes.size(); at += 16) {
    std::string_view row = bytes.substr(at, 16);
    std::string line = Sprintf("%08x  ", uint64_t(at));
    for (size_t i = 0; i < 16; i++) {
      if (i < row.size()) {
        auto b = static_cast<unsigned char>(row[i]);
        line += digits[b >> 4];
        line += digits[b & 15];
        line += ' ';
      } else {
        // A missing byte takes the width of a printed one, so the character column of a short last
        // row stays aligned.
        line += "   ";
      }
      if (i == 7) line += ' ';
    }
    line += ' ';
    for (char c : row) line += c >= 0x20 && c <= 0x7E ? c : '.';
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string formatLabel(std::string_view fmtKey, fileKind kind) {
  return std::string(i18n::T(fmtKey.empty() ? nameKey(kind) : fmtKey));
}

std::string humanSize(int64_t b) {
  // The unit is chosen before rounding: 1048575 is below this step and prints as "1024.0 KB".
  if (b >= 1048576) return Sprintf("%.1f MB", double(b) / 1048576.0);
  if (b < 1024) return Sprintf("%d B", b);
  return Sprintf("%.1f KB", double(b) / 1024.0);
}

}  // namespace kestrava::files
