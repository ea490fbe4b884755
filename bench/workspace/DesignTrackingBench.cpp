// What a window does while the user types: a keystroke in a 5,000-line
// design file to its design diagnostics (the re-parse of the open file,
// the hierarchy and the file's issues), and finding every match of a
// literal and of a regular expression in a 100,000-line file.
#include "editor/LargeVerilogSource.hpp"
#include "editor/TextFinder.hpp"
#include "support/Executor.hpp"
#include "support/TextDocument.hpp"
#include "workspace/TextEditorDocument.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace quarnel;
using namespace std::chrono_literals;

// Has no time limit and returns only once `done` holds. The short sleep when nothing was pending
// leaves the processor to the workers that will post more.
void pump(ManualExecutor& main, const std::function<bool()>& done) {
  while (!done())
    if (main.runPending() == 0) std::this_thread::sleep_for(50us);
}

void keystrokeToDesignDiagnostics(benchmark::State& state) {
  // mkdtemp replaces the X characters in place, so the path can be taken from `pattern` only after
  // the call.
  std::string pattern = (fs::temp_directory_path() / "quarnel-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return state.SkipWithError("mkdtemp failed");
  const fs::path root = pattern;
  fs::create_directories(root / "src");
  std::ofstream(root / "p.quarnel") << R"({"schema":1,"name":"p","target":{"family":"ice40","device":"up5k"},"top":"top"})";
  // 250 modules of 20 lines, each instantiating the next and one no file
  // declares: 5,000 lines with 250 design issues.
  std::string text;
  for (int m = 0; m < 250; ++m) {
    text += "module unit" + std::to_string(m) + "(input clk, input [7:0] a, output reg [7:0] y);\n";
    text += "  wire [7:0] t;\n";
    // Each unit instantiates the next, a chain from unit0 to unit249. The last has no successor
    // and drives `t` itself.
    if (m + 1 < 250) text += "  unit" + std::to_string(m + 1) + " u_next(.clk(clk), .a(a), .y(t));\n";
    else text += "  assign t = a;\n";
    // The number makes each undeclared name different, so the issues can't fold into one.
    text += "  missing" + std::to_string(m) + " u_gone(.clk(clk));\n";
    for (int l = 0; l < 14; ++l) text += "  // filler line " + std::to_string(l) + "\n";
    text += "  always @(posedge clk) y <= t;\nendmodule\n";
  }
  // The project's top goes in front and instantiates unit0, which puts the whole chain under it.
  // The file has 5,003 lines with it.
  text = "module top(input clk, input [7:0] a, output [7:0] y);\n  unit0 u0(.clk(clk), .a(a), .y(y));\nendmodule\n" + text;
  std::ofstream(root / "src/design.v") << text;
  ManualExecutor main;
  auto model = WorkspaceModel::create(root, main);
  bool loaded = false;
  model->reloadTree([&] { loaded = true; });
  pump(main, [&] { return loaded; });
  const fs::path file = root / "src/design.v";
  model->openFile(file);
  // The cast to a reference throws if the opened file has another kind of editor, so the loop
  // never runs on the wrong document.
  auto& document = dynamic_cast<TextEditorDocument&>(*model->document->value().bridge);
  std::size_t issues = 0;
  for (auto _ : state) {
    // Inserts one space at the very start, so the text differs from the round before and an
    // earlier parse doesn't fit it. The document grows by a character per round.
    document.replace(0, 0, u" ");
    model->refreshDesign();
    model->designChanged();
    // Asked last, after the refresh and the change notice, so that the list belongs to the text
    // just edited.
    issues = model->fileDesignIssues(file).size();
  }
  state.counters["issues"] = double(issues);
  model->close();
  fs::remove_all(root);
}
BENCHMARK(keystrokeToDesignDiagnostics)->Unit(benchmark::kMillisecond);

// The text is converted and the finder made once, outside the loop, so only the search is timed.
// The pattern must be one that `TextFinder::make` accepts.
void findAll(benchmark::State& state, std::u16string pattern, TextFinder::Options options) {
  const std::u16string text = utf16FromUtf8(bench::largeVerilogSource());
  const auto finder = TextFinder::make(pattern, options);
  std::size_t matches = 0;
  for (auto _ : state) {
    const auto found = finder->findAll(text);
    if (!found) return state.SkipWithError(found.error().message().c_str());
    matches = found->size();
  }
  state.counters["matches"] = double(matches);
}

void findAllLiteral(benchmark::State& state) { findAll(state, u"parameter", {}); }
BENCHMARK(findAllLiteral)->Unit(benchmark::kMillisecond);

void findAllLiteralMatchingCase(benchmark::State& state) { findAll(state, u"parameter", {.matchCase = true}); }
BENCHMARK(findAllLiteralMatchingCase)->Unit(benchmark::kMillisecond);

void findAllRegularExpression(benchmark::State& state) {
  // Matches `input wire clk` as a whole, and `output reg` in `output reg q`. It doesn't match
  // `input [7:0] a`, since a bracket can't start the name.
  findAll(state, u"\\b(input|output)\\s+(wire\\s+)?\\w+", {.regularExpression = true});
}
BENCHMARK(findAllRegularExpression)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
