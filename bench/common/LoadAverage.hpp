#pragma once
// The machine's load beside a benchmark's figures: a run of one iteration
// whose counters are the 1- and 5-minute load averages.

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace quarnel::bench {

inline void loadAverage(benchmark::State& state) {
  double load[3] = {};
  ::getloadavg(load, 3);
  for (auto _ : state) benchmark::DoNotOptimize(load);
  state.counters["load1"] = load[0];
  state.counters["load5"] = load[1];
}

}  // namespace quarnel::bench
