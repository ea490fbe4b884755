/*
 * Wraps the virtual-input build, the analyzer build and the wrapper generator in the callables
 * that InstrumentedBuild::make runs. The two builds share one heap-held Context, so whichever runs
 * first makes the module index and the other reuses it. Results leave as plain strings and JSON,
 * and the virtual-input parts are decoded back into a build when the analyzer takes them in.
 * Sub-build errors are reduced to their sentence, except a missing top module, which keeps its
 * name.
 */
#include "flow/InstrumentBuilders.hpp"

#include "flow/instrumented/LogicAnalyzerBuild.hpp"
#include "flow/instrumented/VirtualInputBuild.hpp"
#include "flow/PinReport.hpp"
#include "project/ProjectLayout.hpp"

#include <memory>

namespace quarnel {
namespace {

using Parts = InstrumentedBuild;

// Owns copies of the project, board and database, so the callables still work after bind has
// returned. Filling the index takes no lock.
struct Context {
  ProjectFile project;
  std::optional<BoardDefinition> board;
  DeviceDatabase database;
  std::optional<ModuleIndex> index;

  // The board's clocks are rewritten in the same step that makes the index, because designClocks
  // reads the finished index. If the project's files can't be listed, an index of no sources is
  // kept, the clocks stay as given, and later calls don't try again.
  const ModuleIndex& moduleIndex() {
    if (!index) {
      const auto folder = project.file.url.parent_path();
      const auto files = ProjectLayout::files(project.project, folder);
      index = ModuleIndex::indexFile(files ? files->sources : std::vector<std::filesystem::path>{});
      // The instruments clock from the board's clocks on the design's own ports.
      if (board && files)
        board->clocks = PinReport::designClocks(std::move(board->clocks), files->constraints, folder, *index,
                                                project.project.top);
    }
    return *index;
  }
  // Asks for the index first so that no caller sees the board before its clocks are settled. The
  // calls below pass both as arguments of one call, whose evaluation order C++ leaves open. The
  // pointer aims into this Context.
  const BoardDefinition* boardPointer() {
    moduleIndex();
    return board ? &*board : nullptr;
  }
};

Parts::VirtualInputParts partsOf(const VirtualInputBuild& build) {
  return {encodeJson(build.layout), build.core, build.beforeProc, build.afterProc};
}

// Undoes partsOf. Absent parts and a layout that doesn't decode both come out as nothing.
std::optional<VirtualInputBuild> buildOf(const std::optional<Parts::VirtualInputParts>& parts) {
  if (!parts) return std::nullopt;
  auto layout = decodeJson<VirtualInputLayout>(parts->layout);
  if (!layout) return std::nullopt;
  return VirtualInputBuild{std::move(*layout), parts->core, parts->beforeProc, parts->afterProc};
}

}  // namespace

InstrumentedBuild::Instruments InstrumentBuilders::bind(const ProjectFile& project,
                                                        std::optional<BoardDefinition> board,
                                                        DeviceDatabase database) {
  // Copying a std::function copies its captures, so a shared pointer is captured: every copy still
  // reaches the same index and board.
  auto context = std::make_shared<Context>(Context{project, std::move(board), std::move(database), std::nullopt});
  InstrumentedBuild::Instruments instruments;
  instruments.virtualInputs =
      [context]() -> std::expected<std::optional<Parts::VirtualInputParts>, Parts::Failure::VirtualInputs> {
    using F = Parts::Failure::VirtualInputs;
    auto built = VirtualInputBuild::make(context->project.project, context->moduleIndex(), context->boardPointer(),
                                         &context->database, &InstrumentedBuild::sourceLine);
    if (!built) {
      if (const auto* noTop = std::get_if<VirtualInputBuild::Failure::NoTop>(&built.error().value))
        return std::unexpected(F{F::NoTop{noTop->top}});
      return std::unexpected(F{F::Build{built.error().message()}});
    }
    // An empty optional is a success with nothing to build, which InstrumentedBuild::make keeps
    // apart from a failure.
    if (!*built) return std::nullopt;
    return partsOf(**built);
  };
  instruments.analyzer = [context](const std::optional<Parts::VirtualInputParts>& vin)
      -> std::expected<std::optional<Parts::AnalyzerParts>, Parts::Failure::LogicAnalyzer> {
    // Kept in a named local because make is given a pointer into it; a null pointer stands for no
    // virtual inputs.
    const auto virtualInputs = buildOf(vin);
    auto built = LogicAnalyzerBuild::make(context->project.project, context->moduleIndex(), context->boardPointer(),
                                          context->database, virtualInputs ? &*virtualInputs : nullptr);
    if (!built) return std::unexpected(Parts::Failure::LogicAnalyzer{built.error().message()});
    if (!*built) return std::nullopt;
    auto& b = **built;
    std::optional<Json> vinLayout;
    if (b.virtualInputs) vinLayout = encodeJson(*b.virtualInputs);
    return Parts::AnalyzerParts{b.top,         std::move(b.files),   std::move(b.script),
                                b.constraints, encodeJson(b.layout), std::move(vinLayout)};
  };
  instruments.virtualInputWrapper = [](const ModuleIndex::Declaration& top, const std::string& clock,
                                       const Json& layout) -> std::expected<std::string, std::string> {
    auto decoded = decodeJson<VirtualInputLayout>(layout);
    if (!decoded) return std::unexpected("The virtual inputs' layout can't be read: " + decoded.error().description());
    // The clock argument replaces the one stored in the layout, so generate gets the same clock in
    // both places.
    decoded->clock = clock;
    auto text = LAWrapper::generate(top.module, std::nullopt, clock,
                                    LAWrapper::Readout{LAWrapper::Readout::JTAG{false}}, *decoded);
    if (!text) return std::unexpected(text.error().virtualInputsMessage());
    return std::move(*text);
  };
  return instruments;
}

}  // namespace quarnel
