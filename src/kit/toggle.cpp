// Controls bound to a bool: the switch and the check box. Both are buttons, so a click,
// Enter or Space flips the value; the flip is reported by the element's changed().
#include "kit/detail_core.h"

namespace kestrava::kit {

using namespace detail;

namespace {

// A click flips the value unless the control was disabled as the user saw it (the
// view marks it disabled only after this call).
void flip(WindowCore& c, Node& n, bool& on) {
  if (n.st->disabled) return;
  on = !on;
  n.st->events |= EChanged;
  c.input.touched.push_back(n.id);
}

void markCheckable(Node& n, bool on) {
  n.role = Role::Toggle;
  n.accessStates |= access::Checkable | (on ? access::Checked : 0);
}

}  // namespace

Element Frame::toggle(bool& on) {
  const Theme& t = c_->theme;
  const bool was = on;
  Element e = button([&] {
                box()
                    .size(14, 14)
                    .radius(7)
                    .background(was ? t.textOnAccent : t.textMuted)
                    .absolute({.left = was ? 19.f : 3.f, .top = 3});
              })
                  .size(36, 20)
                  .radius(10)
                  .background(was ? t.accent : t.border);
  markCheckable(c_->node(e.i_), was);
  if (e.clicked()) flip(*c_, c_->node(e.i_), on);
  return e;
}

Element Frame::checkBox(bool& on, std::string_view label) {
  const Theme& t = c_->theme;
  const bool was = on;
  Element e = button([&] {
                Element mark = custom().size(16, 16).radius(3).border(1, was ? t.accent : t.border);
                if (was) {
                  mark.background(t.accent);
                  Color c = t.textOnAccent;
                  mark.draw([c](Painter& p, Rect) {
                    Path tick;
                    tick.moveTo({3.5f, 8.5f}).lineTo({6.5f, 11.5f}).lineTo({12.5f, 4.5f});
                    p.strokePath(tick, c, 2);
                  });
                }
                if (!label.empty()) text(label);
              }).gap(t.spacing * 2);
  markCheckable(c_->node(e.i_), was);
  if (e.clicked()) flip(*c_, c_->node(e.i_), on);
  return e;
}

}  // namespace kestrava::kit
