#pragma once
// Replacement ranges: ranges of the text that the editor's owner shows as something else,
// a short text or an element it builds, without changing the text. Carets step over a range
// as one unit, a deletion that reaches into one takes it whole, and a range over several
// lines hides the lines it covers. The list lives in the text view; these functions are the
// only code that changes it. UI thread only.
#include <cstdint>
#include <span>
#include <vector>

#include "editor/document/change.h"
#include "editor/view/replacement.h"
#include "editor/view/spans.h"

namespace kestrava::editor {

class view;

// An offset stepped over invisible ranges, and whether it moved.
struct passed {
  int64_t offset = 0;
  bool moved = false;
};

// Takes a new list: sorted by Start, clamped to the text; empty ranges and ranges that
// overlap an earlier one are dropped. The lines that show replacements are laid out again.
void setReplacements(view& v, std::vector<Replacement> list);
// Maps the list through the change list of one buffer step: text typed at either edge goes
// outside the range, a range whose text is gone is dropped.
void moveRepls(view& v, const changeList& changes);
// The replacements that reach into [from, to].
std::span<const Replacement> replsIn(const view& v, int64_t from, int64_t to);
// The lines that multi-line replacements hide, inclusive spans, sorted and merged; cached
// until the list changes.
const std::vector<lineSpan>& replacedLines(const view& v);
// The replacement strictly around the offset, or none.
const Replacement* replacementAround(const view& v, int64_t offset);
// The replacement that starts at the offset, or none.
const Replacement* replacementAt(const view& v, int64_t offset);
// Whether the caret passes through the range as if it were not there: it shows nothing
// and stays on one line.
bool hides(const view& v, const Replacement& r);
// The offset stepped over invisible ranges that touch it, forwards or backwards.
passed passHidden(const view& v, int64_t offset, bool forward);
// Where `to` lands when it falls strictly inside a range: the range's end moving forwards,
// its start otherwise.
int64_t overReplacements(const view& v, int64_t from, int64_t to);

}  // namespace kestrava::editor
