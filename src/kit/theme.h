#pragma once
// The theme record: colour roles and metrics shared by every view of a window.
#include <string>

#include "base/clock.h"
#include "kit/color.h"

namespace kestrava::kit {

// How scroll containers paint their bars. Thumb colours with alpha 0 take the theme's
// scrollbar colour (hovered and active thumbs a little more opaque).
struct ScrollbarStyle {
  float trackWidth = 10;  // the strip along the edge that reacts to the pointer
  float thumbWidth = 6;
  float radius = 3;
  float minThumb = 24;  // shortest thumb length
  Color track;          // alpha 0: no track painted
  Color thumb, thumbHovered, thumbActive;
  friend bool operator==(const ScrollbarStyle&, const ScrollbarStyle&) = default;
};

struct Theme {
  bool dark = true;
  Color background, surface, hoveredSurface, pressedSurface, border;
  Color text, textMuted;
  Color accent, accentHovered, accentPressed, accentInactive, textOnAccent;
  Color danger, warning, success;
  Color selection, inverse, textOnInverse;
  Color focus;
  float focusRingWidth = 2, focusRingOffset = 1;
  Color scrollbar;  // the scrollbar colour role
  float scrollbarWidth = 8;
  ScrollbarStyle scrollbarStyle;
  float cornerRadius = 8;
  float spacing = 4;  // the spacing unit
  float fontSize = 13;
  std::string fontFamily;  // empty: the platform's UI font
  Duration tooltipDelay = std::chrono::milliseconds(600);

  // The scrollbar style with the theme's colour and width filled in.
  ScrollbarStyle resolvedScrollbar() const;
  // Light when the background's luma is above one half.
  bool light() const { return IsLight(background); }
};

// The toolkit's base themes; views start from a copy and override roles.
Theme DarkTheme();
Theme LightTheme();

}  // namespace kestrava::kit
