// Comparing two 1920 × 1080 frames with the calibration applied and the
// marked frame drawn (goal 20 ms), calibrating from one (15 ms), ten
// seconds of 48 kHz stereo analysed (10 ms), and the expected frames of a
// 640 × 480 pattern design against the raw vvp run of its testbench (at
// most three times as long). The machine's load is printed beside them.

#include "avcapture/AudioAnalysis.hpp"
#include "avcapture/ColourCalibration.hpp"
#include "avcapture/ExpectedFrame.hpp"
#include "avcapture/FrameComparison.hpp"
#include "avcapture/FrameFixtures.hpp"
#include "design/ModuleIndex.hpp"
#include "project/ProjectLayout.hpp"
#include "support/Files.hpp"
#include "tools/Runner.hpp"

#include "common/LoadAverage.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <regex>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Times frame comparison, calibration, audio analysis and the generation of expected frames. The
// two picture cases share one set of synthetic frames, in which the board's side is the expected
// picture passed through this matrix. The audio case makes its own tones. The last case copies a
// pattern design to a temporary folder, generates its expected frame, then runs the testbench
// compiled by that step on its own, to set the two times against each other. Inputs are prepared
// before the timed loops.
const std::array<std::array<double, 4>, 3> adapter{{{1.1, -0.05, -0.03, 5}, {-0.04, 1.08, -0.02, 6}, {-0.02, -0.05, 1.12, 3}}};

// Members are initialised in the order they are declared, so `expected` must stay first: the other
// three are made from it. The two board frames differ only in the last argument.
struct FullHD {
  CapturedFrame expected = test::gradientFrame(1920, 1080);
  CapturedFrame next = expected;
  CapturedFrame board = test::throughAdapter(expected, adapter, 2, 1);
  CapturedFrame boardNext = test::throughAdapter(expected, adapter, 2, 2);
};

// Built on the first call and kept for later ones. Both callers ask for it before their loop, so
// making the frames isn't timed.
const FullHD& fullHD() {
  static const FullHD frames;
  return frames;
}

void CompareFullHD(benchmark::State& state) {
  const auto& f = fullHD();
  const auto calibration = ColourCalibration::make(f.expected, f.board);
  if (!calibration) return state.SkipWithError("no calibration");
  // Two expected frames against two captured ones, copied here so that the loop times only the
  // comparison and the drawing of one marked frame.
  const std::vector<CapturedFrame> expected{f.expected, f.next}, captured{f.board, f.boardNext};
  for (auto _ : state) {
    const auto result = FrameComparison::compare(expected, captured, *calibration);
    benchmark::DoNotOptimize(FrameComparison::markedFrame(*result, f.board));
  }
}

void CalibrateFullHD(benchmark::State& state) {
  const auto& f = fullHD();
  for (auto _ : state) benchmark::DoNotOptimize(ColourCalibration::make(f.expected, f.board));
}

void AnalyseTenSecondsOfStereo(benchmark::State& state) {
  std::vector<std::int16_t> samples;
  // Ten seconds of two interleaved channels, 960,000 samples, first channel first.
  samples.reserve(48000 * 10 * 2);
  for (int i = 0; i < 48000 * 10; ++i) {
    // At 1000 Hz a period is 48 samples, so i = 12 gives the peak of 12000, well inside 16 bits.
    // The second channel has another pitch and level, so the two can't be mistaken for each other.
    samples.push_back(std::int16_t(std::lround(12000 * std::sin(2 * std::numbers::pi * 1000 * i / 48000))));
    samples.push_back(std::int16_t(std::lround(8000 * std::sin(2 * std::numbers::pi * 440 * i / 48000))));
  }
  for (auto _ : state) benchmark::DoNotOptimize(AudioAnalysis::analyse(samples, 2, 48000));
}

// The pattern design at 640 × 480, in a fresh folder.
struct PatternAt640 {
  // The process id keeps runs at the same time out of each other's folder.
  fs::path folder = fs::temp_directory_path() / ("quarnel-capture-bench-" + std::to_string(::getpid()));
  ExpectedFrame::Inputs inputs{{}, {}, {}};
  // Stays false when the project doesn't load; the benchmark checks it before using `inputs`.
  bool ready = false;

