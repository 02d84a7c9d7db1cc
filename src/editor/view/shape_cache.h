#pragma once
// Shaped paragraph layouts kept across frames in two generations: what the current and the
// previous frame used. A layout no frame asks for is dropped at the end of the next one, so
// the cache follows what is on screen. UI thread only.
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kit/shaper.h"
#include "kit/text_style.h"

namespace kestrava::editor {

struct shapeKey {
  std::string text;
  std::string spans;  // encoded style spans; empty for plain text
  friend bool operator==(const shapeKey&, const shapeKey&) = default;
};

struct shapeKeyView {
  std::string_view text, spans;
};

struct shapeKeyHash {
  using is_transparent = void;
  size_t operator()(const shapeKey& k) const { return (*this)(shapeKeyView{k.text, k.spans}); }
  size_t operator()(const shapeKeyView& k) const;
};

struct shapeKeyEqual {
  using is_transparent = void;
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    return std::string_view(a.text) == std::string_view(b.text) &&
           std::string_view(a.spans) == std::string_view(b.spans);
  }
};

struct shapeCache {
  using map = std::unordered_map<shapeKey, kit::LayoutPtr, shapeKeyHash, shapeKeyEqual>;

  kit::TextStyle style;
  kit::Shaper* sys = nullptr;
  map prev, cur;

  // The layout of a text with style spans in a style; `encoded` is the spans' encoding
  // (kit::Shaper::EncodeSpans), which keys the cache. Another style drops both generations.
  kit::LayoutPtr getSpans(std::string_view text, std::string_view encoded,
                          std::span<const kit::StyleSpan> spans, const kit::TextStyle& s);
  // A plain text in the cache's style.
  kit::LayoutPtr get(std::string_view text) { return getSpans(text, {}, {}, style); }
  // The current generation becomes the previous one.
  void endFrame();
  // Shapes with another shaper; what the old one shaped is dropped.
  void bind(kit::Shaper* shaper);
  void setStyle(const kit::TextStyle& s);
  void drop();
};

}  // namespace kestrava::editor
