/*
 * Stateless helpers: sizes are read from the theme on each call, while the shadows are fixed black
 * at 18% and 20% alpha.
 */
#include "editor/element/popup_style.h"

namespace kestrava::editor {

bool shield(const kit::InputEvent&) { return false; }

popupMetrics metricsOf(const kit::Theme& t) {
  return {t.spacing > 0 ? t.spacing : 4, t.cornerRadius, t.fontSize};
}

kit::Shadow barShadow() { return {0, 2, 8, 0, kit::Color{0, 0, 0, 46}}; }
kit::Shadow popupShadow() { return {0, 4, 16, 0, kit::Color{0, 0, 0, 51}}; }

}  // namespace kestrava::editor
