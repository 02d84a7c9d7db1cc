/*
 * Sends single-colour text lines through the per-glyph colour path, and passes repaint requests to
 * the sink, doing nothing when none is set.
 */
#include "kit/painter.h"

#include "kit/window.h"

namespace kestrava::kit {

void Painter::drawLine(const ParagraphLayout& l, int line, float x, float baseline, Color c) {
  if (!c.visible()) return;
  auto same = [c](int) { return c; };
  doDrawLine(l, line, x, baseline, same);
}

void Painter::requestFrame() {
  if (sink_) sink_->requestFrame();
}

void Painter::requestRepaintAfter(Duration d) {
  if (sink_) sink_->requestRepaintAt(time_ + d);
}

}  // namespace kestrava::kit
