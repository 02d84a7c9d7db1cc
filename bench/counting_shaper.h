/*
 * Passes each call through to the shaper it owns, counting the shape calls on the way, so a
 * benchmark can tell how much shaping got as far as this layer.
 */
#pragma once
// A shaper that counts what reaches the real one, for benchmarks that report shaping work.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "kit/shaper.h"

namespace kestrava::bench {

class countingShaper final : public kestrava::kit::Shaper {
 public:
  // Takes ownership; the shaper must not be null, as the methods use it unchecked.
  explicit countingShaper(std::unique_ptr<kestrava::kit::Shaper> s) : inner_(std::move(s)) {}
  kestrava::kit::LayoutPtr shape(std::string_view text, const kestrava::kit::TextStyle& style,
                                 std::span<const kestrava::kit::StyleSpan> spans, float wrapWidth) override {
    calls++;
    return inner_->shape(text, style, spans, wrapWidth);
  }
  kestrava::kit::FontMetrics metrics(const kestrava::kit::TextStyle& style) override {
    return inner_->metrics(style);
  }
  uint64_t generation() const override { return inner_->generation(); }
  std::vector<kestrava::kit::FontFamily> families() override { return inner_->families(); }
  // A plain integer that nothing here resets: compare two readings around the work measured, and
  // shape from one thread at a time.
  int64_t calls = 0;

 private:
  std::unique_ptr<kestrava::kit::Shaper> inner_;
};

}  // namespace kestrava::bench
