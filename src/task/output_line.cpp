/*
 * Sorts output lines into colour classes, finds the source location a line starts with, and
 * formats durations. parseOutLine strips leading blanks just for splitLoc; the prefix tests see
 * the line as it came.
 */
#include "task/output_line.h"

#include <charconv>

#include "base/format.h"

namespace kestrava::task {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The run of digits at `pos` as a number; false when it does not fit.
bool readNumber(std::string_view s, size_t& pos, int& value) {
  size_t end = pos;
  while (end < s.size() && isDigit(s[end])) ++end;
  auto [p, ec] = std::from_chars(s.data() + pos, s.data() + end, value);
  pos = end;
  return ec == std::errc() && p == s.data() + end;
}

}  // namespace

std::optional<SourceLoc> splitLoc(std::string_view text) {
  size_t colon = 0;
  for (;; ++colon) {
    colon = text.find(':', colon);
    if (colon == std::string_view::npos) return std::nullopt;
    // A drive's colon is passed over, as no digit follows it. The first colon that qualifies is
    // final: a later one is not tried if the checks below fail.
    if (colon + 1 < text.size() && isDigit(text[colon + 1])) break;
  }
  SourceLoc loc;
  size_t pos = colon + 1;
  if (!readNumber(text, pos, loc.Line) || loc.Line < 1) return std::nullopt;
  if (pos + 1 < text.size() && text[pos] == ':' && isDigit(text[pos + 1])) {
    ++pos;
    if (!readNumber(text, pos, loc.Col)) return std::nullopt;
  }
  std::string_view path = text.substr(0, colon);
  // Without a dot or slash, "Makefile:3" is no path. The blank rule turns down "2024/01/02
  // 10:11:12", whose path would be "2024/01/02 10".
  if (path.empty() || path.find_first_of(" \t") != std::string_view::npos ||
      path.find_first_of("./\\") == std::string_view::npos)
    return std::nullopt;
  // The number must end the text or be followed by a blank or colon, so "main.go:7x" is refused.
  if (pos < text.size() && text[pos] != ' ' && text[pos] != '\t' && text[pos] != ':') return std::nullopt;
  loc.Path = std::string(path);
  return loc;
}

OutLine parseOutLine(std::string_view text) {
  OutLine l;
  l.Text = std::string(text);
  size_t lead = text.find_first_not_of(" \t");
  // A location outranks the prefixes below.
  if (lead != std::string_view::npos) l.Loc = splitLoc(text.substr(lead));
  if (l.Loc)
    l.Kind = OutError;
  else if (text.starts_with("# "))
    l.Kind = OutHeader;
  else if (text.starts_with("ok  ") || text.starts_with("ok\t"))
    l.Kind = OutSuccess;
  else if (text.starts_with("FAIL") || text.starts_with("panic:"))
    l.Kind = OutError;
  else if (text.starts_with("---") || text.starts_with("==="))
    l.Kind = OutWarning;
  return l;
}

std::string fmtDur(std::chrono::nanoseconds d) {
  using namespace std::chrono;
  // Cuts off rather than rounds: 999999us gives "999ms", never "1000ms".
  if (d < 1s) return Sprintf("%dms", static_cast<int64_t>(duration_cast<milliseconds>(d).count()));
  if (d < 60s) return Sprintf("%.1fs", duration<double>(d).count());
  auto secs = duration_cast<seconds>(d).count();
  // Minutes do not roll over into hours: 3h 2s is 10802 seconds, so "180m02s".
  return Sprintf("%dm%02ds", static_cast<int64_t>(secs / 60), static_cast<int64_t>(secs % 60));
}

}  // namespace kestrava::task
