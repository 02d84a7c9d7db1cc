#pragma once
// The lines of the output panel: their colour class and the source location a line may
// start with. Pure functions; any thread.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava::task {

// The colour class of an output line.
enum OutKind : int {
  OutPlain = 0,
  OutCommand = 1,  // the echo of a started command
  OutHeader = 2,   // a go tool package header
  OutError = 3,
  OutWarning = 4,
  OutSuccess = 5,
};

// A clickable place in a file.
struct SourceLoc {
  std::string Path;  // as written: absolute or relative to the workspace root
  int Line = 0;      // from 1
  int Col = 0;       // from 1, in bytes; 0 when the line names none
  bool operator==(const SourceLoc&) const = default;
};

struct OutLine {
  std::string Text;  // as received, untrimmed
  OutKind Kind = OutPlain;
  std::optional<SourceLoc> Loc;
  std::chrono::system_clock::time_point At{};  // set only on a command echo
  bool Program = false;  // a program's own output, whose columns must stay aligned
};

// Classifies a line; the text is kept unchanged and At stays zero.
OutLine parseOutLine(std::string_view text);

// The location at the start of a text ("path:line" or "path:line:col"), if any.
std::optional<SourceLoc> splitLoc(std::string_view text);

// "250ms", "12.3s", "3m05s".
std::string fmtDur(std::chrono::nanoseconds d);

}  // namespace kestrava::task
