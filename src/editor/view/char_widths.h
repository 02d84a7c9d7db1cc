#pragma once
// Character advances of one text style, so that the width of a run of text is a sum (one
// multiplication for ASCII in a monospaced font) instead of a shaping. UI thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "kit/shaper.h"
#include "kit/text_style.h"

namespace kestrava::editor {

struct charWidths {
  static constexpr size_t maxOther = 4096;  // the table stays bounded whatever the text

  kit::TextStyle style;
  kit::Shaper* sys = nullptr;
  std::array<float, 128> ascii = filled(-1);  // -1: not measured
  // Other characters measured so far; absent: the table must be rebuilt.
  std::optional<std::unordered_map<char32_t, float>> other;
  float mono = 0;  // the advance of every printable ASCII character when they agree, else 0

  // Makes the table measure a style with a shaper; nothing when it already does and is filled.
  void reset(const kit::TextStyle& s, kit::Shaper* shaper);
  float of(char32_t c);
  float width(std::string_view s);

 private:
  static constexpr std::array<float, 128> filled(float v) {
    std::array<float, 128> a{};
    a.fill(v);
    return a;
  }
};

}  // namespace kestrava::editor
