// The modal dialog frame and the labelled rows of dialog bodies.
#include "app/views/dialog.h"

#include <algorithm>

#include "app/app.h"
#include "i18n/catalog.h"
#include "look/icons.h"
#include "look/ui_scale.h"

namespace kestrava::app {

bool App::showDialog(kit::Frame& f, bool& open, bool& overlay, const dialogSpec& d) {
  if (!open) return false;
  overlay = true;
  f.modal(overlay, [&] {
    auto frame = f.key("dialog").column([&] {
      dialogTitle(f, d);
      dialogRule(f);
      auto body = f.key("body").column([&] {
        if (d.body) d.body();
      });
      body.fillWidth().gap(10).padding(14, 0, 12, 0);
      if (d.height > 0) body.grow();
      dialogRule(f);
      f.key("footer")
          .row([&] {
            if (d.footer) d.footer();
            f.box().grow();
            for (const dialogButton& b : d.buttons)
              if (dialogButtonEl(f, b.label, b.primary, b.disabled) && b.click) b.click();
          })
          .fillWidth()
          .gap(8)
          .alignItems(kit::Align::Center);
    });
    // The modal's card adds its padding and border around the frame; a window smaller than
    // the dialog gets a smaller dialog rather than one cut at its edges.
    const float inset = 2 * (4 * f.theme().spacing + 1);
    const kit::Size room{std::max(0.f, f.size().w - inset), std::max(0.f, f.size().h - inset)};
    frame.width(std::min(d.width, room.w)).gap(0).role(kit::Role::Dialog).accessibleName(d.title);
    if (d.height > 0) frame.height(std::min(d.height, room.h));
  });
  // Escape or the backdrop: the owner decides through onClose; a refused close keeps the
  // overlay and needs a frame to show it again.
  if (!overlay) {
    if (d.onClose) d.onClose();
    if (open) {
      overlay = true;
      if (win) win->post([] {});
    }
  }
  return open;
}

void App::dialogTitle(kit::Frame& f, const dialogSpec& d) {
  f.key("title")
      .row([&] {
        f.column([&] {
           f.text(d.title).fontSize(look::uiText(15)).fontWeight(700).textColor(th.text).singleLine();
           if (!d.subtitle.empty())
             f.text(d.subtitle).fontSize(look::uiText(10)).textColor(th.textMuted).singleLine();
         })
            .grow()
            .gap(2);
        if (d.onClose && dialogCloseButton(f)) d.onClose();
      })
      .fillWidth()
      .gap(8)
      .alignItems(kit::Align::Center);
}

bool App::dialogCloseButton(kit::Frame& f) {
  auto b = f.key("close").button([&] { look::icon(f, "close", 12, th.textMuted); });
  const kit::Color bg = b.pressed() ? th.pressedSurface : b.hovered() ? th.hoveredSurface : kit::Color{};
  const std::string_view tip = i18n::T("dialog.close");
  b.padding(4).radius(6).background(bg).tooltip(tip).accessibleName(tip);
  return b.clicked();
}

void App::dialogRule(kit::Frame& f) {
  f.column([&] { f.box().fillWidth().height(1).background(th.border); }).fillWidth().padding(6, 0);
}

bool App::dialogButtonEl(kit::Frame& f, std::string_view label, bool primary, bool disabled) {
  auto b = primary ? f.primaryButton(label) : f.plainButton(label);
  return b.disabled(disabled).clicked();
}

kit::Element dialogField(kit::Frame& f, kit::Element field) {
  const kit::Theme& th = f.theme();
  return field.padding(5, 8).radius(6).border(1, th.border).background(th.background);
}

kit::Element dialogRow(kit::Frame& f, std::string_view label, FnRef<void()> build) {
  return f
      .row([&] {
        // Both kinds keep their slot in a crowded row, so the controls line up.
        if (label.empty())
          f.box().width(96).noShrink();
        else
          f.text(label)
              .fontSize(look::uiText(12))
              .textColor(f.theme().text)
              .width(96)
              .noShrink()
              .singleLine();
        build();
      })
      .fillWidth()
      .gap(12)
      .alignItems(kit::Align::Center);
}

}  // namespace kestrava::app
