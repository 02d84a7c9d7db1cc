#pragma once
// A problem marker over a range of the text, as a host hands it to the editor.
#include <cstdint>
#include <string>

#include "editor/view/severity.h"

namespace kestrava::editor {

struct Diagnostic {
  int64_t Start = 0;
  int64_t End = 0;
  editor::Severity Severity = SeverityError;
  std::string Message;
  std::string Source;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

}  // namespace kestrava::editor
