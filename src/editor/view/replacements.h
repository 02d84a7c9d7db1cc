#pragma once
// Replacement ranges: ranges of the text that the editor's owner shows as something else,
// a short text or an element it builds, without changing the text. Carets step over a range
// as one unit, a deletion that reaches into one takes it whole, and a range over several
// lines hides the lines it covers. The list lives in the text view; these functions are the
// only code that changes it. UI thread only.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "editor/document/change.h"
#include "editor/view/spans.h"
#include "kit/color.h"
#include "kit/events.h"
#include "kit/geometry.h"

namespace kestrava::kit {
class Frame;
class Element;
}  // namespace kestrava::kit

namespace kestrava::editor {

class view;
class Editor;

struct Replacement;
// Builds the element shown in place of a range. The element is the child already placed
// over the range; the callback styles it and gives it its drawing and input.
using replacementContent = std::function<void(kit::Frame&, kit::Element&, const Replacement&)>;

struct Replacement {
  int64_t Start = 0;
  int64_t End = 0;             // exclusive
  std::string Text;            // shown in place of the range when there is no Content
  kit::Color Color;            // of Text; alpha 0: the colour of the token at Start
  replacementContent Content;  // when set, the line shows one object character instead
  float Width = 0;             // of the element; not positive: one line height
  bool Interactive = false;    // the element takes pointer input (the wheel still scrolls)
  std::string Label;           // the element's accessible name

  // U+FFFC for an element, else Text.
  std::string_view shown() const {
    return Content ? std::string_view("\xEF\xBF\xBC") : std::string_view(Text);
  }
  bool showsSomething() const { return Content || !Text.empty(); }
};

// Where one child element of the last view pass was put: x from the text column's left
// edge, y from the top of the document.
struct placement {
  int64_t start = 0;
  kit::Rect rect;
};

// The scroll offsets a placement list was built at.
struct placeScroll {
  double y = 0, x = 0;
};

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

// Appends a placement for every replacement with Content whose line shows in [top, bottom].
void placeReplacements(Editor& e, std::vector<placement>& out, double top, double bottom);
// Called while the editor element's children are built: places a child element for every
// replacement with Content in the visible band, under the key "code replacements". An
// interactive child hands wheel turns to `wheel`, the editor's own wheel handling.
void buildReplacements(Editor& e, kit::Frame& f, std::function<bool(const kit::Wheel&)> wheel);
// Whether the child elements would now be placed otherwise than the last build placed them
// (scrolling, layout); the painter then asks for another frame.
bool replacementsMoved(Editor& e);

}  // namespace kestrava::editor
