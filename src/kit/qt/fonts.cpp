/*
 * Turns a text style into a QFont with an explicit chain of families: the style's own or the UI
 * default, the Chinese face of matching pitch, then emoji.
 */
#include "kit/qt/fonts.h"

#include <algorithm>
#include <cmath>

#include <QFontDatabase>
#include <QStringList>

#include "kit/qt/qt_text.h"

namespace kestrava::kit::qt {
namespace {

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

QString FallbackFor(const QString& family) {
  return QFontDatabase::isFixedPitch(family) ? qstr(CjkMonoFallback) : qstr(CjkUiFallback);
}

QFont FontFor(const TextStyle& style) {
  const QString family = style.family.empty() ? qstr(UiFamily) : ToQString(style.family);
  QFont f;
  f.setFamilies(QStringList{family, FallbackFor(family), qstr(EmojiFallback)});
  // Rounds to whole pixels and keeps at least 1, since Qt refuses a pixel size of zero or less:
  // 13.6 gives 14, 0.2 gives 1.
  f.setPixelSize(std::max(1, int(std::lround(style.size))));
  f.setWeight(QFont::Weight(std::clamp(style.weight, 1, 1000)));
  f.setItalic(style.italic);
  // Unhinted outlines keep advances fractional and the same on every platform plugin.
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
  return f;
}

}  // namespace kestrava::kit::qt
