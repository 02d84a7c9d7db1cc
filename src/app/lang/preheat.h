#pragma once
// Documentation pre-translation: the state of a run and the time its summary shows.
#include <chrono>
#include <cstdint>
#include <string>

namespace kestrava::app {

// A pre-translation run: under way or not, the texts answered in it (translated or not) and
// the translations it stored. Reset when the run ends.
struct preheatState {
  bool running = false;
  int64_t done = 0;
  int64_t added = 0;
};

// A duration rounded to whole seconds as Go prints it: "0s", "45s", "1m23s", "1h2m3s".
std::string roundedSeconds(std::chrono::nanoseconds d);

}  // namespace kestrava::app
