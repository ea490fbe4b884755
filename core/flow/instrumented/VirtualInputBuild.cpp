/*
 * Turns the project's virtual-input settings into a register layout, the core's text and two
 * groups of yosys lines. make runs the project checks first, then gives each input a width, a bit
 * offset and a starting value, and records whether its signal is a variable. procScripts splits
 * the finished list by that record, and scriptLines writes each group. An input's position in the
 * list names its port, so both groups have to come from the same list in the same order.
 */
#include "flow/instrumented/VirtualInputBuild.hpp"

#include "flow/instrumented/VirtualInputChecks.hpp"
#include "instruments/InstrumentConstants.hpp"
#include "instruments/InstrumentNames.hpp"
#include "instruments/VirtualInputCore.hpp"
#include "support/Failure.hpp"

namespace quarnel {
namespace {

// The leaf name of a path: its last non-empty dot-separated piece.
std::string leafName(const std::string& path) {
  std::string leaf;
  std::size_t start = 0;
  // The bound includes the end of the path, so a trailing dot gives one empty piece, which is
  // skipped: "u1.q." yields "q". A path with no non-empty piece is returned whole.
  while (start <= path.size()) {
    const auto dot = path.find('.', start);
    const auto piece = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!piece.empty()) leaf = piece;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return leaf.empty() ? path : leaf;
}

}  // namespace

std::string VirtualInputBuild::Failure::message() const { return messageOf(value); }

std::expected<std::optional<VirtualInputBuild>, VirtualInputBuild::Failure> VirtualInputBuild::make(
    const Project& project, const ModuleIndex& index, const BoardDefinition* board, const DeviceDatabase* database,
    const LineReader& lines) {
  const auto& settings = project.virtualInputs;
  if (!settings || !settings->enabled) return std::nullopt;
  // This has to come before the loop over the signals, which reads each one without a null test:
  // an input without a signal is an issue and ends the build here.
  auto issues = VirtualInputChecks::projectIssues(*settings, project, index, board, database);
  if (!issues.empty()) return std::unexpected(Failure{Failure::Issues{std::move(issues)}});
  const auto declarations = index.declarationsByModule();
  const auto found = declarations.find(project.top);
  // The top's name is written as it stands into a yosys cd line, so a name that fails isModuleName
  // is refused just like a top without a declaration.
  if (found == declarations.end() || found->second.empty() || !InstrumentNames::isModuleName(project.top))
    return std::unexpected(Failure{Failure::NoTop{project.top}});
  const auto clock = VirtualInputChecks::clockCandidates(
      DesignClocks::of(project, board, &found->second.front().module), settings->clock);

  VirtualInputBuild build;
  build.layout.clock = clock.value_or("");
  build.layout.irLength = InstrumentConstants::series7IRLength;
  build.layout.instruction = InstrumentConstants::user2Instruction;
  std::map<std::string, bool> isVariable;
  std::int64_t offset = 0;
  for (const auto& [input, signal] : VirtualInputSettings::signalIndex(index, project.top, settings->inputs)) {
    const auto width = signal->width.value_or(1);
    // A configured default wins. Otherwise the signal's source line is searched for a value, and 0
    // stays when there is no reader, no line or nothing found in it.
    std::uint64_t value = 0;
    if (input.defaultValue) {
      value = *input.defaultValue;
    } else if (lines) {
      if (const auto line = lines(signal->file, signal->line))
        value = VirtualInputSettings::findSignal(*line, leafName(input.path)).value_or(0);
    }
    // Bits above the input's width are dropped: 0x1F in 4 bits becomes 0xF. Shifting a 64-bit
    // value by 64 is undefined, hence the test.
    if (width < 64) value &= (std::uint64_t{1} << width) - 1;
    build.layout.inputs.push_back({input.path, width, offset, value});
    // Inputs are packed without gaps: widths 8 and 4 get offsets 0 and 8, and the next input
    // starts at 12.
    offset += width;
    isVariable[input.path] = signal->isVariable;
  }
  std::tie(build.beforeProc, build.afterProc) = procScripts(project.top, isVariable, build.layout.inputs);
  build.core = VirtualInputCore::text(VirtualInputLayout::totalWidth(build.layout.inputs),
                                      VirtualInputCore::defaultBits(build.layout.inputs));
  return build;
}

std::pair<std::vector<std::string>, std::vector<std::string>> VirtualInputBuild::procScripts(
    const std::string& top, const std::map<std::string, bool>& isVariable,
    const std::vector<VirtualInputLayout::Input>& inputs) {
  std::vector<std::size_t> before;
  std::vector<std::size_t> after;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // A path the map doesn't hold is treated as a net and goes before proc.
    const auto found = isVariable.find(inputs[i].path);
    (found != isVariable.end() && found->second ? after : before).push_back(i);
  }
  return {scriptLines(before, inputs, top), scriptLines(after, inputs, top)};
}

std::vector<std::string> VirtualInputBuild::scriptLines(const std::vector<std::size_t>& indices,
                                                        const std::vector<VirtualInputLayout::Input>& inputs,
                                                        const std::string& top) {
  if (indices.empty()) return {};
  std::string expose = "expose -input";
  for (const auto i : indices) expose += " w:" + inputs[i].path;
  std::vector<std::string> lines{expose, "cd " + top};
  // The number is the index in the whole input list, not in this group. With a net "a" and a
  // variable "b", the first script renames a to quarnel_vin_0 and the second renames b to
  // quarnel_vin_1, so the two never claim the same port name.
  for (const auto i : indices) lines.push_back("rename " + inputs[i].path + " quarnel_vin_" + std::to_string(i));
  lines.push_back("cd ..");
  return lines;
}

}  // namespace quarnel
