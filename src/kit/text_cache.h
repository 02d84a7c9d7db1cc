#pragma once
// Shaped texts of text elements, reused across frames by element and by content. An
// element's slot remembers the entry it used, so an unchanged element costs one
// comparison; a text that moved to another element (an insertion above it shifts the
// ids of its positional siblings) is found by its content. Entries that no element of
// the last two trees holds are dropped when they outnumber the held ones. Not for use
// outside src/kit.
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
  LayoutPtr layout;  // also held by the elements that use it
};

// Where an element found its text last time; valid while the cache's epoch is unchanged.
struct TextSlot {
  const ShapedKey* key = nullptr;
  ShapedEntry* entry = nullptr;
  uint64_t epoch = 0;
};

class TextCache {
 public:
  // Before a frame's layout: a new font generation of the shaper empties the cache.
  void startFrame(const Shaper& shaper);
  // Whether layouts shaped before this frame are still the shaper's.
  bool fresh() const { return !renewed_; }
  // The text shaped in the style at the wrap width (0: one line).
  LayoutPtr get(Shaper& shaper, TextSlot* slot, std::string_view text, const TextStyle& style, float wrap);
  // After a frame's layout: drops the entries no element holds when they outnumber the
  // ones held at the last drop.
  void endFrame();
  size_t size() const { return map_.size(); }

 private:
  std::unordered_map<ShapedKey, ShapedEntry, ShapedKeyHash, ShapedKeyEq> map_;
  uint64_t epoch_ = 1, generation_ = 0;
  size_t held_ = 0;       // entries left by the last drop
  bool renewed_ = false;  // the generation changed at this frame's start
};

}  // namespace kestrava::kit::detail
