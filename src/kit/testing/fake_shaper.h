#pragma once
// A shaper with fixed advances for tests and benchmarks: ASCII and other narrow
// characters 8, CJK and other wide characters 16, combining marks 0; ascent 12 and
// descent 4 whatever the size. Wraps greedily at spaces when asked to; counts calls.
#include <cstdint>

#include "kit/shaper.h"

namespace kestrava::kit::testing {

class FakeShaper final : public Shaper {
 public:
  static constexpr float Narrow = 8, Wide = 16, Ascent = 12, Descent = 4;

  LayoutPtr shape(std::string_view text, const TextStyle& style, std::span<const StyleSpan> spans = {},
                  float wrapWidth = 0) override;
  FontMetrics metrics(const TextStyle& style) override;
  uint64_t generation() const override { return generation_; }
  std::vector<FontFamily> families() override;

  void setGeneration(uint64_t g) { generation_ = g; }
  int shapeCalls() const { return shapeCalls_; }
  int metricsCalls() const { return metricsCalls_; }
  static float Advance(char32_t r);

 private:
  uint64_t generation_ = 1;
  int shapeCalls_ = 0, metricsCalls_ = 0;
};

}  // namespace kestrava::kit::testing
