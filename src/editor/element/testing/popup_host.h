#pragma once
// An editor on a marked text inside a stand-in for the editor element: a focusable box at
// the window's top left that counts the pointer presses reaching its raw handler, takes the
// focus back when the editor asks, and builds the anchors, the pop-ups and the bars as the
// element does. Run through the kit's harness with the fake shaper (line height 20).
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "editor/core/assist.h"
#include "editor/core/testing/marked_editor.h"
#include "editor/element/popups.h"
#include "kit/testing/harness.h"

namespace kestrava::editor::testing {

struct popupHost {
  popupHost(std::string_view marked, float width, options o = {}, float height = 300)
      : m(marked, "", std::move(o)), e(m.e), w(width), hgt(height), h([this](kit::Frame& f) { view(f); }) {
    e.locale = "en";
    e.laidW = width;
    e.r = {0, 0, width, height};
    e.viewH = height;
  }

  void view(kit::Frame& f) {
    e.services = f.services();
    kit::Element ed = f.key("editor").box([&] {
      std::optional<kit::Element> caret, hoverAnchor;
      if (completing(e)) caret = anchorAt(f, "code caret", e.complete.at);
      if (e.hover.shown) hoverAnchor = anchorAt(f, "code hover anchor", e.hover.start);
      buildBars(e, f);
      if (caret) buildCompletions(e, f, *caret);
      if (hoverAnchor) buildHover(e, f, *hoverAnchor);
    });
    ed.size(w, hgt).focusable().focusRing(false);
    ed.onInput([this](const kit::InputEvent& ev) {
      if (ev.as<kit::PointerDown>()) ++presses;
      return ev.isPointer();
    });
    if (e.refocus) {
      e.refocus = false;
      ed.requestFocus();
    }
  }

  kit::Element anchorAt(kit::Frame& f, std::string_view key, int64_t offset) {
    const caretBox b = e.caretRect(offset);
    return f.key(key)
        .box()
        .absolute({.left = float(b.x + e.textX - e.scrollX),
                   .top = float(b.y - e.scrollY),
                   .width = 1,
                   .height = float(b.h)})
        .passThrough();
  }

  // The first node of the last frame's accessibility tree with that role, or null.
  std::optional<kit::AccessibleNode> node(kit::Role role) const {
    for (const kit::AccessibleNode& n : h.window.accessibilityTree())
      if (n.role == role) return n;
    return std::nullopt;
  }
  int count(kit::Role role) const {
    int n = 0;
    for (const kit::AccessibleNode& a : h.window.accessibilityTree()) n += a.role == role;
    return n;
  }
  bool hasText(std::string_view name) const {
    for (const kit::AccessibleNode& n : h.window.accessibilityTree())
      if (n.name == name) return true;
    return false;
  }

  // A frame after a change made outside any frame, as a posted closure would run one.
  void frame() {
    h.window.services().redraw();
    h.frame();
  }

  std::string text() const { return e.view.text.String(); }
  int64_t caret() const { return e.sels[e.primary()].head; }

  markedEditor m;
  Editor& e;
  float w, hgt;
  int presses = 0;
  kit::testing::Harness h;
};

}  // namespace kestrava::editor::testing
