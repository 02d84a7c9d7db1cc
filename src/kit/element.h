#pragma once
// A handle to an element built in the current view pass. Valid only during that pass.
// Property setters return the handle, so they chain:
//   f.row([&] { ... }).gap(4).padding(2, 8).background(t.surface);
// Queries report what happened to the element since the last frame; an event is
// reported once per frame, and reporting one makes the frame run another view pass.
#include <any>
#include <cstdint>
#include <functional>
#include <string_view>
#include <typeinfo>

#include "base/clock.h"
#include "kit/accessibility.h"
#include "kit/color.h"
#include "kit/events.h"
#include "kit/geometry.h"
#include "kit/painter.h"
#include "kit/style.h"
#include "kit/text_style.h"

namespace kestrava::kit {

class Frame;
class TextInputClient;
class MenuBuilder;  // context menus (built by a later layer)
namespace detail {
struct Node;
}

using ElementId = uint64_t;

enum class Easing : unsigned char { Default, EaseOut, Linear };  // Default eases in and out

// Answers whether the event was consumed. Pointer positions are in element coordinates.
// The frame's raw events are handed over in its first view pass, when the handler is set:
// an element sees its events in order; an ancestor gets the key, text and edit-action
// events its descendants declined once its own handler is set (after its children).
using InputHandler = std::function<bool(const InputEvent&)>;
// Paints the element's own content under its children; rect is {0, 0, width, height}.
// Kept with the tree until the next frame and re-run by paint-only frames, so it must
// capture by value or objects that outlive the frame.
using DrawFn = std::function<void(Painter&, Rect)>;
using MenuFn = std::function<void(MenuBuilder&)>;
using AccessibleFn = std::function<void(AccessibleNode&)>;

class Element {
 public:
  Element(Frame* f, uint32_t index) : f_(f), i_(index) {}

  ElementId id() const;

  // --- layout ---
  Element width(float w);
  Element height(float h);
  Element size(float w, float h) { return width(w).height(h); }
  Element minWidth(float w);
  Element maxWidth(float w);
  Element minHeight(float h);
  Element maxHeight(float h);
  Element fillWidth();   // the parent's full content width
  Element fillHeight();  // the parent's full content height
  Element grow(float g = 1);
  // Children shrink by default (factor 1), weighted by their basis, but not below their
  // automatic minimum: their min-content size, or nothing for scroll containers, clipping
  // elements and single-line text (cut with an ellipsis); minWidth/minHeight replace it.
  Element shrink(float s);
  Element noShrink() { return shrink(0); }
  Element gap(float g);
  Element padding(Insets p);
  Element padding(float all) { return padding(Insets(all)); }
  Element padding(float v, float h) { return padding(Insets(v, h)); }
  Element padding(float t, float h, float b) { return padding(Insets(t, h, b)); }
  Element padding(float t, float r, float b, float l) { return padding(Insets(t, r, b, l)); }
  Element margin(Insets m);
  Element margin(float all) { return margin(Insets(all)); }
  Element margin(float v, float h) { return margin(Insets(v, h)); }
  Element margin(float t, float h, float b) { return margin(Insets(t, h, b)); }
  Element margin(float t, float r, float b, float l) { return margin(Insets(t, r, b, l)); }
  Element direction(Axis a);  // main axis of a box's children
  Element alignItems(Align a);
  Element alignSelf(Align a);
  Element justify(Justify j);
  Element textAlign(TextAlign a);
  Element absolute(const Absolute& a);
  Element clip();
  // A pop-up that does not fit on either side of its anchor but fits the window is moved
  // into the window whole (over the anchor) instead of being cut to its side's room.
  Element keepWhole();
  Element scrollbars(bool on);  // scroll containers: paint scrollbars when content overflows

