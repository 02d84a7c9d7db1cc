#include "diff/lines.h"

#include "diff/differ.h"
#include "diff/intern.h"

namespace kestrava::diff {

std::vector<Hunk> Lines(std::span<const std::string_view> oldLines,
                        std::span<const std::string_view> newLines) {
  bigVector<int32_t> a, b;
  int32_t ids = internLines(oldLines, newLines, a, b);
  differ d(a, b, ids);
  d.run();
  if (!d.changed()) return {};
  d.slide(oldLines, newLines);
  return d.hunks();
}

std::vector<Hunk> Lines(std::span<const std::string> oldLines, std::span<const std::string> newLines) {
  std::vector<std::string_view> a(oldLines.begin(), oldLines.end()), b(newLines.begin(), newLines.end());
  return Lines(std::span<const std::string_view>(a), std::span<const std::string_view>(b));
}

std::vector<Hunk> Ints(std::span<const int32_t> oldIds, std::span<const int32_t> newIds) {
  // The search indexes its occurrence records by id, so the caller's values are
  // renumbered densely first; equality, and with it the result, is unchanged.
  bigVector<int32_t> a, b;
  int32_t ids = denseIds(oldIds, newIds, a, b);
  differ d(a, b, ids);
  d.run();
  return d.hunks();
}

}  // namespace kestrava::diff
