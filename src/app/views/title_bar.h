#pragma once
// The title bar's choice of logo picture.
#include "kit/image.h"
#include "kit/theme.h"
#include "look/logo.h"

namespace kestrava::app {

// The light-look logo on a light background, else the dark-look one; empty when that
// picture failed to decode.
const kit::Image& titleLogo(const kit::Theme& th, const look::Logos& logos);

}  // namespace kestrava::app
