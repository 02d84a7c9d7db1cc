#pragma once
// A buffer and a text view over the fixed-advance test shaper, laid out as the editing
// core's tests expect: line height 20 (13 px at factor 1.5) and characters 8 wide.
#include <memory>
#include <string_view>

#include "editor/document/buffer.h"
#include "editor/view/view.h"
#include "kit/testing/fake_shaper.h"

namespace kestrava::editor::testing {

struct fakeView {
  kit::testing::FakeShaper shaper;
  std::shared_ptr<Buffer> buf;
  editor::view view;

  explicit fakeView(std::string_view text, int tabSize = 4) : buf(NewBuffer(text)) {
    view.sys = &shaper;
    view.setBuffer(buf);
    view.setStyle(tabSize, 1.5f, 1, {});
  }
  fakeView(const fakeView&) = delete;  // the view points at the shaper
  fakeView& operator=(const fakeView&) = delete;
};

}  // namespace kestrava::editor::testing
