/*
 * Decodes the generated SVG texts into images; a text that fails to decode is logged and becomes
 * an empty image, so callers get no error to handle.
 */
#include "look/svg_image.h"

#include "base/log.h"
#include "look/pixel_font.h"

namespace kestrava::look {

kit::Image mustSVG(std::string_view svg) {
  auto img = kit::DecodeImage(svg);
  if (!img) {
    Logf("解析图标失败: %v", img.error());
    return {};
  }
  return *std::move(img);
}

kit::Image monoIcon(std::string_view text) {
  if (text.empty()) return {};
  return mustSVG(monoIconSVG(text));
}

kit::Image letterMark(std::string_view text, std::string_view fill, std::string_view ink) {
  return mustSVG(letterMarkSVG(text, fill, ink));
}

}  // namespace kestrava::look
