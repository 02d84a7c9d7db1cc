#pragma once
// Font selection: the program's default families and the explicit Chinese fallbacks.
// Without them fontconfig picks the Japanese CJK face for Han characters.
#include <string_view>

#include <QFont>
#include <QString>

#include "kit/text_style.h"

namespace kestrava::kit::qt {

inline constexpr std::string_view UiFamily = "DejaVu Sans";
inline constexpr std::string_view MonoFamily = "DejaVu Sans Mono";
inline constexpr std::string_view CjkUiFallback = "Noto Sans CJK SC";
inline constexpr std::string_view CjkMonoFallback = "Noto Sans Mono CJK SC";
// Colour emoji, behind the Chinese faces: without it emoji show as empty boxes.
inline constexpr std::string_view EmojiFallback = "Noto Color Emoji";

// The font of a style: its family (the UI family when empty) followed by the Chinese
// face that matches its pitch and the emoji face; size in pixels, CSS weight, italic.
QFont FontFor(const TextStyle& style);

// The Chinese fallback that goes behind a family.
QString FallbackFor(const QString& family);

}  // namespace kestrava::kit::qt
