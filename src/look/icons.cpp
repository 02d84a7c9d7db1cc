/*
 * Decodes the icon drawings once into a table by name and builds icon and button elements from it.
 * icon looks a name up in that table, and iconButtonEl puts such an icon and an optional label in
 * a button, then reads its pressed and hovered state to choose the targets of two animations.
 */
#include "look/icons.h"

#include <chrono>

#include "base/log.h"
#include "look/ui_scale.h"

namespace kestrava::look {
namespace {

using namespace std::chrono_literals;

constexpr float kButtonIcon = 13;
constexpr float kPressedScale = 0.92f;

}  // namespace

NameTable<kit::Image> parseIconTable(std::span<const IconDrawing> drawings) {
  NameTable<kit::Image> t;
  for (const auto& d : drawings) {
    auto img = kit::DecodeImage(iconSVG(d.body));
    if (!img) {
      Logf("图标 %s 解析失败: %v", d.name, img.error());
      continue;
    }
    t.emplace(d.name, *std::move(img));
  }
  return t;
}

const NameTable<kit::Image>& parsedIcons() {
  // The static is initialised once, even with several threads calling, so later calls return the
  // same table and pictures that failed are not tried again.
  static const auto table = parseIconTable(iconDrawings());
  return table;
}

kit::Element icon(kit::Frame& f, std::string_view name, float size, kit::Color colour) {
  const auto& icons = parsedIcons();
  auto it = icons.find(name);
  // The empty box keeps the layout the same when a picture is missing.
  if (it == icons.end()) return f.box().size(size, size);
  return f.icon(it->second).size(size, size).textColor(colour);
}

kit::Element iconButtonEl(kit::Frame& f, std::string_view name, std::string_view label,
                          std::string_view tooltip, kit::Color colour) {
  const kit::Theme& t = f.theme();
  const kit::Color c = colour == kit::Color{} ? t.text : colour;
  kit::Element b = f.button([&] {
                      f.row([&] {
                         icon(f, name, kButtonIcon, c);
                         if (!label.empty()) f.text(label).fontSize(uiText(11)).textColor(c);
                       })
                          .gap(4)
                          .alignItems(kit::Align::Center);
                    })
                       .padding(2, 5)
                       .radius(4);
  const bool down = b.pressed();
  // Pressed wins over hovered; with neither, the target is transparent, so the surface fades out
  // too.
  const kit::Color bg = down ? t.pressedSurface : b.hovered() ? t.hoveredSurface : kit::Color{};
  b.background(b.animate("iconbg", bg, 120ms));
  b.scale(b.animate("iconscale", down ? kPressedScale : 1.f, 90ms));
  if (!tooltip.empty()) b.tooltip(tooltip);
  return b;
}

bool iconButton(kit::Frame& f, std::string_view name, std::string_view label, std::string_view tooltip,
                kit::Color colour) {
  return iconButtonEl(f, name, label, tooltip, colour).clicked();
}

}  // namespace kestrava::look