  PatternAt640() {
    // Clears what an earlier process with the same id may have left, since the copy reports an
    // error on files that already exist.
    fs::remove_all(folder);
    fs::copy(fs::path(QUARNEL_TESTS_DIR) / "avcapture/fixtures/hdmi_pattern", folder, fs::copy_options::recursive);
    const fs::path source = folder / "src/hdmi_pattern.v";
    std::string text = *readFile(source);
    // Each parameter's number is replaced in the source text, so H_ACTIVE becomes 640. A name that
    // isn't found in this exact form leaves the text as it was, with no error. The totals of 660
    // by 486 leave 20 columns and 6 lines outside the picture, and both sync values fall there.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"H_ACTIVE", "640"}, {"V_ACTIVE", "480"}, {"H_TOTAL", "660"}, {"V_TOTAL", "486"}, {"H_SYNC", "645"}, {"V_SYNC", "482"}})
      text = std::regex_replace(text, std::regex("parameter " + name + " = [0-9]+"), "parameter " + name + " = " + value);
    // The temporary stream closes at the end of this statement, so the project and the module
    // index below read the changed source.
    std::ofstream(source) << text;
    auto project = ProjectFile::load(folder / "pattern.quarnel");
    if (!project) return;
    inputs.project = *project;
    inputs.resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
    const auto files = ProjectLayout::files(project->project, folder);
    inputs.ports = ModuleIndex::indexFile(files->sources).ports("hdmi_pattern").value_or(std::vector<VerilogStructure::Port>{});
    ready = true;
  }
  ~PatternAt640() { fs::remove_all(folder); }
  // Returns the first match in the build folder, in no set order, or nothing. The iterator throws
  // if that folder doesn't exist, so call this after a successful generate.
  std::optional<fs::path> compiled() const {
    for (const auto& entry : fs::recursive_directory_iterator(folder / "build"))
      if (entry.path().extension() == ".vvp" || entry.path().filename() == "a.out") return entry.path();
    return std::nullopt;
  }
};

void ExpectedFrameAt640(benchmark::State& state) {
  PatternAt640 pattern;
  if (!pattern.ready) return state.SkipWithError("the pattern design didn't load");
  double generated = 0, raw = 0;
  for (auto _ : state) {
    // Removed each time, so that no iteration finds the key file of the one before.
    fs::remove(pattern.folder / ExpectedFrame::keyPath);
    const auto began = std::chrono::steady_clock::now();
    const auto result = ExpectedFrame::generate(pattern.inputs, {});
    generated += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (!result) return state.SkipWithError("the simulation failed");
    const auto file = pattern.compiled();
    if (!file) return state.SkipWithError("no compiled testbench found");
    Runner::Request run;
    run.executable = "/usr/bin/vvp";
    run.arguments = {file->string(), "+frame=build/hdmi/raw"};
    // The relative +frame path is resolved from here, so the raw run also writes inside the
    // pattern's folder.
    run.workingDirectory = pattern.folder;
    run.timeout = std::chrono::seconds(600);
    const auto rawBegan = std::chrono::steady_clock::now();
    const auto ran = Runner::run(run, [](const Runner::Line&) {});
    raw += std::chrono::duration<double>(std::chrono::steady_clock::now() - rawBegan).count();
    benchmark::DoNotOptimize(ran);
  }
  state.counters["expected_s"] = generated / double(state.iterations());
  state.counters["raw_vvp_s"] = raw / double(state.iterations());
  // The quotient of the summed times: 6 s generated against 2 s raw gives 3, the most the goal
  // allows.
  state.counters["ratio"] = raw > 0 ? generated / raw : 0;
}

// Benchmarks run in the order they are registered, so the load is read before the timed cases add
// to it.
BENCHMARK(bench::loadAverage)->Iterations(1);
BENCHMARK(CompareFullHD)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(CalibrateFullHD)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(AnalyseTenSecondsOfStereo)->Unit(benchmark::kMillisecond)->Iterations(30);
// vvp runs in a process of its own, whose work this process's CPU time would leave out, hence wall
// time.
BENCHMARK(ExpectedFrameAt640)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
