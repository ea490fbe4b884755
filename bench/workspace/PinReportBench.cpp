// The pin planner's work on a large design: the pin report of a top module
// with 500 ports against a 1,000-line XDC (goal <= 20 ms), and one pin
// assignment in that file (goal <= 2 ms).
#include "boards/ConstraintEditor.hpp"
#include "design/ModuleIndex.hpp"
#include "devices/PackagePins.hpp"
#include "flow/PinReport.hpp"
#include "project/ProjectFile.hpp"

#include <benchmark/benchmark.h>

#include <fstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quarnel;

// Used for both the constraints and the module's ports, so that p0 to p499 exist on both sides.
constexpr int portCount = 500;

// Every port placed, each pin line followed by a comment, as exported
// constraint files have them.
std::string largeXDC() {
  std::string text;
  for (int p = 0; p < portCount; ++p) {
    text += "# port p" + std::to_string(p) + "\n";
    // Letter and number together give each port its own pin: p0 gets A1, p19 T1, p20 A2 and p499
    // T25.
    text += "set_property -dict { PACKAGE_PIN " + std::string(1, char('A' + p % 20)) + std::to_string(1 + p / 20) +
            " IOSTANDARD LVCMOS33 } [get_ports {p" + std::to_string(p) + "}]\n";
  }
  return text;
}

// Owns a project folder on disk for as long as it lives. `root` is set by its initializer before
// the constructor body writes into it, and the destructor deletes it.
struct LargeDesign {
  fs::path root = fs::temp_directory_path() / ("quarnel-pin-bench-" + std::to_string(::getpid()));
  ProjectFile project;
  ModuleIndex index;
  LargeDesign() {
    fs::create_directories(root / "src");
    fs::create_directories(root / "constraints");
    std::string top = "module top(\n";
    for (int p = 0; p < portCount; ++p) top += "  output p" + std::to_string(p) + (p + 1 < portCount ? ",\n" : "\n");
    top += ");\nendmodule\n";
    std::ofstream(root / "src/top.v") << top;
    std::ofstream(root / "constraints/top.xdc") << largeXDC();
    project.project.name = "bench";
    project.project.target = {"xilinx7", "XC7A35T", "CSG324", std::nullopt};
    project.project.top = "top";
    project.project.sources = {"src/*.v"};
    project.project.constraints = {"constraints/*.xdc"};
    // Only the path is set; no project file is written there.
    project.file.url = root / "bench.quarnel";
    // Has to come after the source is written, since it reads that file. The temporary stream
    // above has closed it by then.
    index = ModuleIndex::indexFile({root / "src/top.v"});
  }
  ~LargeDesign() { fs::remove_all(root); }
};

void pinReportOfALargeDesign(benchmark::State& state) {
  LargeDesign design;
  const auto& pins = PackagePins::shared();
  std::size_t rows = 0;
  for (auto _ : state) {
    // Without the shared pin data the report is made with a null pointer instead.
    const auto report = PinReport::make(design.project, design.index, nullptr, pins ? &*pins : nullptr);
    rows = report.rows.size();
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(pinReportOfALargeDesign)->Unit(benchmark::kMillisecond);

void assignPinInALargeXDC(benchmark::State& state) {
  const std::string text = largeXDC();
  std::size_t size = 0;
  for (auto _ : state) {
    // The result is a new text and `text` stays as it was, so each round does the same edit. It
    // moves p250, in the middle of the file, from K13 to K7, a pin that p130 holds as well.
    const auto changed = ConstraintEditor::assignPin("K7", "p250", text, ConstraintFormat::xdc, {});
    size = changed.size();
  }
  state.counters["bytes"] = double(size);
}
BENCHMARK(assignPinInALargeXDC)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
