#pragma once
// The text shaper: turns text in a style into paragraph layouts. The Qt backend shapes
// with Qt's text engine; tests use testing/fake_shaper.h. Called on the UI thread.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/paragraph.h"
#include "kit/text_style.h"

namespace kestrava::kit {

class Shaper {
 public:
  virtual ~Shaper() = default;

  // Shapes UTF-8 text. wrapWidth 0 keeps one line per "\n"-free text and every space
  // (code); a positive wrapWidth breaks lines at that width (UI text).
  virtual LayoutPtr shape(std::string_view text, const TextStyle& style,
                          std::span<const StyleSpan> spans = {}, float wrapWidth = 0) = 0;
  virtual FontMetrics metrics(const TextStyle& style) = 0;
  // Changes whenever fonts or caches change; layouts from an older generation are stale.
  virtual uint64_t generation() const = 0;
  virtual std::vector<FontFamily> families() = 0;

  // Character classes shared by every shaper (Unicode properties).
  static bool IsWordChar(char32_t r);       // L*, Nd or "_"
  static bool IsStandalone(char32_t r);     // CJK characters that form a word each
  static bool IsCombiningMark(char32_t r);  // M*
  // A deterministic text for the spans, usable in a cache key.
  static std::string EncodeSpans(std::span<const StyleSpan> spans);
};

}  // namespace kestrava::kit
