#pragma once
// Line diff: the changed regions between two lists of lines (histogram search with a
// Myers fallback, then a sliding step that places ambiguous blocks where a reader
// expects them). Pure computation; any thread may call it; the result is deterministic.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::diff {

// Old lines [A0, A1) were replaced by new lines [B0, B1), 0-based and half-open.
// A0 == A1 is a pure insertion before old line A0; B0 == B1 a pure deletion.
// A result is sorted on both sides, and two hunks always have at least one
// unchanged line between them.
struct Hunk {
  int64_t A0 = 0;
  int64_t A1 = 0;
  int64_t B0 = 0;
  int64_t B1 = 0;

  bool operator==(const Hunk&) const = default;
};

// Lines are equal when their bytes are equal; nothing is trimmed. Empty when equal.
std::vector<Hunk> Lines(std::span<const std::string_view> oldLines,
                        std::span<const std::string_view> newLines);
std::vector<Hunk> Lines(std::span<const std::string> oldLines, std::span<const std::string> newLines);

// The same search on integer lists, without the sliding step.
std::vector<Hunk> Ints(std::span<const int32_t> oldIds, std::span<const int32_t> newIds);

struct Interned {
  std::vector<int32_t> Old;
  std::vector<int32_t> New;
};

// One id per string, equal strings equal ids, numbered 0, 1, 2 ... in order of first
// appearance, old list first.
Interned Intern(std::span<const std::string_view> oldLines, std::span<const std::string_view> newLines);
Interned Intern(std::span<const std::string> oldLines, std::span<const std::string> newLines);

}  // namespace kestrava::diff
