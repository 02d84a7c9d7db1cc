#pragma once
// The editor's input-method client. Input methods read the text around the caret, show their
// composition in place as marked text and commit the chosen text through it. Ranges at this
// boundary count UTF-16 units of the whole document; inside, the editor works in bytes. A
// range whose start is negative stands for none; a reversed range is ordered and ends past
// the text are clamped. UI thread only, while the element has the focus.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/geometry.h"
#include "kit/text_input.h"

namespace kestrava::editor {

class Editor;

class textInputClient final : public kit::TextInputClient {
 public:
  explicit textInputClient(Editor& e) : e_(e) {}

  std::string TextForRange(kit::Utf16Range r) override;
  kit::Utf16Range Selection() override;
  bool SelectionReversed() override;
  kit::Utf16Range MarkedRange() override;
  void ReplaceText(kit::Utf16Range r, const std::string& text) override;
  void SetMarkedText(const std::string& text, kit::Utf16Range sel, kit::Utf16Range replace) override;
  void UnmarkText() override;
  kit::Rect BoundsForRange(kit::Utf16Range r) override;
  int IndexForPoint(kit::Point p) override;

 private:
  Editor& e_;
};

// What TextForRange answers in full: the text and the range actually used.
struct unitText {
  std::string text;
  kit::Utf16Range used;
};
unitText textForRange(Editor& e, kit::Utf16Range r);

// What BoundsForRange answers in full; not found when the range is out of view.
struct unitBounds {
  kit::Utf16Range range;
  bool found = false;
  kit::Rect rect;  // element pixels
};
unitBounds boundsForRange(Editor& e, kit::Utf16Range r);

// A byte range that a writing operation replaces.
struct byteSpan {
  int64_t start = 0, end = 0;
};

// Replaces the ranges (sorted, apart) by text as one undo step of `kind` (an editKind). With
// one range among several selections only the primary moves there; otherwise range j gives
// old selection j's id. s0 and s1 place each new selection inside its copy of the text (bytes;
// s0 < 0: a caret after it).
bool replaceRanges(Editor& e, std::vector<byteSpan> ranges, std::string_view text, uint8_t kind, int64_t s0,
                   int64_t s1);

}  // namespace kestrava::editor