  // --- style ---
  Element background(Color c);
  Element border(float width, Color c);
  Element border(Insets widths, Color c);  // per side
  Element radius(float r);
  Element shadow(const Shadow& s);
  Element textColor(Color c);        // inherited by descendants
  Element font(const TextStyle& s);  // inherited by descendants
  Element fontSize(float size);
  Element fontWeight(int weight);
  Element singleLine();  // text on one line, cut with an ellipsis
  Element wrap();        // text wrapped to the available width
  // Text the pointer selects (drag, double and triple click) and the keys extend and copy;
  // it takes the focus on a press but is not in the Tab order.
  Element selectable();
  Element cursor(CursorShape c);
  // A text shown beside the element once the pointer has rested on it for the theme's
  // tooltipDelay; hidden when the pointer leaves or presses.
  Element tooltip(std::string_view text);
  // Painting and hit testing (not layout) follow these, about the centre of the box:
  // scaled, rotated clockwise, then moved.
  Element rotate(float degrees);
  Element translate(float dx, float dy);
  Element scale(float s) { return scale(s, s); }
  Element scale(float sx, float sy);
  // Painted after, and hit before, the siblings of a lower z (0 by default); equal ones
  // keep their building order.
  Element zIndex(int z);

  // --- input ---
  Element focusable(bool on = true);
  Element focusRing(bool on);
  Element keepFocusOnClick();
  Element passThrough();             // not hit-testable: pointer input goes to what lies beneath
  Element inputShield();             // takes pointer input over itself, blocking what lies behind
  Element disabled(bool on = true);  // a disabled control reports no events
  Element onInput(InputHandler h);
  Element draw(DrawFn fn);
  Element contextMenu(MenuFn fn);
  Element textInput(TextInputClient* client);
  Element accessible(AccessibleFn fn);  // fills the element's node when the tree is read
  Element accessibleChildren(AccessibleChildrenFn fn);
  Element role(Role r);
  Element accessibleName(std::string_view name);
  Element selected(bool on = true);  // a list row or tab exposed as the selected one

  // --- queries ---
  bool clicked();         // primary press and release inside the pressed element
  bool rightClicked();    // secondary press
  bool doubleClicked();   // primary press with a click count of 2
  bool hovered();         // pointer over the element now, nothing in front of it
  bool pressed();         // primary button held since a press on the element
  bool pressedOutside();  // a press anywhere outside the element's rectangle in this frame
  // While a drag of the element is in progress: adds this frame's movement along the
  // axis to *accumulated and answers true.
  bool dragged(Axis axis, Point* accumulated);
  bool focused();
  bool focusVisible();  // focused, and the focus ring shows (it moved by keyboard)
  bool focusWithin();
  bool shortcut(Chord c);  // a key-down of the chord while the focus is within
  bool changed();          // a text field's text was edited in this frame
  bool submitted();        // Enter in a single-line text field (Ctrl+Enter in a multi-line one)
  Element requestFocus();
  Element scrollIntoView();
  // The rectangle of the element's last layout in window coordinates; zero before the first.
  Rect lastRect() const;

  // A value that moves to target over d whenever target changes, starting from where it
  // is; frames follow while it moves and the last one is on the target. The first build
  // starts on the target. Colours move per channel; from a transparent colour only the
  // alpha moves, with the target's RGB (no fade through black).
  float animate(std::string_view key, float target, Duration d, Easing e = Easing::Default);
  Color animate(std::string_view key, Color target, Duration d, Easing e = Easing::Default);

  // Per-element state kept between frames by id (created as T{} when absent).
  template <class T>
  T& state() {
    std::any& a = stateSlot();
    if (!std::any_cast<T>(&a)) {
#ifndef NDEBUG
      if (a.has_value()) stateTypeMismatch(a.type(), typeid(T));
#endif
      a = T{};
    }
    return *std::any_cast<T>(&a);
  }

 private:
  friend class Frame;
  std::any& stateSlot();
  detail::Node& node() const;
  [[noreturn]] void stateTypeMismatch(const std::type_info& stored, const std::type_info& asked) const;
  Frame* f_;
  uint32_t i_;
};

}  // namespace kestrava::kit
