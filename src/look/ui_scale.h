#pragma once
// The UI scale: one factor for every text size of the workbench's views, from the
// UI font-size setting. Written and read on the UI thread.

namespace kestrava::look {

// The scale becomes size / 13 when size is above 0, else 1.
void setUIFontScale(float size);
// size times the UI scale; size unchanged when the scale is 1 or not above 0.
float uiText(float size);

}  // namespace kestrava::look
