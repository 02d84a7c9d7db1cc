#pragma once
// The kit's text shaper over Qt's text engine (QTextLayout, QFontMetricsF,
// QFontDatabase). Layouts carry their QTextLayout as native data so that QtPainter can
// draw them. UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QMetaObject>
#include <QTextLayout>

#include "kit/qt/qt_text.h"
#include "kit/shaper.h"

namespace kestrava::kit::qt {

// What a layout keeps of Qt's side: the UTF-16 text with its position map and the
// laid-out QTextLayout. Qt lays inline objects out at no width; the kit's glyphs give them
// theirs, so drawing shifts Qt's glyphs by the difference.
struct NativeLayout {
  explicit NativeLayout(std::string_view utf8) : text(utf8) {}
  QtText text;
  QTextLayout layout;
  std::vector<int> objects;  // code point positions where inline objects start, ascending

  bool isObject(int pos) const;
};

// The native data of a layout made by QtShaper, or null for other shapers' layouts.
const NativeLayout* NativeOf(const ParagraphLayout& l);

class QtShaper final : public Shaper {
 public:
  // Needs a QGuiApplication; watches its font database for changes.
  // cacheEntries bounds each of the cache's two generations.
  explicit QtShaper(size_t cacheEntries = DefaultCacheEntries);
  static constexpr size_t DefaultCacheEntries = 8192;
  ~QtShaper() override;
  QtShaper(const QtShaper&) = delete;
  QtShaper& operator=(const QtShaper&) = delete;

  LayoutPtr shape(std::string_view text, const TextStyle& style, std::span<const StyleSpan> spans = {},
                  float wrapWidth = 0) override;
  FontMetrics metrics(const TextStyle& style) override;
  uint64_t generation() const override { return generation_; }
  std::vector<FontFamily> families() override;

  // Drops every cached layout and starts a new generation (fonts were added or removed).
  void invalidate();

 private:
  LayoutPtr shapeUncached(std::string_view text, const TextStyle& style, std::span<const StyleSpan> spans,
                          float wrapWidth);
  std::string cacheKey(std::string_view text, const TextStyle& style, std::span<const StyleSpan> spans,
                       float wrapWidth) const;

  uint64_t generation_ = 1;
  size_t capacity_;
  // Two generations of layouts: a hit in the older one moves to the recent one; when the
  // recent one is full it becomes the older one. A working set up to the capacity stays
  // whole without the bookkeeping of a strict LRU order.
  std::unordered_map<std::string, LayoutPtr> recent_, older_;
  std::vector<FontFamily> families_;
  QMetaObject::Connection fontsChanged_;
};

}  // namespace kestrava::kit::qt
