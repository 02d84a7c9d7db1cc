/*
 * Decodes the built-in logos for drawing in the UI and produces rounded PNG copies of them for the
 * window icon. The UI path rounds by clipping at paint time; the icon path changes the pixels
 * through a coverage mask. Both keep their results in statics after the first call, and a failure
 * is logged and leaves an empty picture or the unrounded bytes.
 */
#include "look/logo.h"

#include <algorithm>
#include <mutex>

#include "base/log.h"
#include "look/logo_data.h"
#include "look/rounded_corners.h"

namespace kestrava::look {

kit::Image decodeLogo(std::string_view png) {
  auto img = kit::DecodeImage(png);
  if (!img) {
    Logf("logo 解码失败，界面将不显示标识: %v", img.error());
    return {};
  }
  return *std::move(img);
}

const Logos& logos() {
  static const Logos l = [] {
    Logos made;
    made.dark = decodeLogo(darkLogoPNG());
    made.light = decodeLogo(lightLogoPNG());
    return made;
  }();
  return l;
}

void logoImage(kit::Frame& f, float size) {
  const kit::Image& img = f.theme().light() ? logos().light : logos().dark;
  if (img.empty()) return;
  f.column([&] { f.image(img).size(size, size); }).size(size, size).radius(float(logoRadius(size))).clip();
}

void logoCard(kit::Frame& f, float size) {
  f.column([&] { logoImage(f, size); })
      .size(size, size)
      .alignItems(kit::Align::Center)
      .justify(kit::Justify::Center);
}

const std::string& themeIconPNG(bool light) {
  static std::once_flag once;
  static std::string dark, lightPNG;
  // call_once makes other threads wait until both strings are filled; they are not written again,
  // so the returned reference stays valid.
  std::call_once(once, [] {
    dark = roundedPNG(darkLogoPNG());
    lightPNG = roundedPNG(lightLogoPNG());
  });
  return light ? lightPNG : dark;
}

std::string roundedPNG(std::string_view png) {
  auto raster = kit::DecodeRaster(png);
  if (!raster) {
    Logf("图标磨圆角失败，改用原图: %v", raster.error());
    return std::string(png);
  }
  const int w = raster->width, h = raster->height;
  // A 256 by 256 logo gets radius round(56.32) = 56.
  const auto mask = coverageMask(w, h, logoRadius(std::min(w, h)));
  maskOntoTransparent(raster->rgba, mask);
  auto out = kit::EncodePng(*raster);
  if (!out) {
    Logf("图标磨圆角后编码失败，改用原图: %v", out.error());
    return std::string(png);
  }
  return *std::move(out);
}

}  // namespace kestrava::look
