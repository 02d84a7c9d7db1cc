#pragma once
// The frame context handed to a window's view function on every view pass. It builds
// the element tree: containers take their children as a callable run at once, so
// children are complete when the container's handle is returned.
//
//   void view(kit::Frame& f) {
//     f.column([&] {
//       f.key("title").text("Hello").fontSize(15);
//       if (f.primaryButton("OK").clicked()) done = true;
//     }).padding(8).gap(6);
//   }
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fn_ref.h"
#include "kit/element.h"
#include "kit/services.h"
#include "kit/shaper.h"
#include "kit/text_field.h"
#include "kit/theme.h"

namespace kestrava::kit {

namespace detail {
struct WindowCore;
}

using Children = FnRef<void()>;
using RowFn = FnRef<void(int row)>;

// Offsets of a scroll container; the owner may keep one to read and set them.
struct ScrollState {
  Point offset;  // scrolled distance, within [0, max]
  Point max;     // largest offsets (content size minus viewport), from the last layout
  Size viewport;
  Size content;
};

// The owner's record of a virtualised list (Frame::list); like a ScrollState it must
// outlive the frame.
struct ListState {
  ScrollState scroll;
  int first = 0, end = 0;  // the rows built by the last pass: [first, end)
  // Scrolls just far enough that the row comes into view when the list is next built.
  void reveal(int row) { revealRow = row; }
  int revealRow = -1;
  // Set by the owner for logs: while the list sits at its end it stays there as rows are
  // added; scrolled away it stays put, and scrolled back to the end it follows again.
  bool followEnd = false;
  // The selected row, -1 for none; a click on a row selects it. changed is true in the one
  // pass in which a click changed selected.
  int selected = -1;
  bool changed = false;
  int lastRows = -1;  // the rows of the previous build, -1 before the first
};

class Frame {
 public:
  explicit Frame(detail::WindowCore* core) : c_(core) {}

  // --- context ---
  Size size() const;  // the window's content size; 0 x 0 when there is no frame
  TimePoint time() const;
  float scale() const;
  int pass() const;  // 0 for the first view pass of the frame
  const Theme& theme() const;
  void setTheme(const Theme& t);      // at the start of a pass
  const std::string& locale() const;  // "en" or "zh-CN"
  Shaper& shaper() const;
  Services services() const;
  Mods modifiers() const;                // modifier keys held now
  Mods clickModifiers() const;           // held at this frame's last press or release
  std::optional<Point> pointer() const;  // pointer position in the window, if inside
  // A key-down of the chord in this frame that no element has consumed yet; taking it
  // hides it from the elements that would see it later.
  bool shortcut(Chord c);

  // --- identity: the next element built at this level takes the key instead of its position
  Frame& key(std::string_view k);
  Frame& key(int64_t k);

  // --- containers ---
  Element box();  // column by default; see Element::direction
  Element box(Children c);
  Element row(Children c);
  Element column(Children c);
  // A box whose content callback gets the box first, so it can query and style the box
  // before building the children that depend on what it learned (custom elements).
  Element element(FnRef<void(Element)> content);
  // Two columns: the first takes the remaining width, the second its content's width.
  Element grid(Children c);
  Element scroll(Axis axis, Children c);
  // The record is written again at layout, after the view function has returned: it
  // must outlive the frame (keep it in the owner's state, not on the view's stack).
  Element scroll(Axis axis, ScrollState& state, Children c);
  // A vertical list of rows rows of rowHeight each, scrolled like scroll(); only the rows
  // in view are built, each by row(index) inside a box keyed by its index.
  Element list(int rows, float rowHeight, ListState& state, RowFn row);

  // --- leaves and controls ---
  Element text(std::string_view s);
  Element button(Children content);  // unstyled: the content is the look
  Element primaryButton(std::string_view label);
  Element plainButton(std::string_view label);
  Element divider();  // a one-pixel rule across its parent's main axis
  // A switch and a check box bound to on: a click, Enter or Space flips it, and the
  // element's changed() reports that.
  Element toggle(bool& on);
  Element checkBox(bool& on, std::string_view label = {});
  // A text field editing value in place (see text_field.h); the text beam over it.
  Element textField(std::string& value, const TextFieldOptions& options = {});
  // A row of segments of which index is the chosen one: a click, Enter or Space on a
  // segment, or Left and Right within the row, chooses; the row's changed() reports it.
  // An index outside the labels highlights nothing until a choice.
  Element segmented(int& index, const std::vector<std::string>& labels);
  // A button showing shown that opens the list of entries below itself (a click, Enter,
  // Space, Up or Down); in the list Up and Down move, Enter or a click chooses, Escape or
  // a press elsewhere closes. A choice stores its position in index, reported by the
  // button's changed(). An index outside the entries (a value they do not hold) is kept
  // until a choice, the button showing whatever shown says.
  Element dropDown(int& index, const std::vector<std::string>& entries, std::string_view shown);
  Element custom();  // a leaf for draw callbacks and raw input handlers
  // A picture stretched over the content box, at its intrinsic size unless sized; an
  // empty image gives an empty box. image keeps its colours; icon paints its alpha in
  // the text colour (one-colour pictures).
  Element image(const Image& img);
  Element icon(const Image& img);

  // --- overlay layer (painted over the window, hit first) ---
  // A pop-up whose popupCorner meets the anchor's anchorCorner, moved inside the window.
  Element popup(Element anchor, Corner anchorCorner, Corner popupCorner, Children c);
  // A full-window layer whose children may be placed absolutely (menus, custom pop-ups).
  Element overlay(Children c);
  // A modal overlay: a backdrop over the window and the content centred on it. A click
  // on the backdrop or an Escape nobody consumed sets open to false during the pass.
  // Builds nothing when open is false; answers open.
  bool modal(bool& open, Children c);

  detail::WindowCore* core() const { return c_; }

 private:
  detail::WindowCore* c_;
};

using ViewFn = std::function<void(Frame&)>;

}  // namespace kestrava::kit
