#include "look/ui_scale.h"

#include <atomic>

namespace kestrava::look {
namespace {

// Atomic so that a stray read from another thread is not a data race.
std::atomic<float> uiScale{1};

}  // namespace

void setUIFontScale(float size) { uiScale.store(size > 0 ? size / 13 : 1, std::memory_order_relaxed); }

float uiText(float size) {
  float s = uiScale.load(std::memory_order_relaxed);
  if (!(s > 0) || s == 1) return size;
  return size * s;
}

}  // namespace kestrava::look
