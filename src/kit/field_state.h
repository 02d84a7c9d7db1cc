#pragma once
// What a text field keeps between frames: its editing model, its last layout for hit
// testing and painting, the caret blink and the input-method client. Not for use outside
// src/kit.
#include <memory>

#include "base/clock.h"
#include "kit/field_model.h"
#include "kit/geometry.h"
#include "kit/paragraph.h"
#include "kit/text_input.h"

namespace kestrava::kit::detail {

class ServicesCore;
struct FieldState;

// The field's input-method client: works on the model, whose edits the next frame
// replays onto the bound string.
class FieldClient final : public TextInputClient {
 public:
  explicit FieldClient(FieldState& s) : s_(s) {}
  std::string TextForRange(Utf16Range r) override;
  Utf16Range Selection() override;
  Utf16Range MarkedRange() override;
  void ReplaceText(Utf16Range r, const std::string& text) override;
  void SetMarkedText(const std::string& text, Utf16Range selectedWithinMarked, Utf16Range replace) override;
  void UnmarkText() override;
  Rect BoundsForRange(Utf16Range r) override;
  int IndexForPoint(Point p) override;

 private:
  std::pair<size_t, size_t> rangeOr(Utf16Range r);  // r, or the marks, or the selection
  FieldState& s_;
};

struct FieldState {
  FieldModel model;
  std::string base;  // the bound string as the model last saw it
  bool masked = false, placeholder = false, invalid = false;
  bool readOnly = false;  // selectable text: selection and copying only
  bool hadFocus = false;  // at the last build: the caret blink restarts on gaining it
  LayoutPtr layout;       // the shown text at its last layout
  Point origin;           // where that text starts, in element coordinates (scrolling applied)
  Point scroll;
  TimePoint blinkFrom{};
  int dragUnit = 0;  // a drag in progress selects: 1 characters, 2 words, 3 lines
  size_t dragFrom = 0, dragTo = 0;
  std::shared_ptr<ServicesCore> services;
  FieldClient client{*this};

  FieldState() = default;
  FieldState(const FieldState&) = delete;
  FieldState& operator=(const FieldState&) = delete;
  int shownPos(size_t byte) const;   // position in the layout of a byte offset
  size_t byteAt(Point local) const;  // the byte offset at an element point
};

}  // namespace kestrava::kit::detail
