#pragma once
// The one-minute load average as a benchmark counter: the machine is shared, so figures are
// read beside it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

inline void recordLoad(benchmark::State& state) {
  double l[1] = {0};
  getloadavg(l, 1);
  state.counters["load1"] = l[0];
}
