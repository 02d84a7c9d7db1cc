// The workbench's own title bar: the logo, the hamburger and either the workspace's name
// or the in-window menu bar, whose labels open their menus as the pop-up menu.
#include "app/views/title_bar.h"

#include <optional>

#include "app/app.h"
#include "look/ui_scale.h"
#include "sys/path.h"

namespace kestrava::app {

const kit::Image& titleLogo(const kit::Theme& th, const look::Logos& logos) {
  return kit::IsLight(th.background) ? logos.light : logos.dark;
}

namespace {

void logoSlot(kit::Frame& f, const kit::Theme& th) {
  if (titleLogo(th, look::logos()).empty()) {
    f.key("logo").box().width(40);
    return;
  }
  f.key("logo")
      .row([&] { look::logoImage(f, 26); })
      .width(40)
      .alignItems(kit::Align::Center)
      .justify(kit::Justify::Center);
}

// A press on the bar's empty parts that becomes a drag moves the window, as a native
// title bar does; a double click there maximises or restores it.
void windowGestures(kit::Element bar, MainWindow& w) {
  bool& moving = bar.state<bool>();
  const bool drag = bar.dragged(kit::Axis::Horizontal, nullptr);
  if (drag && !moving) w.startMove();
  moving = drag;
  if (bar.doubleClicked()) w.toggleMaximize();
}

}  // namespace

void App::titleBar(kit::Frame& f) {
  std::optional<kit::Element> ham;
  auto bar = f.key("titleBar").row([&] {
    logoSlot(f, th);
    ham = hamburger(f);
    if (menuOpen) {
      menuBar(f);
    } else {
      f.box().width(2);
      f.key("title")
          .text(root.empty() ? "Kestrava" : sys::BaseName(root))
          .fontSize(look::uiText(12))
          .textColor(th.textMuted)
          .singleLine();
    }
    f.box().grow();
    f.box().width(138).noShrink();  // the caption buttons' slot
    captionButtons(f);
  });
  // The bar is the window's frame, not a place for the keyboard.
  bar.fillWidth()
      .height(32)
      .minHeight(32)
      .noShrink()
      .background(th.background)
      .padding(0, 8)
      .gap(4)
      .alignItems(kit::Align::Center)
      .keepFocusOnClick();
  if (win) windowGestures(bar, *win);

  if (!menuOpen || !ham->pressedOutside()) return;
  if (const menuHit* hit = menuHitAt(f.pointer())) {
    openPop(hit->btn,
            entriesFromMenu(hit->item->submenu, [this](kit::AppMenuItem::Role r) { runMenuRole(r); }));
  } else {
    menuOpen = false;
    refresh();
  }
}

kit::Element App::hamburger(kit::Frame& f) {
  const kit::Color bars = menuOpen ? th.accent : th.text;
  auto b =
      f.key("hamburger")
          .button([] {})
          .size(26, 26)
          .noShrink()
          .radius(6)
          .padding(0)
          .cursor(kit::CursorShape::PointingHand)
          .draw([bars](kit::Painter& p, kit::Rect r) {
            for (int i = -1; i <= 1; i++)
              p.fillRect({r.x + r.w / 2 - 6, r.y + r.h / 2 + 4.5f * float(i) - 0.75f, 12, 1.5f}, bars, 1);
          });
  if (b.clicked()) {
    menuOpen = !menuOpen;
    refresh();
  }
  return b;
}

void App::menuBar(kit::Frame& f) {
  menuHits.clear();
  const auto& items = menuItems();
  for (size_t i = 0; i < items.size(); i++) {
    auto b = f.key(int64_t(i))
                 .button([&] {
                   f.text(items[i].label).fontSize(look::uiText(12)).textColor(th.text).singleLine();
                 })
                 .padding(1, 9)
                 .radius(5)
                 .noShrink()
                 .cursor(kit::CursorShape::PointingHand);
    // No click of their own: the title bar opens a menu on the press, not the release.
    menuHits.push_back({&items[i], b});
  }
}

// By position, not hover: an open pop-up's backdrop covers the labels and takes the hover.
const menuHit* App::menuHitAt(std::optional<kit::Point> at) {
  if (!at) return nullptr;
  for (menuHit& h : menuHits)
    if (h.btn.lastRect().contains(*at)) return &h;
  return nullptr;
}

}  // namespace kestrava::app
