/*
 * Keeps one sub-view per distinct font and height factor and lets it lay out the lines styled that
 * way. setLineStyles stores a sorted list and marks it dirty; refreshLineHeights then turns the
 * list into row heights and drops sub-views no longer in use. Sub-views are found or made in
 * styledView, which copies the parent's text and settings into them on each call.
 */
#include "editor/view/line_styles.h"

#include <algorithm>

namespace kestrava::editor {

void view::setLineStyles(std::span<const LineStyle> styles) {
  lineStyles.clear();
  for (const LineStyle& s : styles) {
    if (s.Line < 0) continue;
    appLineStyle a;
    static_cast<LineStyle&>(a) = s;
    lineStyles.push_back(std::move(a));
  }
  std::stable_sort(lineStyles.begin(), lineStyles.end(),
                   [](const appLineStyle& a, const appLineStyle& b) { return a.Line < b.Line; });
  // The sort is stable, so of several styles for one line the first one given is kept.
  auto dup = std::unique(lineStyles.begin(), lineStyles.end(),
                         [](const appLineStyle& a, const appLineStyle& b) { return a.Line == b.Line; });
  lineStyles.erase(dup, lineStyles.end());
  for (appLineStyle& s : lineStyles) s.at = text.LineStart(s.Line);
  stylesDirty = true;
}

const appLineStyle* view::lineStyle(int line) const {
  auto it = std::lower_bound(lineStyles.begin(), lineStyles.end(), line,
                             [](const appLineStyle& s, int l) { return s.Line < l; });
  return it != lineStyles.end() && it->Line == line ? &*it : nullptr;
}

lineStyleKey view::styleKey(const LineStyle& s) const {
  // unset fields inherit: a style can add italic or thickening, never take them away
  kit::Font f = s.Font;
  if (f.family.empty()) f.family = font.family;
  if (!(f.size > 0)) f.size = font.size;
  if (f.weight == 0) f.weight = font.weight;
  if (!f.italic) f.italic = font.italic;
  if (f.features.empty()) f.features = font.features;
  if (f.language.empty()) f.language = font.language;
  if (!f.thicken) f.thicken = font.thicken;
  // Without its own factor a style keeps the view's ratio: line height 20 at font size 16 gives
  // 1.25, whatever the style's size.
  const float factor = s.LineHeight > 0 ? s.LineHeight : lineHeight / font.size;
  return {std::move(f), factor};
}

view& view::styledView(const LineStyle& s) {
  lineStyleKey key = styleKey(s);
  auto it =
      std::find_if(styleViews.begin(), styleViews.end(), [&](const auto& kv) { return kv.first == key; });
  if (it == styleViews.end()) {
    styleViews.emplace_back(key, std::make_unique<view>());
    it = std::prev(styleViews.end());
  }
  view& sub = *it->second;
  sub.styleGen = styleGen;
  // Must come before the copies below, which overwrite the values compared here.
  if (sub.version != version || sub.buf != buf || sub.hl != hl) sub.dropLines();
  sub.buf = buf;
  sub.text = text;
  sub.version = version;
  sub.hl = hl;
  sub.parent = this;
  sub.sys = sys;
  sub.setStyle(tabSize, key.height, scale, key.font);
  if (theme) sub.setTheme(*theme);
  sub.setWrap(wrap, wrapWidth);
  return sub;
}

void view::refreshLineHeights() {
  if (!stylesDirty) return;
  stylesDirty = false;
  if (lineStyles.empty() && heights.styles.empty() && styleViews.empty()) return;
  ++styleGen;
  heights.styles.clear();
  for (const appLineStyle& s : lineStyles) heights.styles.push_back({s.Line, styledView(s).lineHeight});
  heights.dirty = true;
  // styledView stamped each sub-view in use with the new styleGen; the rest belong to no style
  // now.
  std::erase_if(styleViews, [&](const auto& kv) { return kv.second->styleGen != styleGen; });
}

void view::invalidateStyledLines() {
  for (auto& [key, sub] : styleViews) sub->dropLines();
}

}  // namespace kestrava::editor
