// Writing a pin capture: 10 s at 1,000 scans a second of 200 signals in
// which every scan changes some pins (goal: 50 ms).
#include "support/PinCaptureVCD.hpp"

#include <benchmark/benchmark.h>

#include <random>

namespace quarnel {
namespace {

void Write10SecondsOf200Signals(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back("pin[" + std::to_string(i) + "]");
  std::mt19937 random(3);
  std::vector<PinCaptureVCD::Change> changes;
  std::vector<bool> levels(200, false);
  for (int scan = 0; scan < 10'000; ++scan) {
    for (int k = 0; k < 20; ++k) levels[random() % 200].flip();
    changes.push_back({scan / 1000.0, levels});
  }
  const auto date = std::chrono::system_clock::now();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto text = PinCaptureVCD::write(names, changes, 10'000, 10.0, date, std::string("IDCODE 0x41113043"));
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(Write10SecondsOf200Signals)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarnel
