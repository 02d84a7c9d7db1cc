// Indentation detection and the formatting options a document is formatted with.
#include "app/shell/indent_detect.h"

#include <map>

#include "app/app.h"

namespace kestrava::app {

indentInfo detectIndent(std::string_view text) {
  int64_t tabLines = 0, spaceLines = 0;
  std::map<int64_t, int64_t> widths;  // leading spaces -> lines
  // The bound includes text.size(), so a last line without a line break is handled like the
  // others; start then passes the end and the loop stops.
  for (size_t start = 0; start <= text.size();) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = text.substr(start, nl - start);
    start = nl + 1;
    if (line.empty() || line == "\r") continue;
    if (line[0] == '\t') {
      tabLines++;
    } else if (line[0] == ' ') {
      const size_t k = line.find_first_not_of(' ');
      // Leaves out a trailing carriage return: for two spaces and "\r", k is 2 but content is
      // npos, so the blank line is not counted.
      const size_t content = line.find_last_not_of(" \r");
      if (k != std::string_view::npos && content != std::string_view::npos && k <= content) {
        spaceLines++;
        widths[int64_t(k)]++;
      }
    }
  }
  if (tabLines == 0 && spaceLines == 0) return {};
  if (tabLines >= spaceLines) return {.found = true, .spaces = false, .width = 0};
  int64_t best = 0, count = 0;
  for (const auto& [k, n] : widths)  // ascending, so a tie keeps the smaller
    if (n > count) best = k, count = n;
  // If 12 leading spaces are most frequent, the width becomes 0 and docFormatOptions falls back to
  // the configured size.
  return {.found = true, .spaces = true, .width = best >= 1 && best <= 8 ? best : 0};
}

lsp::FormattingOptions App::formatOptions() const {
  return {.TabSize = set.TabSize < 1 ? 4 : set.TabSize, .InsertSpaces = set.Spaces};
}

// Indentation found in the text wins over the settings, which apply when there is no document, no
// buffer or no indented line.
lsp::FormattingOptions App::docFormatOptions(const Doc* d) const {
  const lsp::FormattingOptions defaults = formatOptions();
  if (!d || !d->buf) return defaults;
  const indentInfo in = detectIndent(d->buf->String());
  if (!in.found) return defaults;
  if (in.spaces) return {.TabSize = in.width > 0 ? in.width : defaults.TabSize, .InsertSpaces = true};
  return {.TabSize = set.TabSize, .InsertSpaces = false};
}

}  // namespace kestrava::app
