#pragma once
// What the pop-ups and the bars over the text share: their input shield, spacing and shadows.
#include "kit/frame.h"

namespace kestrava::editor {

// The raw input handler of every pop-up and bar: it takes no event, yet being the innermost
// handler under the pointer keeps pointer input over the pop-up away from the editor beneath.
bool shield(const kit::InputEvent& ev);

// The theme record's spacing unit (4 when not positive), corner radius and font size.
struct popupMetrics {
  float s = 4, R = 0, F = 13;
};
popupMetrics metricsOf(const kit::Theme& t);

// The drop shadow of the bars (small) and of the pop-ups.
kit::Shadow barShadow();
kit::Shadow popupShadow();

}  // namespace kestrava::editor
