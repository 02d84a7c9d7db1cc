// The divider between the two panes: its position from SplitPercent, the arrow keys and the
// drag handle that move it, its accessible range and its colour.
#include <algorithm>
#include <cmath>

#include "editor/core/pointer.h"
#include "editor/core/wheel.h"
#include "editor/diffview/diff_state.h"
#include "editor/diffview/message_memo.h"

namespace kestrava::editor {

namespace {

// A theme without a positive spacing counts as 4, which makes the key step 10 and the handle 6
// wide.
float spacingOf(const kit::Theme& t) { return t.spacing > 0 ? t.spacing : 4; }

// Alpha is mixed like the colours. The difference is taken as int, so a falling channel works too:
// 100 to 0 at 0.6 gives 40.
kit::Color mix(kit::Color a, kit::Color b, float t) {
  auto ch = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * t)); };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

}  // namespace

// The wider need of the two editors counts for both panes: scrollbar track, text offset, twelve
// characters and 4 pixels, but at least ten spacings.
float DiffState::sideMin(const kit::Theme& ui) {
  float m = 10 * spacingOf(ui);
  for (const std::unique_ptr<Editor>& e : eds)
    if (e) m = std::max(m, float(trackWidth(*e) + 12 * e->view.charWidth + e->textX + 4));
  return m;
}

// Works from the width stored by the last draw, and returns whether a key or a drag moved the
// divider in this pass.
bool DiffState::buildDivider(kit::Frame& f, kit::Element divider, const editor::Theme& theme) {
  const kit::Theme& ui = f.theme();
  const float sp = spacingOf(ui), step = 2.5f * sp, hw = 1.5f * sp;
  const float minW = sideMin(ui);
  const float avail = std::max(split.width - 1, 0.f);
  const bool canSplit = split.width > 0 && 2 * minW <= avail;
  // A percentage that is not a number splits evenly, as 0 does.
  const float percent = std::isfinite(SplitPercent) ? SplitPercent : 0;
  const float pct = std::min(percent, 100.f) / 100;
  float x = avail / 2;
  if (percent > 0 && canSplit) x = std::clamp(pct * avail, minW, avail - minW);
  bool moved = false;
  // Clamping needs minW <= avail - minW, which canSplit ensures. The percentage is written from
  // the clamped position, and a divider already at its limit reports no move.
  auto move = [&](float delta) {
    if (!canSplit) return;
    const float to = std::clamp(x + delta, minW, avail - minW);
    if (to == x) return;
    SplitPercent = to * 100 / avail;
    x = to;
    moved = true;
  };

  divider.focusable().focusRing(false).role(kit::Role::Separator).accessibleName(diffMessage(f.locale(), "divider"));
  if (divider.shortcut({0, kit::Key::Left})) move(-step);
  if (divider.shortcut({0, kit::Key::Right})) move(step);
  divider.zIndex(1);

  Editor* ne = eds[1].get();
  kit::Element handle = f.key("diff divider handle").box();
  // The handle covers a strip of the panes, so it hands the wheel on to the new editor.
  handle.zIndex(1).cursor(kit::CursorShape::ResizeLeftRight).onInput([ne](const kit::InputEvent& ev) {
    if (const auto* w = ev.as<kit::Wheel>(); w && ne) return wheel(*ne, *w);
    return false;
  });
  kit::Point drag{};
  const bool dragging = handle.dragged(kit::Axis::Horizontal, &drag);
  if (dragging) {
    divider.requestFocus();
    if (drag.x != 0) move(drag.x);
  }
  // Placed after the keys and the drag, so x already holds the moved position.
  handle.absolute({.left = x - (hw - 1) / 2, .top = 0, .bottom = 0, .width = hw});

  const kit::AccessibleRange range = canSplit ? kit::AccessibleRange{minW, std::max(avail - minW, minW), x, step}
                                              : kit::AccessibleRange{x, x, x, step};
  divider.accessible([range](kit::AccessibleNode& n) { n.range = range; });

  const bool lit = dragging || handle.pressed() || handle.hovered();
  const kit::Color color = lit ? ui.accent : mix(theme.Background, ui.border, 0.6f);
  const bool ring = divider.focusVisible();
  const kit::Color focus = ui.focus;
  divider.background(color).draw([ring, focus](kit::Painter& p, kit::Rect r) {
    if (ring) p.focusRing(r, 0, focus);
  });

  // Pixel widths once the row is known and wide enough; plain shares before the first draw, so 40
  // percent gives 0.4 and 0.6; otherwise equal halves.
  if (percent > 0 && canSplit) {
    split.grow = {x, avail - x};
  } else if (percent > 0 && split.width == 0) {
    split.grow = {pct, 1 - pct};
  } else {
    split.grow = {1, 1};
  }
  return moved;
}

}  // namespace kestrava::editor
