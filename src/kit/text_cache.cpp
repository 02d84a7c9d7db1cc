/*
 * Finds or creates the shaped layout of a text. A frame calls startFrame(), then get() for its
 * texts, then endFrame(). Slots point straight into map_, so whatever removes entries must also
 * raise epoch_, which makes older slots fall back to the lookup by content.
 */
#include "kit/text_cache.h"

#include <cstring>

namespace kestrava::kit::detail {

namespace {

size_t mixIn(size_t h, size_t v) { return h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2)); }

size_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace

size_t ShapedKeyHash::operator()(const ShapedKeyView& k) const {
  std::hash<std::string_view> hs;
  size_t h = hs(k.text);
  h = mixIn(h, hs(k.style->family));
  h = mixIn(h, bitsOf(k.style->size));
  // Packs weight and slant into one number: 400 upright gives 800, 400 italic 801.
  h = mixIn(h, size_t(k.style->weight) * 2 + (k.style->italic ? 1 : 0));
  for (const std::string& f : k.style->features) h = mixIn(h, hs(f));
  return mixIn(h, bitsOf(k.wrap));
}

void TextCache::startFrame(const Shaper& shaper) {
  renewed_ = shaper.generation() != generation_;
  if (!renewed_) return;
  generation_ = shaper.generation();
  map_.clear();
  epoch_++;
  held_ = 0;
}

LayoutPtr TextCache::get(Shaper& shaper, TextSlot* slot, std::string_view text, const TextStyle& style,
                         float wrap) {
  // The epoch is compared first because the slot's pointers may dangle after a drop. A new slot
  // has epoch 0 and epoch_ starts at 1, so its null key is not read.
  if (slot && slot->epoch == epoch_ && slot->key->wrap == wrap && slot->key->text == text &&
      slot->key->style == style)
    return slot->entry->layout;
  ShapedKeyView view{text, &style, wrap};
  auto it = map_.find(view);
  if (it == map_.end())
    it = map_.emplace(ShapedKey{std::string(text), style, wrap}, ShapedEntry{shaper.shape(text, style, {}, wrap)})
             .first;
  if (slot) *slot = {&it->first, &it->second, epoch_};
  return it->second.layout;
}

void TextCache::endFrame() {
  // With 1000 entries held at the last drop, nothing is scanned until the map exceeds 2256.
  if (map_.size() <= 2 * held_ + 256) return;
  // Nodes of this tree and the last one hold what they show; the cache's own reference
  // is then not the only one.
  size_t before = map_.size();
  std::erase_if(map_, [](const auto& kv) { return kv.second.layout.use_count() == 1; });
  held_ = map_.size();
  if (held_ != before) epoch_++;
}

}  // namespace kestrava::kit::detail
