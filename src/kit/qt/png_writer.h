#pragma once
// PNG files of rasters, written with zlib: Qt's image writer loads every image plugin there
// is (and their libraries) to ask whether one would rather write the format, which took a
// good part of the program's start, where the logo is rounded and written once.
#include <string>

#include "base/error.h"
#include "kit/image.h"

namespace kestrava::kit::qt {

// An 8-bit RGBA PNG of the raster, unfiltered rows; fails for an empty raster.
Result<std::string> WritePng(const Raster& r);

}  // namespace kestrava::kit::qt
