#pragma once
// The input-method client of an element (the code editor). Ranges are UTF-16 code units
// of the element's whole text; rectangles are in element pixels. The window calls it only
// while the element has the focus and the window is active.
#include <string>

#include "kit/geometry.h"

namespace kestrava::kit {

struct Utf16Range {
  int start = 0, end = 0;
  friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

class TextInputClient {
 public:
  virtual ~TextInputClient() = default;
  virtual std::string TextForRange(Utf16Range r) = 0;
  virtual Utf16Range Selection() = 0;
  // Whether the selection's head (the caret) lies before its anchor.
  virtual bool SelectionReversed() { return false; }
  virtual Utf16Range MarkedRange() = 0;  // start == end == -1 when nothing is marked
  virtual void ReplaceText(Utf16Range r, const std::string& text) = 0;
  virtual void SetMarkedText(const std::string& text, Utf16Range selectedWithinMarked,
                             Utf16Range replace) = 0;
  virtual void UnmarkText() = 0;
  virtual Rect BoundsForRange(Utf16Range r) = 0;
  virtual int IndexForPoint(Point p) = 0;
};

}  // namespace kestrava::kit
