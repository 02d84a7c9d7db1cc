/*
 * Builds the small elements laid over a diff view and turns their clicks into calls on the
 * separator or hunk actions passed in. Each function works in immediate mode: it describes its
 * elements, asks them whether they were clicked and acts within the same pass. A separator shows
 * either chevrons and a count for a collapsed run or a header text, while the hunk actions are two
 * text buttons. The gutter button only gets its look here. Texts come from the message table by
 * key, and the same keys name most of the elements.
 */
#include "editor/diffview/diff_parts.h"

#include <algorithm>

#include "editor/diffview/message_memo.h"
#include "kit/painter.h"

namespace kestrava::editor {

namespace {

// A theme without a positive spacing gets 4, so that the paddings and gaps derived from it do not
// vanish.
float spacing(const kit::Theme& t) { return t.spacing > 0 ? t.spacing : 4; }

enum chevron : uint8_t { chevronUp, chevronDown, chevronBoth };

// tipY and armY are offsets from the centre, with y growing downwards: a tip at -1.75 and arms at
// 1.75 point up, the reverse points down.
void strokeChevron(kit::Painter& p, float cx, float cy, float tipY, float armY, kit::Color c) {
  const kit::Point pts[] = {{cx - 3.5f, cy + armY}, {cx, cy + tipY}, {cx + 3.5f, cy + armY}};
  p.polyline(pts, c, 1.5f);
}

// A 20-pixel button drawing its chevron; Shift-click reveals the whole run.
void chevronButton(kit::Frame& f, chevron dir, const char* label, const DiffSeparator& sep,
                   void (DiffSeparator::*action)() const) {
  const kit::Theme& ui = f.theme();
  const std::string text = diffMessage(f.locale(), label);
  const kit::Color muted = ui.textMuted;
  // The label serves both as the element's key and as the message key, so the chevrons within one
  // separator need different labels.
  kit::Element b = f.key(label).button([] {});
  b.size(20, 20).radius(4).accessibleName(text).tooltip(text).cursor(kit::CursorShape::PointingHand);
  if (b.hovered()) b.background(sep.Theme().Text.withAlpha(0.08));
  b.draw([dir, muted](kit::Painter& p, kit::Rect r) {
    const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    if (dir == chevronUp) strokeChevron(p, cx, cy, -1.75f, 1.75f, muted);
    if (dir == chevronDown) strokeChevron(p, cx, cy, 1.75f, -1.75f, muted);
    // Two chevrons pointing apart: the upper has its arms at -2 and the lower at 2, which leaves 4
    // pixels between them.
    if (dir == chevronBoth) {
      strokeChevron(p, cx, cy, -5.5f, -2, muted);
      strokeChevron(p, cx, cy, 5.5f, 2, muted);
    }
  });
  if (!b.clicked()) return;
  if (f.clickModifiers() & kit::ModShift) {
    sep.ExpandAll();
  } else {
    (sep.*action)();
  }
}

}  // namespace

// A nonzero Lines means a collapsed run with its buttons and count; zero means that only the
// header text is shown.
kit::Element DefaultSeparator(kit::Frame& f, kit::Element el, DiffSeparator& sep) {
  const kit::Theme& ui = f.theme();
  const float sp = spacing(ui);
  const editor::Theme& theme = sep.Theme();
  el.padding(4);
  f.row([&] {
     if (sep.Lines != 0) {
       // The run before the first hunk touches a hunk only at its lower end, so the one button
       // reveals lines from there upwards. The run after the last hunk is the mirror case.
       if (sep.First) {
         chevronButton(f, chevronUp, "expandUp", sep, &DiffSeparator::ExpandUp);
       } else if (sep.Last) {
         chevronButton(f, chevronDown, "expandDown", sep, &DiffSeparator::ExpandDown);
       } else if (sep.Step < sep.Lines) {
         // A run longer than a step can be opened from either end. One of at most a step would be
         // opened whole by either button, so a single one takes their place: 250 lines with a step
         // of 100 get two, 100 lines get one.
         chevronButton(f, chevronDown, "expandDown", sep, &DiffSeparator::ExpandDown);
         chevronButton(f, chevronUp, "expandUp", sep, &DiffSeparator::ExpandUp);
       } else {
         chevronButton(f, chevronBoth, "expandAll", sep, &DiffSeparator::ExpandAll);
       }
       const std::string lines = diffMessage(f.locale(), "unmodifiedLines", {{"n", int64_t(sep.Lines)}});
       // The count is itself a button for the whole run, and its accessible name wraps the same
       // text, as in "Expand 250 unmodified lines".
       const bool all = f.key("all")
                            .button([&] {
                              f.text(lines).fontSize(std::max(ui.fontSize - 1, 11.f)).textColor(ui.textMuted).singleLine();
                            })
                            .padding(0.5f * sp, sp)
                            .radius(4)
                            .cursor(kit::CursorShape::PointingHand)
                            .accessibleName(diffMessage(f.locale(), "expand", {{"what", lines}}))
                            .clicked();
       if (all) sep.ExpandAll();
     } else {
       const kit::Font font = sep.Font();
       kit::TextStyle style{.family = font.family, .size = std::max(font.size - 1, 1.f)};
       kit::Element t = f.text(sep.Header).font(style).textColor(ui.textMuted).singleLine().shrink(1);
       // Keeps the header within oldW. 3 * sp is the row's left and right padding together; with a
       // spacing of 4, an oldW of 300 leaves 284. An oldW of zero sets no limit.
       if (sep.oldW > 0) t.maxWidth(std::max(sep.oldW - 4 - 3 * sp, 0.f));
     }
   })
      .grow()
      .alignSelf(kit::Align::Stretch)
      .alignItems(kit::Align::Center)
      .gap(0.5f * sp)
      .padding(0, 1.5f * sp)
      .radius(6)
      .background(mixLab(theme.Background, theme.Text, 0.06f));
  return el;
}

void DefaultHunkActions(kit::Frame& f, kit::Element el, DiffHunkActions& actions) {
  const kit::Theme& ui = f.theme();
  const float sp = spacing(ui);
  // Both the owner and its new editor may be absent; the line height then counts as 20 and the
  // buttons are 16 high.
  const Editor* ne = actions.owner ? actions.owner->eds[1].get() : nullptr;
  const float h = (ne ? ne->view.lineHeight : 20) - 4;
  el.direction(kit::Axis::Horizontal).gap(sp);
  // Builds one button and tells whether it was clicked in this pass.
  auto button = [&](const char* key) {
    const std::string text = diffMessage(f.locale(), key);
    return f.key(key)
        .button([&] { f.text(text).fontSize(std::max(ui.fontSize - 2, 11.f)).singleLine(); })
        .padding(0, 2 * sp)
        .height(h)
        .alignItems(kit::Align::Center)
        .radius(std::max(ui.cornerRadius - 2, 0.f))
        .background(ui.surface)
        .border(1, ui.border)
        .accessibleName(diffMessage(f.locale(), "hunkAction", {{"action", text}}))
        .clicked();
  };
  // The keep button is still built after Revert has run. It needs only the height and theme taken
  // beforehand, not the editor that Revert may have changed.
  if (button("revert")) actions.Revert();
  if (button("keep")) actions.Keep();
}

// Draws a plus and names the button after its first line, counted from one. The side and the end
// line do not affect the look, and clicks are not handled here.
void DefaultGutterButton(kit::Frame& f, kit::Element el, DiffSide, int start, int) {
  const kit::Color plus = f.theme().textOnAccent;
  el.radius(4)
      .background(f.theme().accent)
      .accessibleName(diffMessage(f.locale(), "line", {{"n", int64_t(start) + 1}}))
      .draw([plus](kit::Painter& p, kit::Rect r) {
        const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
        p.line({cx - 4, cy}, {cx + 4, cy}, plus, 1.5f);
        p.line({cx, cy - 4}, {cx, cy + 4}, plus, 1.5f);
      });
}

}  // namespace kestrava::editor
