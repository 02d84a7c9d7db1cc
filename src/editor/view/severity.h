#pragma once
// How serious a diagnostic is. Other values may arrive from a host; they paint as errors.
#include <cstdint>

namespace kestrava::editor {

enum Severity : uint8_t {
  SeverityError = 0,
  SeverityWarning = 1,
  SeverityInfo = 2,
  SeverityHint = 3,
};

}  // namespace kestrava::editor
