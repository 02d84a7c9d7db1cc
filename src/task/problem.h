#pragma once
// One row of the problems page: a language server's diagnostic or a workspace check's
// finding. A plain value.
#include <cstdint>
#include <string>

namespace kestrava::task {

struct Problem {
  std::string Path;    // absolute
  int64_t Line = 0;    // from 1
  int64_t Col = 0;     // from 1
  std::string Text;
  int Severity = 0;    // 0 error, 1 warning, 2 info, 3 hint
  std::string Source;  // "vet" for the workspace check, "" for language servers
  bool operator==(const Problem&) const = default;
};

}  // namespace kestrava::task
