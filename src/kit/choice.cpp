// Choice controls bound to an index: the segmented row and the drop-down list.
#include <algorithm>

#include "kit/detail_core.h"

namespace kestrava::kit {

using namespace detail;

namespace {

// A choice is reported by the control's changed() in this pass and the next.
void choose(WindowCore& c, Node& n, int& index, int to) {
  // A disabled control or a pick of the current index changes and reports nothing, as when Left is
  // pressed at index 0.
  if (n.st->disabled || to == index) return;
  index = to;
  n.st->events |= EChanged;
  c.input.touched.push_back(n.id);
  c.mark();
}

bool plainKey(const InputEvent& ev, Key k) {
  const auto* d = ev.as<KeyDown>();
  return d && d->key == k && d->mods == 0;
}

// What a drop-down keeps between frames.
struct dropState {
  bool open = false;
  int hot = -1;  // the entry the keyboard points at in the open list
  bool reveal = false;  // the keyboard moved hot: scroll it into view once
};

Path chevron() {
  Path p;
  p.moveTo({1, 2}).lineTo({5, 6}).lineTo({9, 2});
  return p;
}

}  // namespace

// Clicks and keys only record picked; index changes once the row is built, so each segment of a
// pass is compared with the same value.
Element Frame::segmented(int& index, const std::vector<std::string>& labels) {
  const Theme& t = c_->theme;
  const int n = int(labels.size());
  const int shown = index;
  int picked = -1;
  Element group = row([&] {
    for (int i = 0; i < n; i++) {
      const bool on = i == shown;
      Element seg = key(i).button([&] { text(labels[size_t(i)]).singleLine(); });
      const Color bg = on ? t.accent : seg.pressed() ? t.pressedSurface : seg.hovered() ? t.hoveredSurface : Color{};
      seg.padding(t.spacing, t.spacing * 3)
          .radius(t.cornerRadius * 0.5f)
          .background(bg)
          .textColor(on ? t.textOnAccent : t.text)
          .role(Role::ListItem)
          .selected(on);
      if (seg.clicked()) picked = i;
    }
  });
  group.alignSelf(Align::Start).gap(2).padding(2).radius(t.cornerRadius * 0.75f).border(1, t.border).role(Role::List);
  group.onInput([&](const InputEvent& ev) {
    const int step = plainKey(ev, Key::Left) ? -1 : plainKey(ev, Key::Right) ? 1 : 0;
    if (step == 0 || n == 0) return false;
    // From an index outside the labels the step starts just past the opposite end: with 3 labels
    // and index 7, Right goes from -1 to 0 and Left from 3 to 2.
    const int from = shown >= 0 && shown < n ? shown : (step > 0 ? -1 : n);
    picked = std::clamp(from + step, 0, n - 1);
    return true;
  });
  if (picked >= 0) choose(*c_, c_->node(group.i_), index, picked);
  return group;
}

// The button shows the caller's text, so a value missing from entries can still be displayed. Keys
// and the click settle the open state before the list is built, so opening takes effect in the
// same pass.
Element Frame::dropDown(int& index, const std::vector<std::string>& entries, std::string_view shown) {
  const Theme& t = c_->theme;
  const int n = int(entries.size());
  Element b = button([&] {
    text(shown).singleLine().grow().shrink(1);
    // Copied into the closure, which painting runs after this function has returned.
    Color muted = t.textMuted;
    custom().size(10, 8).noShrink().draw([muted](Painter& p, Rect) { p.strokePath(chevron(), muted, 1.5f); });
  });
  const Color bg = b.pressed() ? t.pressedSurface : b.hovered() ? t.hoveredSurface : Color{};
  b.direction(Axis::Horizontal)
      .justify(Justify::Start)
      .alignItems(Align::Center)
      .gap(t.spacing * 2)
      .padding(t.spacing * 1.5f, t.spacing * 2.5f)
      .radius(t.cornerRadius * 0.75f)
      .border(1, t.border)
      .background(bg);
  b.accessible([value = std::string(shown)](AccessibleNode& a) { a.value = value; });
  dropState& s = b.state<dropState>();
  Node& node = c_->node(b.i_);
  if (pass() == 0) s.reveal = false;  // kept through the frame's later passes only
  auto openList = [&] {
    // Without entries the list stays closed; an index outside them, such as -1, points the
    // keyboard at the first.
    s.open = n > 0;
    s.hot = index >= 0 && index < n ? index : 0;
    s.reveal = true;
  };
  int picked = -1;
  // While closed, this leaves Enter and Space to the button, whose click opens the list. While
  // open, it consumes them as a choice, so they don't also click the button and toggle the list.
  b.onInput([&](const InputEvent& ev) {
    if (!s.open) {
      if (!plainKey(ev, Key::Down) && !plainKey(ev, Key::Up)) return false;
      openList();
      return true;
    }
    if (plainKey(ev, Key::Down) || plainKey(ev, Key::Up)) {
      s.hot = std::clamp(s.hot + (plainKey(ev, Key::Down) ? 1 : -1), 0, n - 1);
      s.reveal = true;
      return true;
    }
    if (plainKey(ev, Key::Enter) || plainKey(ev, Key::Space)) {
      picked = s.hot;
      return true;
    }
    if (plainKey(ev, Key::Escape)) {
      s.open = false;
      return true;
    }
    return false;
  });
  if (b.clicked()) {
    if (s.open)
      s.open = false;
    else
      openList();
  }
  if (s.open && !node.st->disabled) {
    const float minW = b.lastRect().w;
    Element list = popup(b, Corner::BottomLeft, Corner::TopLeft, [&] {
      for (int i = 0; i < n; i++) {
        Element row = key(i).button([&] { text(entries[size_t(i)]).singleLine(); });
        const bool hot = i == s.hot || row.hovered();
        // Entries refuse the focus so that keys go on reaching the button's handler.
        row.fillWidth()
            .justify(Justify::Start)
            .padding(t.spacing, t.spacing * 2)
            .radius(t.cornerRadius * 0.5f)
            .background(i == index ? t.selection : hot ? t.hoveredSurface : Color{})
            .role(Role::ListItem)
            .selected(i == index)
            .focusable(false);
        // Hovering never sets reveal, and a later frame clears it, so a list scrolled by hand
        // isn't pulled back to the hot entry.
        if (i == s.hot && s.reveal) row.scrollIntoView();
        if (row.clicked()) picked = i;
      }
    });
    list.minWidth(minW)
        .maxHeight(320)
        .padding(t.spacing)
        .background(t.surface)
        .border(1, t.border)
        .radius(t.cornerRadius)
        .shadow({0, 8, 24, 0, Color{0, 0, 0, 89}})
        .keepFocusOnClick()
        .role(Role::List);
    // A press on the button is left to its click, which closes the list; closing here already
    // would make that click open it again.
    if (picked < 0 && list.pressedOutside() && !b.hovered()) s.open = false;
  }
  // Closes even when the current entry is picked again, for which choose reports nothing.
  if (picked >= 0) {
    s.open = false;
    choose(*c_, node, index, picked);
  }
  return b;
}

}  // namespace kestrava::kit
