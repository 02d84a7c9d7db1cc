/*
 * Looks a layout up in the current generation, then in the previous one, and shapes only when both
 * miss. A hit in the previous generation is entered in the current one, which carries it past the
 * next endFrame. Style and shaper are not part of the key, so changing either must empty both
 * maps.
 */
#include "editor/view/shape_cache.h"

#include <functional>

namespace kestrava::editor {

size_t shapeKeyHash::operator()(const shapeKeyView& k) const {
  size_t h = std::hash<std::string_view>{}(k.text);
  if (!k.spans.empty())
    h ^= std::hash<std::string_view>{}(k.spans) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}

kit::LayoutPtr shapeCache::getSpans(std::string_view text, std::string_view encoded,
                                    std::span<const kit::StyleSpan> spans, const kit::TextStyle& s) {
  setStyle(s);
  const shapeKeyView key{text, encoded};
  if (auto it = cur.find(key); it != cur.end()) return it->second;
  if (auto it = prev.find(key); it != prev.end()) {
    // kept for the frames to come
    return cur.emplace(shapeKey{std::string(text), std::string(encoded)}, it->second).first->second;
  }
  if (!sys) return nullptr;
  kit::LayoutPtr l = sys->shape(text, style, encoded.empty() ? std::span<const kit::StyleSpan>{} : spans);
  cur.emplace(shapeKey{std::string(text), std::string(encoded)}, l);
  return l;
}

void shapeCache::endFrame() {
  // After the swap `cur` holds the older generation, so clearing it drops what the ending frame
  // did not ask for.
  std::swap(prev, cur);
  cur.clear();
}

void shapeCache::bind(kit::Shaper* shaper) {
  if (shaper == sys) return;
  sys = shaper;
  drop();
}

void shapeCache::setStyle(const kit::TextStyle& s) {
  if (s == style) return;
  style = s;
  drop();
}

void shapeCache::drop() {
  prev.clear();
  cur.clear();
}

}  // namespace kestrava::editor
