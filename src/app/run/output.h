#pragma once
// The output panel's limits and the small pure steps of its views.
#include <chrono>
#include <cstddef>
#include <string>

#include "kit/color.h"
#include "kit/theme.h"
#include "task/output_line.h"

namespace kestrava::app {

// Lines the panel keeps; appendOut drops the oldest beyond it.
inline constexpr size_t kOutMax = 8000;
// A pump posts at most this many lines at once, and what it holds at every tick.
inline constexpr size_t kOutBatch = 200;
inline constexpr std::chrono::milliseconds kOutTick{60};

// The folder a command runs in when none is given: TMPDIR, else the system's.
std::string tempFolder();
// "15:04:05" in local time.
std::string clockText(std::chrono::system_clock::time_point t);
kit::Color outColour(const kit::Theme& th, task::OutKind k);

}  // namespace kestrava::app
