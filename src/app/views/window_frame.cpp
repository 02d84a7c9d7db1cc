// What a window manager's frame would give the frameless main window: caption buttons at
// the title bar's right end and bands along the edges that resize the window.
#include <cmath>

#include "app/app.h"

namespace kestrava::app {
namespace {

enum class Glyph { Minimize, Maximize, Restore, Close };

// Ten-pixel glyphs on whole pixels plus a half, so one-pixel strokes stay sharp.
void paintGlyph(kit::Painter& p, kit::Rect r, Glyph g, kit::Color c) {
  // For a 46 by 32 button at 0, 0 this gives 23 - 4.5 = 18.5 and 16 - 4.5 = 11.5; a glyph 9 wide
  // then runs from 18.5 to 27.5, centred on 23.
  const float x = std::floor(r.x + r.w / 2) - 4.5f, y = std::floor(r.y + r.h / 2) - 4.5f;
  switch (g) {
    case Glyph::Minimize: p.line({x, y + 5}, {x + 10, y + 5}, c); break;
    case Glyph::Maximize: p.strokeRect({x, y, 9, 9}, c, 1); break;
    case Glyph::Restore: {
      p.strokeRect({x, y + 2, 7, 7}, c, 1);
      // The rear square is traced only where the front one leaves it visible: from the front's top
      // edge up, across, down and back to the front's right edge.
      const kit::Point back[] = {{x + 2, y + 2}, {x + 2, y}, {x + 9, y}, {x + 9, y + 7}, {x + 7, y + 7}};
      p.polyline(back, c, 1);
      break;
    }
    case Glyph::Close:
      p.line({x, y}, {x + 9, y + 9}, c);
      p.line({x + 9, y}, {x, y + 9}, c);
      break;
  }
}

}  // namespace

void App::captionButtons(kit::Frame& f) {
  if (!win) return;
  struct Button {
    const char* key;
    Glyph glyph;
    kit::Color hover;
  };
  const Button buttons[] = {
      {"minimize", Glyph::Minimize, th.hoveredSurface},
      {"maximize", win->maximized() ? Glyph::Restore : Glyph::Maximize, th.hoveredSurface},
      {"close", Glyph::Close, th.danger},
  };
  // The click is only noted while the row is being built and acted on afterwards. The number is
  // the index in buttons, so reordering that table means changing the checks below.
  int clicked = -1;
  f.key("caption")
      .row([&] {
        for (int i = 0; i < 3; i++) {
          const Button& b = buttons[i];
          // Glyph and colour are captured by value, so the painting closure does not depend on the
          // local table.
          auto el = f.key(b.key).button([] {}).size(46, 32).noShrink().draw(
              [g = b.glyph, c = th.textMuted](kit::Painter& p, kit::Rect r) { paintGlyph(p, r, g, c); });
          el.background(el.hovered() ? b.hover : kit::Color{});
          if (el.clicked()) clicked = i;
        }
      })
      .absolute({.top = 0, .right = 0});
  if (clicked == 0) win->minimize();
  if (clicked == 1) win->toggleMaximize();
  if (clicked == 2) win->close();  // the close event asks about unsaved work
}

void App::resizeEdges(kit::Frame& f) {
  // A maximized window gets no bands, so its edges stay free for what lies beneath.
  if (!win || win->maximized()) return;
  using E = kit::qt::ResizeEdge;
  struct Band {
    const char* key;
    kit::Absolute at;
    E edge;
    kit::CursorShape cursor;
  };
  constexpr float w = 4;
  // Each band is pinned to both ends of its edge and reaches 4 inwards.
  const Band bands[] = {
      {"resizeLeft",
       {.left = 0, .top = 0, .bottom = 0, .width = w},
       E::Left,
       kit::CursorShape::ResizeLeftRight},
      {"resizeRight",
       {.top = 0, .right = 0, .bottom = 0, .width = w},
       E::Right,
       kit::CursorShape::ResizeLeftRight},
      {"resizeTop", {.left = 0, .top = 0, .right = 0, .height = w}, E::Top, kit::CursorShape::ResizeUpDown},
      {"resizeBottom",
       {.left = 0, .right = 0, .bottom = 0, .height = w},
       E::Bottom,
       kit::CursorShape::ResizeUpDown},
  };
  f.key("edges").overlay([&] {
    for (const Band& b : bands)
      f.key(b.key).box().absolute(b.at).cursor(b.cursor).keepFocusOnClick().onInput(
          [this, edge = b.edge](const kit::InputEvent& e) {
            const auto* d = e.as<kit::PointerDown>();
            // The handler runs after this pass, so win is checked again. Other events and other
            // buttons answer false and are left unhandled.
            if (!d || d->button != kit::PrimaryButton || !win) return false;
            win->startResize(edge);
            return true;
          });
  });
}

}  // namespace kestrava::app
