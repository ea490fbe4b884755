// The answer builders on typical inputs: a build summary against the
// previous comparable run of a 200-run history, the project information
// of a project with 200 files, and a board of 100 signals.

#include "answers/AnswerEncoding.hpp"
#include "answers/BoardAnswers.hpp"
#include "answers/BuildSummary.hpp"
#include "answers/ProjectInfo.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace quarnel::AgentSummary {
namespace {

// Depends on `index` alone apart from the shared constants, so every execution of the bench
// measures the same data.
BuildRun typicalRun(int index) {
  BuildRun run;
  // Splits the index over the last two bytes to give each run its own id: 199 becomes 0 and 199,
  // 300 becomes 1 and 44. Ids would repeat from 65,536 on.
  run.id.bytes[14] = static_cast<std::uint8_t>(index >> 8);
  run.id.bytes[15] = static_cast<std::uint8_t>(index);
  // A higher index is an older run, so a history filled from index 0 upwards has the newest run
  // first.
  run.started = Date(std::chrono::seconds(1'000'000 - index));
  // Every seventh run has the other part. Run 0 is an up5k, and the next run with the same target
  // is run 7, with six hx8k runs in between.
  run.target = {"ice40", index % 7 == 0 ? "up5k" : "hx8k", "ct256", std::nullopt};
  BuildReport synthesis, placement, pack;
  placement.phase = BuildReport::Phase::placeAndRoute;
  pack.phase = BuildReport::Phase::pack;
  synthesis.instances = InstanceUsage{};
  for (int i = 0; i < 60; ++i) {
    InstanceUsage::Counts counts;
    // Shifts the counts from run to run, so a comparison finds changes: unit 10 has 120 LUTs in
    // run 0 and 127 in run 7.
    counts.lut = 100 + (i * 7 + index) % 50;
    counts.ff = 40 + i;
    synthesis.instances->instances.push_back({"core.unit" + std::to_string(i), counts, counts});
  }
  // Every third message is an info, which makes 50 infos and 100 warnings. The memory names shift
  // by index % 5: run 0 names mem_0 to mem_149 and run 7 mem_2 to mem_151, so their texts overlap
  // without being equal.
  for (int i = 0; i < 150; ++i)
    synthesis.diagnostics.push_back({i % 3 ? BuildDiagnostic::Severity::warning : BuildDiagnostic::Severity::info,
                                     "Replacing memory \\mem_" + std::to_string(i + index % 5) + " with list of registers",
                                     "src/core.v", i, std::nullopt, "yosys", std::nullopt});
  placement.commandLine = {"nextpnr-ice40", "--seed", std::to_string(index)};
  placement.utilization = std::vector<BuildReport::Resource>{
      {"ICESTORM_LC", 5000 + index, 7680}, {"ICESTORM_RAM", 12, 32}, {"SB_IO", 40, 206}, {"SB_GB", 4, 8}};
  // The clk figure moves between 48 and 57 with the index, 48 in run 0 and 55 in run 7, while
  // pll_out is the same in every run.
  placement.timing = BuildReport::Timing{{{"clk", 48.0 + index % 10, 50.0}, {"pll_out", 96.5, 100.0}}, {}};
  for (int i = 0; i < 20; ++i)
    placement.timing->criticalPaths.push_back(
        {"a" + std::to_string(i), "b", 10.0 + i, {"src/core.v:10", "src/core.v:11", "/usr/share/x.v:1"}});
  pack.artifacts = {{BuildReport::Artifact::Kind::bitstream, "build/top.bin"}};
  run.reports = {synthesis, placement, pack};
  return run;
}

void BM_BuildSummaryOverAHistory(benchmark::State& state) {
  std::vector<BuildRun> history;
  for (int i = 0; i < 200; ++i) history.push_back(typicalRun(i));
  for (auto _ : state) {
    // The search is inside the loop because finding the earlier run is part of the measured cost.
    // The pointer refers into `history`, which must not change while it is in use.
    const auto* earlier = history.front().previousComparable(history);
    benchmark::DoNotOptimize(answerText(buildSummary(history.front(), earlier)));
  }
}
BENCHMARK(BM_BuildSummaryOverAHistory)->Unit(benchmark::kMillisecond);

void BM_ProjectInfo(benchmark::State& state) {
  const auto& database = DeviceDatabase::shared().value();
  Project project;
  project.name = "Core";
  project.target = {"ice40", "hx8k", "ct256", std::nullopt};
  ProjectLayout::Files files;
  const std::filesystem::path root = std::filesystem::temp_directory_path();
  // These are only paths: nothing is written to disk under them.
  for (int i = 0; i < 200; ++i) files.sources.push_back(root / ("src/unit" + std::to_string(i) + ".v"));
  // Run 1 is an hx8k in the ct256 package, the same target as the project's.
  const auto last = typicalRun(1);
  for (auto _ : state)
    benchmark::DoNotOptimize(answerText(projectInfo(project, root, {&files, nullptr, &database, nullptr, &last})));
}
BENCHMARK(BM_ProjectInfo)->Unit(benchmark::kMillisecond);

void BM_BoardDetail(benchmark::State& state) {
  BoardDefinition board;
  board.id = "board";
  for (int i = 0; i < 100; ++i) {
    BoardSignal signal;
    // Builds two interleaved buses of 50 signals each. Signal 6 is gpio[3] on P6 and signal 7 is
    // led[3] on P7.
    signal.name = (i % 2 ? "led[" : "gpio[") + std::to_string(i / 2) + "]";
    signal.pin = "P" + std::to_string(i);
    signal.group = i % 2 ? "LEDs" : "GPIO";
    board.signals.push_back(signal);
  }
  for (auto _ : state) benchmark::DoNotOptimize(answerText(boardDetail(board, &DeviceDatabase::shared().value())));
}
BENCHMARK(BM_BoardDetail)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarnel::AgentSummary
BENCHMARK_MAIN();
