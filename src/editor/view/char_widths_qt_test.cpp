/*
 * Checks with Qt's shaper and real fonts that a monospaced family yields a common ASCII advance
 * and a proportional one yields none.
 */
#include <gtest/gtest.h>

#include "editor/view/char_widths.h"
#include "kit/qt/offscreen.h"

namespace kestrava::editor {
namespace {

float monoOf(kit::Shaper& shaper, const char* family) {
  kit::TextStyle s;
  s.family = family;
  charWidths w;
  w.reset(s, &shaper);
  return w.mono;
}

TEST(CharWidthsQt, MonospaceTestOnRealFonts) {
  // Declared before the shaper, so it is destroyed after it.
  kit::qt::OffscreenApp app;
  std::unique_ptr<kit::Shaper> shaper = kit::qt::MakeQtShaper();
  EXPECT_GT(monoOf(*shaper, "DejaVu Sans Mono"), 0);
  EXPECT_EQ(monoOf(*shaper, "DejaVu Sans"), 0);
}

}  // namespace
}  // namespace kestrava::editor
