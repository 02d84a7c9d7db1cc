#pragma once
// The product mark: the two built-in logos decoded for the UI, shown with rounded
// corners, and the window icon made from them by rounding the bitmap's own corners.
// Thread contract: the decoded logos are made once (at start, on the main thread);
// logoImage and logoCard run on the UI thread; themeIconPNG may be called from any thread.
#include <string>
#include <string_view>

#include "kit/frame.h"
#include "kit/image.h"

namespace kestrava::look {

// The picture of PNG bytes; empty after logging "logo 解码失败，界面将不显示标识: %v".
kit::Image decodeLogo(std::string_view png);

struct Logos {
  kit::Image dark, light;  // for dark and light looks; empty when decoding failed
};
// Both built-in logos, decoded on first use (the dark one first).
const Logos& logos();

// Adds the logo of the frame's look at size by size with corners of round(0.22 x size),
// or nothing when that logo failed to decode.
void logoImage(kit::Frame& f, float size);
// A size-by-size column centring logoImage of the same size.
void logoCard(kit::Frame& f, float size);

// The PNG of the rounded window icon for the light or the dark look. Rounds both logos on
// the first call in the process, once even when called from several threads.
const std::string& themeIconPNG(bool light);

// New PNG bytes with transparent rounded corners, radius round(0.22 x the shorter side);
// the given bytes, logged, when they cannot be decoded or the result encoded.
std::string roundedPNG(std::string_view png);

}  // namespace kestrava::look
