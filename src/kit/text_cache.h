#pragma once
// Shaped texts of text elements, reused across frames by element and by content. An
// element's slot remembers the entry it used, so an unchanged element costs one
// comparison; a text that moved to another element (an insertion above it shifts the
// ids of its positional siblings) is found by its content. Entries no frame used are
// dropped when they outnumber the used ones. Not for use outside src/kit.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kit/paragraph.h"
#include "kit/shaper.h"
#include "kit/text_style.h"

namespace kestrava::kit::detail {

struct ShapedKey {
  std::string text;
  TextStyle style;
  float wrap = 0;
};

// The same key without owning its text, for lookups.
struct ShapedKeyView {
  std::string_view text;
  const TextStyle* style;
  float wrap;
};

struct ShapedKeyHash {
  using is_transparent = void;
  size_t operator()(const ShapedKey& k) const { return (*this)(ShapedKeyView{k.text, &k.style, k.wrap}); }
  size_t operator()(const ShapedKeyView& k) const;
};

struct ShapedKeyEq {
  using is_transparent = void;
  static ShapedKeyView view(const ShapedKey& k) { return {k.text, &k.style, k.wrap}; }
  static ShapedKeyView view(const ShapedKeyView& k) { return k; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    ShapedKeyView x = view(a), y = view(b);
    return x.wrap == y.wrap && x.text == y.text && *x.style == *y.style;
  }
};

struct ShapedEntry {
  LayoutPtr layout;
  uint64_t used = 0;  // the last frame that used it
};

// Where an element found its text last time; valid while the cache's epoch is unchanged.
struct TextSlot {
  const ShapedKey* key = nullptr;
  ShapedEntry* entry = nullptr;
  uint64_t epoch = 0;
};

class TextCache {
 public:
  // The text shaped in the style at the wrap width (0: one line), for frame number frame.
  LayoutPtr get(Shaper& shaper, TextSlot* slot, std::string_view text, const TextStyle& style, float wrap,
                uint64_t frame);
  // After a frame's layout: drops unused entries when they outnumber the used ones.
  void endFrame(uint64_t frame);
  size_t size() const { return map_.size(); }

 private:
  void touch(ShapedEntry& e, uint64_t frame);
  std::unordered_map<ShapedKey, ShapedEntry, ShapedKeyHash, ShapedKeyEq> map_;
  uint64_t epoch_ = 1, generation_ = 0;
  size_t used_ = 0;  // entries used in the current frame
};

}  // namespace kestrava::kit::detail
