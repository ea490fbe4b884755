// The workspace model's costs that a window feels: a write that changes
// nothing, opening a large project, and a burst of typing.
#include "project/GeneratedFolder.hpp"
#include "support/Executor.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/ProblemsModel.hpp"
#include "workspace/TextEditorDocument.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quarnel;
using namespace std::chrono_literals;

ModuleIndex indexOf(int files) {
  ModuleIndex index;
  for (int i = 0; i < files; ++i) {
    const std::string name = "unit" + std::to_string(i);
    index.update("/project/src/" + name + ".v",
                 utf16FromUtf8("module " + name + "(input clk, input [7:0] a, output reg [7:0] y);\n"
                               "  wire [7:0] t = a + 8'd1;\n  always @(posedge clk) y <= t;\nendmodule\n"));
  }
  return index;
}

// A write of an index equal to the stored one: compared, not told.
void unchangedModuleIndexWrite(benchmark::State& state) {
  Observed<ModuleIndex> field(indexOf(500));
  int told = 0;
  auto subscription = field.observe([&] { ++told; });
  for (auto _ : state) {
    state.PauseTiming();
    ModuleIndex same = field.get();
    state.ResumeTiming();
    benchmark::DoNotOptimize(field.set(std::move(same)));
  }
  if (told != 0) state.SkipWithError("an unchanged write was told");
}
BENCHMARK(unchangedModuleIndexWrite)->Unit(benchmark::kMicrosecond);

void pump(ManualExecutor& main, const std::function<bool()>& done) {
  while (!done()) {
    if (main.runPending() == 0) std::this_thread::sleep_for(50us);
  }
}

// From the window's start to the project's files: scan, project file and
// file lists of a folder of 20,000 entries.
void openingALargeProject(benchmark::State& state) {
  static const bench::GeneratedFolder folder;
  std::ofstream(folder.path() / "bench.quarnel")
      << R"({"schema":1,"name":"bench","target":{"family":"ice40","device":"up5k"},"top":"unit0"})";
  for (auto _ : state) {
    ManualExecutor main;
    auto model = WorkspaceModel::create(folder.path(), main);
    bool filesLoaded = false, done = false;
    auto subscription = model->projectFiles.observe([&] { filesLoaded = true; });
    const auto start = std::chrono::steady_clock::now();
    model->reloadTree([&] { done = true; });
    pump(main, [&] { return filesLoaded; });
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    pump(main, [&] { return done; });  // the design index is not part of the figure
    if (!model->project.get() || model->tree->value().children->empty()) state.SkipWithError("nothing loaded");
  }
}
BENCHMARK(openingALargeProject)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// 1,000 edits one after the other, then the autosave: one write.
void burstOfEdits(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / ("quarnel-bench-edits-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path source = folder / "top.v";
  std::ofstream(source) << "module top;\nendmodule\n";
  std::int64_t saves = 0;
  for (auto _ : state) {
    ManualExecutor main;
    auto model = WorkspaceModel::create(folder, main);
    model->select(source);
    auto subscription = model->file.observe([&] { ++saves; });
    auto& editor = dynamic_cast<TextEditorDocument&>(*model->document->value().bridge);
    for (int i = 0; i < 1000; ++i) {
      editor.replace(std::int64_t(editor.document().text().size()), 0, u"x");
      main.advance(10ms);
    }
    main.advance(1s);
    model->close();
  }
  state.counters["savesPerBurst"] = double(saves) / double(state.iterations());
  fs::remove_all(folder);
}
BENCHMARK(burstOfEdits)->Unit(benchmark::kMillisecond);

// A 200,000-line yosys log from a build's thread through the run feed into
// the console, drained on the main thread as a window drains it.
void buildLogIntoTheConsole(benchmark::State& state) {
  constexpr int lines = 200000;
  std::vector<std::string> log;
  for (int i = 0; i < lines; ++i)
    log.push_back("  " + std::to_string(i) + ". Executing ABC pass (technology mapping using ABC) for cell $abc$" +
                  std::to_string(i));
  for (auto _ : state) {
    ManualExecutor main;
    auto model = WorkspaceModel::create("/nonexistent", main);
    const auto feed = RunFeed::make(main);
    std::atomic<bool> done = false;
    std::jthread producer([&] {
      for (const auto& text : log) {
        BuildController::Event event = BuildController::Output{BuildReport::Phase::synthesis, {Runner::Stream::standardOutput, text}};
        feed->push([&model, event = std::move(event)] { model->builds().handleBuildEvent(event); });
      }
      feed->push([&] { done = true; });
    });
    while (!done) main.runPending();
    state.counters["consoleRuns"] = double(model->console.buffer().runs().size());
  }
  state.counters["lines/s"] = benchmark::Counter(double(lines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(buildLogIntoTheConsole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What opening the Problems tab costs the model with 10,000 lint problems:
// both sections sorted and the first page of rows explained (the rest are
// explained as the list scrolls to them). Goal: well under 100 ms.
void openingTheProblemsTab(benchmark::State& state) {
  ManualExecutor main;
  const auto folder = fs::temp_directory_path() / ("quarnel-bench-problems-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  auto model = WorkspaceModel::create(folder, main);
  std::vector<BuildDiagnostic> problems;
  for (int i = 0; i < 10'000; ++i)
    problems.push_back({i % 3 ? BuildDiagnostic::Severity::warning : BuildDiagnostic::Severity::error,
                        "Latch inferred for signal 'top.u" + std::to_string(i) + ".q'", "src/top.v", i + 1,
                        std::nullopt, "verilator", BuildDiagnostic::Code::latch});
  model->lintDiagnostics.set(std::move(problems));
  constexpr std::size_t page = 100;  // ProblemsView::pageSize
  for (auto _ : state) {
    auto last = model->problems().sortedProblems();
    auto typing = model->problems().lintProblems();
    for (std::size_t i = 0; i < std::min(page, typing.size()); ++i)
      benchmark::DoNotOptimize(model->problems().explainProblem(typing[i]));
    benchmark::DoNotOptimize(last);
  }
  model->close();
  fs::remove_all(folder);
}
BENCHMARK(openingTheProblemsTab)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
