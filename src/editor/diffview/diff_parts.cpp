#include "editor/diffview/diff_parts.h"

#include <algorithm>

#include "kit/painter.h"

namespace kestrava::editor {

namespace {

float spacing(const kit::Theme& t) { return t.spacing > 0 ? t.spacing : 4; }

}  // namespace

void DefaultHunkActions(kit::Frame& f, kit::Element el, DiffHunkActions& actions) {
  const kit::Theme& ui = f.theme();
  const float sp = spacing(ui);
  const Editor* ne = actions.owner ? actions.owner->eds[1].get() : nullptr;
  const float h = (ne ? ne->view.lineHeight : 20) - 4;
  el.direction(kit::Axis::Horizontal).gap(sp);
  const MessageCatalog& m = editorMessages();
  auto button = [&](const char* key) {
    const std::string text = m.Format(f.locale(), key);
    return f.key(key)
        .button([&] { f.text(text).fontSize(std::max(ui.fontSize - 2, 11.f)).singleLine(); })
        .padding(0, 2 * sp)
        .height(h)
        .alignItems(kit::Align::Center)
        .radius(std::max(ui.cornerRadius - 2, 0.f))
        .background(ui.surface)
        .border(1, ui.border)
        .accessibleName(m.Format(f.locale(), "hunkAction", {{"action", text}}))
        .clicked();
  };
  if (button("revert")) actions.Revert();
  if (button("keep")) actions.Keep();
}

void DefaultGutterButton(kit::Frame& f, kit::Element el, DiffSide, int start, int) {
  const kit::Color plus = f.theme().textOnAccent;
  el.radius(4)
      .background(f.theme().accent)
      .accessibleName(editorMessages().Format(f.locale(), "line", {{"n", int64_t(start) + 1}}))
      .draw([plus](kit::Painter& p, kit::Rect r) {
        const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
        p.line({cx - 4, cy}, {cx + 4, cy}, plus, 1.5f);
        p.line({cx, cy - 4}, {cx, cy + 4}, plus, 1.5f);
      });
}

}  // namespace kestrava::editor
