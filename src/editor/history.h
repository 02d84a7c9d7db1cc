#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "editor/buffer.h"

namespace kestrava::editor {

// Undo steps of one kind and owner merge when less than this passes between edits.
inline constexpr Duration mergeWindow = std::chrono::milliseconds(300);
// The most steps the undo history keeps.
inline constexpr size_t maxUndo = 10000;

// One replacement: [start, end) of a text is replaced by n bytes. A span list
// is sorted, does not overlap, and is in the coordinates of the text before it.
struct span {
  int64_t start = 0;
  int64_t end = 0;
  int64_t n = 0;

  bool operator==(const span&) const = default;
};

using spanList = std::vector<span>;

// The spans of an applied change list.
spanList spansOf(const changeList& changes);

// The inverse edit list of changes made to oldText, and for each edit the
// code string that restores the removed breaks (with the restore code, if any).
struct inverted {
  std::vector<Edit> edits;
  std::vector<std::string> codes;
};
inverted inverse(const changeList& changes, const rope::Text& oldText, const lineEnds& oldEnds,
                 const std::string& restore);

// An edit list moved over spans, and the spans moved over the edits; none
// when an edit overlaps a span.
struct rebased {
  std::vector<Edit> edits;
  spanList spans;
};
std::optional<rebased> rebaseEdits(const std::vector<Edit>& edits, const spanList& spans);

// The forward spans of a group of inverse edits: they take the text after
// the group back to the text before it.
spanList madeSpans(const std::vector<Edit>& edits);

// Spans taking X to Z from spans taking X to Y (first) and Y to Z (second).
spanList composeSpans(const spanList& first, const spanList& second);

// Saved selections moved over spans.
savedSels moveSaved(const savedSels& saved, const spanList& spans);

// Moves a history over spans applied to the text its newest step applies to;
// steps that conflict are dropped. True when the newest step survived.
bool rebase(history& steps, const spanList& spans, bool asRedo);

}  // namespace kestrava::editor
