// Reading a folder's build files for Set Up: an ordinary multi-board SoC's
// Makefiles against folders of eight hostile ones, each within every
// limit of a single file, that the folder's one budget ends. Each
// benchmark reports the work the read took ("work") and whether the budget
// ran out ("spent").
#include "common/HostileMakefiles.hpp"
#include "common/IcicleFolder.hpp"
#include "common/TestSupport.hpp"
#include "project/FolderBuild.hpp"
#include "project/FolderSurvey.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using namespace quarnel;

// Four MiB of conditionals that hold, each inside the one before.
std::string nestedConditionals() {
  std::string text = "BOARD ?= b0\nifeq ($(BOARD),b1)\nendif\n";
  while (text.size() < (std::size_t(4) << 20)) text += "ifeq (a,a)\n";
  return text;
}

// 800 names built of a variable, each a pattern matched against the folder's 4,000 files.
std::string patternNames() {
  std::string text = "all:\n\techo";
  for (int name = 0; name < 800; ++name) text += " $(V)" + std::to_string(name) + ".v";
  return text + "\n";
}

// Eight copies of the Makefile in subfolders.
struct HostileFolder : test::TempFolder {
  HostileFolder(const std::string& makefile, bool manyFiles) {
    for (int copy = 0; copy < 8; ++copy) write("d" + std::to_string(copy) + "/Makefile", makefile);
    write("top.v", "module top; endmodule\n");
    if (manyFiles)
      for (int file = 0; file < 4000; ++file) write("rtl/sub" + std::to_string(file % 40) + "/f" + std::to_string(file) + ".v", "\n");
  }
};

// The SoC for two boards of two arches: its Makefile includes the
// board's and the arch's, which make the PLL, the memory image and the netlist.
struct OrdinaryFolder : test::TempFolder {
  OrdinaryFolder() { test::writeIcicleArchFolder(*this, "soc"); }
};

void reading(benchmark::State& state, const std::filesystem::path& folder) {
  const auto survey = FolderSurvey::make(folder);
  if (!survey) return state.SkipWithError("the folder can't be listed");
  std::optional<FolderBuild> build;
  for (auto _ : state) benchmark::DoNotOptimize(build = FolderBuild::read(*survey));
  state.counters["work"] = double(build ? build->work() : 0);
  state.counters["spent"] = build && build->spent() ? 1 : 0;
}

void ordinaryFolder(benchmark::State& state) {
  static const OrdinaryFolder folder;
  reading(state, folder.path() / "soc");
}
BENCHMARK(ordinaryFolder)->Unit(benchmark::kMillisecond);

void hostileReferences(benchmark::State& state) {
  static const HostileFolder folder(test::referenceChainMakefile(), false);
  reading(state, folder.path());
}
BENCHMARK(hostileReferences)->Unit(benchmark::kMillisecond)->Iterations(1);

void hostileConditionals(benchmark::State& state) {
  static const HostileFolder folder(nestedConditionals(), false);
  reading(state, folder.path());
}
BENCHMARK(hostileConditionals)->Unit(benchmark::kMillisecond)->Iterations(1);

void hostileNames(benchmark::State& state) {
  static const HostileFolder folder(patternNames(), true);
  reading(state, folder.path());
}
BENCHMARK(hostileNames)->Unit(benchmark::kMillisecond)->Iterations(1);

// The sheet asks for the files the build names at every change: each of
// the 800 names matches every one of the 4,000 files, in each of the eight copies.
void hostileNamesMentioned(benchmark::State& state) {
  static const HostileFolder folder(patternNames(), true);
  const auto survey = FolderSurvey::make(folder.path());
  const auto build = survey ? FolderBuild::read(*survey) : std::nullopt;
  if (!build) return state.SkipWithError("the folder can't be read");
  std::size_t mentions = 0;
  for (auto _ : state) benchmark::DoNotOptimize(mentions = build->mentions({"icebreaker"}, {}).size());
  state.counters["mentions"] = double(mentions);
}
BENCHMARK(hostileNamesMentioned)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
