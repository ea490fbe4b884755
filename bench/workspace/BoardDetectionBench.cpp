// The board views after a hot-plug, the native chip identification and the
// agent's program_device up to the confirmation, printing p50 and p99:
// - detection and the Programmer panel and toolbar status models, with 16
//   connected devices and a library of 500 boards (goal p99 <= 2 ms);
// - identifying the chip behind a known FTDI channel of a simulated chain,
//   host processor time (goal <= 50 ms);
// - a program_device call until the window's confirmation is up (goal
//   <= 50 ms).
#include "agenthost/AgentHost.hpp"
#include "common/ManualPump.hpp"
#include "common/ThreadTime.hpp"
#include "jtag/simulated/SimulatedFTDI.hpp"
#include "programmers/ChipIdentifier.hpp"
#include "support/Executor.hpp"
#include "workspace/BoardStatus.hpp"
#include "workspace/BuiltRun.hpp"
#include "workspace/ProgrammerPanel.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quarnel;
using namespace std::chrono_literals;

// Takes the samples by value because it sorts them. There must be at least one, as both figures
// index into the list.
void percentiles(benchmark::State& state, std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  state.counters["p50_ms"] = samples[samples.size() / 2];
  // The index is rounded down: 400 samples give index 396, the fourth largest, and 50 samples give
  // index 49, the largest.
  state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

using bench::pump;

// 500 boards over 50 USB bridges, ten boards a bridge, and product names
// that tell some of them apart.
std::shared_ptr<const BoardLibrary> library() {
  BoardLibrary library;
  for (int i = 0; i < 500; ++i) {
    BoardLibrary::Entry entry;
    // Entry 31 becomes vendor3.board31, the id that the project and the stubbed detection below
    // use. Changing this scheme breaks that link.
    entry.board.id = fmt::format("vendor{}.board{}", i / 10, i);
    entry.board.name = fmt::format("Board {}", i);
    entry.board.vendor = fmt::format("Vendor {}", i / 10);
    entry.board.target = {"xilinx7", "XC7A35T", "csg324", "1"};
    // Cycles through three codes, 0x0362D093, 0x0362E093 and 0x0362F093, so the code alone can't
    // single out a board.
    entry.board.idcode = fmt::format("0x{:08X}", 0x0362D093u + std::uint32_t(i % 3) * 0x1000u);
    // The ten boards of a vendor share one USB id pair, from 0x1000 up to 0x1031. Only each fourth
    // board adds a product name: of boards 30 to 39, those are 32 and 36.
    entry.board.usb = {USBMatch{fmt::format("0x{:04x}", 0x1000 + i / 10), "0x6010",
                                i % 4 == 0 ? std::optional(fmt::format("Board {}", i)) : std::nullopt, std::nullopt}};
    entry.board.programmer = ProgrammerSettings{.tool = "openFPGALoader", .args = {"-b", fmt::format("b{}", i)}};
    library.entries.push_back(std::move(entry));
  }
  return std::make_shared<const BoardLibrary>(std::move(library));
}

std::vector<USBDevice> devices(int plugged) {
  std::vector<USBDevice> found;
  for (int i = 0; i < 16; ++i) {
    USBDevice device;
    // The factor 3 spreads the 16 devices over different bridges, 0, 3 and so on up to 45 at
    // first. Raising `plugged` by one moves each device to the next bridge, and the remainder
    // keeps the ids within the library's 50.
    device.vendorID = std::uint16_t(0x1000 + (i * 3 + plugged) % 50);
    device.productID = 0x6010;
    device.product = i % 2 ? std::optional(fmt::format("Board {}", i * 30)) : std::nullopt;
    device.serial = i % 3 ? std::optional(fmt::format("S{}", i)) : std::nullopt;
    // The location depends on the slot alone and stays the same between calls, while the session
    // changes with each call. The step of 100 keeps the sessions of 16 devices from overlapping.
    device.locationID = 0x01000000u + std::uint32_t(i) * 0x10000u;
    device.sessionID = std::uint64_t(plugged * 100 + i);
    found.push_back(std::move(device));
  }
  return found;
}

fs::path projectFolder(const char* name) {
  // The process id keeps two runs at the same time out of each other's folder. The benchmark that
  // asked for the folder removes it at its end.
  const auto folder = fs::temp_directory_path() / fmt::format("quarnel-bench-{}-{}", name, ::getpid());
  fs::create_directories(folder / "build");
  auto project = Project::newProject("Blinky", {"xilinx7", "XC7A35T", "csg324", "1"}, ConstraintFormat::xdc, "blinky",
                                     std::nullopt);
  project.boardId = "vendor3.board31";
  project.programmer = ProgrammerSettings{.tool = "openFPGALoader", .args = {"-b", "arty"}};
  (void)ProjectFile::save(project, folder / "blinky.quarnel");
  // A placeholder at the path that `loaded` reports as the build's result; the two must stay the
  // same.
  std::ofstream(folder / "build/top.bit") << "bits";
  return folder;
}

// Returns null when the tree doesn't load, so callers must check before they use the model. The
// reload reports back through work run on `main`, hence the pumping.
std::shared_ptr<WorkspaceModel> loaded(ManualExecutor& main, const fs::path& folder, WorkspaceModel::Services services) {
  auto model = WorkspaceModel::create(folder, main, std::move(services));
  bool done = false;
  model->reloadTree([&] { done = true; });
  if (!pump(main, [&] { return done; })) return nullptr;
  // Records a finished build, which gives the views and the programming request a bitstream to
  // work with.
  model->setBuildOutcome(test::builtRun("build/top.bit"), std::nullopt, std::nullopt);
  return model;
}

void boardViewsAfterHotPlug(benchmark::State& state) {
  const auto folder = projectFolder("boards");
  const auto boards = library();
  int plugged = 0;
  auto connected = devices(plugged);
  ManualExecutor main;
  WorkspaceModel::Services services;
  services.boards = [boards] { return boards; };
  // Captured by reference so that the model sees the list the loop swaps in; `connected` has to
  // outlive the model's use of it.
  services.connectedDevices = [&connected] { return connected; };
  const auto model = loaded(main, folder, services);
  if (!model) return state.SkipWithError("the project didn't load");
  std::vector<double> samples;
  for (auto _ : state) {
    // The new list is built before the clock starts, so making the test data isn't part of the
    // sample.
    connected = devices(++plugged);
    const auto started = bench::threadMilliseconds();
    // `plugged` has just been raised, so the revision gets a new value in each round and counts as
    // a change. It is set before the views are built from the new devices.
    model->devicesRevision.set(plugged);
    auto panel = ProgrammerPanel::of(*model, model->projectBoard(), model->programming(), model->builds());
    auto status = BoardStatus::of(*model, model->projectBoard(), model->livePins());
    benchmark::DoNotOptimize(panel);
    benchmark::DoNotOptimize(status);
    samples.push_back(bench::threadMilliseconds() - started);
  }
  percentiles(state, samples);
  model->close();
  fs::remove_all(folder);
}
BENCHMARK(boardViewsAfterHotPlug)->Iterations(400)->Unit(benchmark::kMicrosecond);

void nativeFTDIIdentification(benchmark::State& state) {
  BoardLibrary::Entry tang;
  tang.board.id = "sipeed.tang-primer-20k-dock";
  tang.board.target = {"gowin", "GW2A-18C", std::nullopt, std::nullopt};
  tang.board.idcode = "0x0000081B";
  tang.board.programmer = ProgrammerSettings{.tool = "openFPGALoader", .cable = "gatemate_evb_jtag"};
  const BoardLibrary boards{{tang}, {}};
  USBDevice ftdi;
  ftdi.vendorID = 0x0403;
  ftdi.productID = 0x6010;
  ftdi.locationID = 0x01200000;
  const BoardDetection::Detected detected{.device = ftdi, .candidates = {"sipeed.tang-primer-20k-dock"}};
  std::vector<double> samples;
  for (auto _ : state) {
    // A new identifier and a new chip in each round, so that nothing learnt in one round can
    // shorten the next. Both are made before the clock starts.
    ChipIdentifier identifier;
    // The code equals the one in the library entry above, so the chain read from the chip agrees
    // with the candidate board.
    const auto chip = SimulatedFTDI::make(MPSSE::Variant::highSpeed, {SimulatedTAP(0x0000081B, 8)});
    // Replaces the opening of a USB device with a link to the simulated chip. The device argument
    // is ignored; the channel is passed on.
    identifier.openFTDI = [chip](const USBDevice&, std::int64_t channel)
        -> std::expected<std::unique_ptr<MPSSELink>, std::string> { return chip->openLink(channel); };
    const auto started = bench::threadMilliseconds();
    const auto result = identifier.identify(detected, boards, nullptr, std::nullopt, std::nullopt);
    samples.push_back(bench::threadMilliseconds() - started);
    // A result from another tool would mean that a different path was timed, so the benchmark
    // stops instead of reporting it.
    if (!result || result->tool != ChipIdentifier::ftdiTool) return state.SkipWithError("the chain wasn't read natively");
  }
  percentiles(state, samples);
}
BENCHMARK(nativeFTDIIdentification)->Iterations(50)->Unit(benchmark::kMillisecond);

void programDeviceToConfirmation(benchmark::State& state) {
  const auto folder = projectFolder("program-device");
  const auto main = std::make_shared<ManualExecutor>();
  WorkspaceModel::Services services;
  // Answers with the project's own board, so the run needs no hardware.
  services.detectBoard = [](const ProjectFile&) {
    USBDevice device;
    device.vendorID = 0x0403;
    device.productID = 0x6010;
    return std::optional(DetectedBoard{"vendor3.board31", device});
  };
  const auto tool = folder / "openFPGALoader";
  std::ofstream(tool) << "#!/bin/sh\nexit 0\n";
  fs::permissions(tool, fs::perms::owner_all);
  // Both folder lists are emptied and the stub is the one override, so an openFPGALoader installed
  // on the machine isn't picked up in its place.
  services.makeResolver = [tool] {
    ToolResolver resolver;
    resolver.wellKnownFolders = {};
    resolver.pathFolders = {};
    resolver.overrides["openFPGALoader"] = tool;
    return resolver;
  };
  const auto model = loaded(*main, folder, services);
  if (!model) return state.SkipWithError("the project didn't load");
  AgentHost::Services hostServices;
  hostServices.mainThread = main;
  hostServices.workspaces = [model] { return std::vector<std::shared_ptr<WorkspaceModel>>{model}; };
  // The endpoint file and the home go into the scratch folder, so the run doesn't use the user's
  // own.
  hostServices.endpointLocation = folder / "endpoint.json";
  hostServices.home = folder;
  const auto host = AgentHost::create(hostServices);
  std::vector<double> samples;
  for (auto _ : state) {
    AgentOperations::Request request{.operation = AgentOperations::Operation::programDevice,
                                     .context = {folder}};
    std::optional<MCPTool::Result> answer;
    // Wall-clock time, as the figure is what the caller waits, including time when this thread is
    // idle.
    const auto started = std::chrono::steady_clock::now();
    host->perform(request, [&](MCPTool::Result result) { answer = std::move(result); });
    // Waits for either outcome. An answer without a confirmation means the request was turned
    // down, and waiting for the confirmation alone would hide the reason.
    if (!pump(*main, [&] { return model->programRequest.get().has_value() || answer.has_value(); }))
      return state.SkipWithError("no confirmation");
    samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (answer) {
      const std::string why = "the window refused: " + (*answer ? std::string() : answer->error().message());
      return state.SkipWithError(why.c_str());
    }
    // Declines, so nothing is programmed. The answer must arrive before the round ends: the
    // callback writes to this round's `answer`, and the next round needs the request settled.
    model->answerProgram(false);
    if (!pump(*main, [&] { return answer.has_value(); })) return state.SkipWithError("no answer");
  }
  percentiles(state, samples);
  model->close();
  fs::remove_all(folder);
}
BENCHMARK(programDeviceToConfirmation)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
