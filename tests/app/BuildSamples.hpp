/*
 * Makes in-memory values that a test can put straight into a model, with no tool run and no file
 * read. sampleBuild derives a whole run from two figures, and sampleComparison calls it again with
 * other figures to get the earlier side, while sampleSimulation stands apart from both. A run's id
 * is random on every call, so two samples with equal figures still count as different runs. A test
 * that needs a comparison to match its build has to pass on that very run.
 */
#pragma once
// A build and a simulation with something in every report section, for the
// report's tests and its review images.

#include "flow/BuildComparison.hpp"
#include "simulation/SimulationRun.hpp"

#include <chrono>

namespace quarnel::test {

// lutsUsed has to be at least 152, or u_uart's share turns negative. With the default, 12 in the
// top, 140 in u_div and 212 - 152 = 60 in u_uart add up to 212.
inline BuildRun sampleBuild(std::int64_t lutsUsed = 212, double achievedMHz = 131.2) {
  using Phase = BuildReport::Phase;
  using namespace std::chrono;
  BuildRun run;
  run.id = Uuid::random();
  run.started = Date(sys_days{year{2026} / 12 / 17} + hours{9} + minutes{41});
  run.toolchain = "2024-11-01";
  BuildReport synthesis{.phase = Phase::synthesis, .duration = 2'400'000'000'000'000'000LL};
  InstanceUsage usage;
  const auto counts = [](std::int64_t lut, std::int64_t ff) {
    InstanceUsage::Counts c;
    c.lut = lut;
    c.ff = ff;
    return c;
  };
  // An instance's own counts come first, then those with everything below it. The empty path is
  // the top.
  usage.instances = {{"", counts(12, 8), counts(lutsUsed, 60)},
                     {"u_div", counts(140, 30), counts(140, 30)},
                     {"u_uart", counts(lutsUsed - 152, 22), counts(lutsUsed - 152, 22)}};
  usage.totals = counts(lutsUsed, 60);
  synthesis.instances = usage;
  BuildReport place{.phase = Phase::placeAndRoute, .duration = 5'100'000'000'000'000'000LL};
  place.utilization = std::vector<BuildReport::Resource>{
      {"ICESTORM_LC", lutsUsed, 1280}, {"ICESTORM_RAM", 0, 16}, {"SB_IO", 7, 112}, {"SB_GB", 8, 8}, {"ICESTORM_PLL", 2, 1}};
  place.timing = BuildReport::Timing{{{"clk$SB_IO_IN_$glb_clk", achievedMHz, 12.0}},
                                     {{"a", "b", 7.62, {"src/blinky.v:12"}}}};
  BuildReport pack{.phase = Phase::pack, .duration = 300'000'000'000'000'000LL};
  // The order counts: sampleComparison takes reports[0] for synthesis, and a test adds its
  // bitstream to reports[2].
  run.reports = {synthesis, place, pack};
  SeedSweep::Record sweep;
  for (const std::optional<std::int64_t> seed : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{1},
                                                 std::optional<std::int64_t>{2}}) {
    SeedSweep::Outcome outcome;
    outcome.candidate = {seed};
    // An empty optional differs from 2, so the default seed has reported too and seed 2 alone has
    // no clocks.
    outcome.reported = seed != 2;
    if (outcome.reported) outcome.clocks = {{"clk$SB_IO_IN_$glb_clk", seed ? 140.5 : achievedMHz, 12.0}};
    sweep.outcomes.push_back(outcome);
  }
  sweep.chosen = {1};
  sweep.best = {1};
  sweep.parallel = 3;
  run.sweep = sweep;
  return run;
}

/// The sample build compared with an earlier one that used fewer LUTs, ran
/// faster and had a warning since resolved.
inline BuildComparison sampleComparison(const BuildRun& later) {
  // u_uart gets 190 - 152 = 38 LUTs here against 60 in the default build.
  BuildRun earlier = sampleBuild(190, 142.0);
  earlier.started -= std::chrono::hours(2);
  earlier.reports[0].diagnostics = {{BuildDiagnostic::Severity::warning, "Identifier `b' is implicitly declared."}};
  return BuildComparison::make(earlier, later);
}

inline SimulationRun sampleSimulation() {
  using namespace std::chrono;
  SimulationRun run;
  run.id = Uuid::random();
  run.started = Date(sys_days{year{2026} / 12 / 17} + hours{9} + minutes{45});
  run.testbench = "sim/blinky_tb.v";
  run.status = SimulationRun::Status::failed;
  run.duration = 0.42;
  run.toolchain = "2024-11-01";
  run.logPath = "build/.sim/run.log";
  SimulationOutcome outcome;
  outcome.endTime = SimulationOutcome::EndTime{2500, "1ns"};
  outcome.failures = {{SimulationOutcome::Message::Kind::fail, "led is 9, expected 3", "sim/blinky_tb.v", 31, 640},
                      {SimulationOutcome::Message::Kind::error, "counter overflowed", std::nullopt, std::nullopt, 2100}};
  outcome.warnings = {{SimulationOutcome::Message::Kind::warning, "no reset before the first edge", "sim/blinky_tb.v",
                       18, 0}};
  // The 45 lines are more than the report shows, so its cut can be tested.
  for (int i = 0; i < 45; ++i) outcome.output.push_back("t=" + std::to_string(i * 50) + " led=" + std::to_string(i % 32));
  run.outcome = outcome;
  return run;
}

}  // namespace quarnel::test
