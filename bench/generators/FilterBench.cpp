/*
 * Times the planning of FIR and IIR filters and the writing of a planned filter's vectors and
 * testbench. Every request starts from one 4 kHz low-pass at 48 kHz, which the IIR cases then
 * alter, so a change to that base shifts all the results.
 */
#include "generation/filters/FilterGenerator.hpp"

#include <benchmark/benchmark.h>

namespace quarnel {
namespace {

FilterRequest lowPass(std::int64_t taps) {
  FilterRequest r;
  r.name = "lp";
  r.sampleRate = 48000;
  r.frequency = 4000;
  r.taps = taps;
  return r;
}

void PlanFir1023Taps(benchmark::State& state) {
  const auto request = lowPass(1023);
  for (auto _ : state) benchmark::DoNotOptimize(FilterGenerator::plan(request));
}
BENCHMARK(PlanFir1023Taps)->Unit(benchmark::kMillisecond);

void PlanFir63Taps(benchmark::State& state) {
  const auto request = lowPass(63);
  for (auto _ : state) benchmark::DoNotOptimize(FilterGenerator::plan(request));
}
BENCHMARK(PlanFir63Taps)->Unit(benchmark::kMillisecond);

void PlanEqualizer(benchmark::State& state) {
  auto request = lowPass(3);
  request.kind = FilterRequest::Kind::iir;
  request.response = FilterRequest::Response::peaking;
  request.gain = 6;
  for (auto _ : state) benchmark::DoNotOptimize(FilterGenerator::plan(request));
}
BENCHMARK(PlanEqualizer)->Unit(benchmark::kMillisecond);

void PlanIirOrder16(benchmark::State& state) {
  auto request = lowPass(3);
  // The base request always sets a tap count. It is cleared here so that the order describes the
  // filter instead.
  request.taps.reset();
  request.kind = FilterRequest::Kind::iir;
  // 200 Hz is 1/240 of the sample rate, which puts the poles close to z = 1, where coefficient
  // rounding matters most.
  request.frequency = 200;
  request.order = 16;
  for (auto _ : state) benchmark::DoNotOptimize(FilterGenerator::plan(request));
}
BENCHMARK(PlanIirOrder16)->Unit(benchmark::kMillisecond);

void PlanIirOrder4(benchmark::State& state) {
  // No order is set, so this case follows FilterRequest's default and would time another filter if
  // that changed.
  auto request = lowPass(3);
  request.taps.reset();
  request.kind = FilterRequest::Kind::iir;
  for (auto _ : state) benchmark::DoNotOptimize(FilterGenerator::plan(request));
}
BENCHMARK(PlanIirOrder4)->Unit(benchmark::kMillisecond);

void VectorsAndTestbench63Taps(benchmark::State& state) {
  // Planned once ahead of the loop, so the timing covers the two texts alone.
  const auto design = *FilterGenerator::plan(lowPass(63));
  for (auto _ : state) {
    benchmark::DoNotOptimize(FilterGenerator::vectorsText(design));
    benchmark::DoNotOptimize(FilterGenerator::testbenchText(design));
  }
}
BENCHMARK(VectorsAndTestbench63Taps)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
