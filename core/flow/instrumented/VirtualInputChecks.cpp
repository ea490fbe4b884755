/*
 * Decides whether a project's virtual inputs can be built and collects the reasons when they
 * can't. projectIssues unpacks the project for validate, which looks at the part first, then at
 * each input, then at the total width and the clock. Problems are gathered in that order instead
 * of stopping at the first, except where the vendor tools build the part. partIssue and
 * clockCandidates hold the part and clock rules, so callers can apply them without a full
 * validation.
 */
#include "flow/instrumented/VirtualInputChecks.hpp"

#include "flow/instrumented/LogicAnalyzerChecks.hpp"

#include "instruments/InstrumentNames.hpp"

#include <algorithm>
#include <set>

namespace quarnel {

using InputIssue = VirtualInputSettings::Issue;

std::optional<std::string> VirtualInputChecks::clockCandidates(const std::vector<DesignClock>& clocks,
                                                               const std::optional<std::string>& clock) {
  // A configured clock is returned as it is, even if the design has no such clock; validate is
  // where its name is looked up.
  if (clock) return clock;
  return LogicAnalyzerChecks::defaultClock(DesignClocks::ports(clocks));
}

std::optional<InputIssue> VirtualInputChecks::partIssue(const DeviceTarget& target, const DeviceDatabase* database,
                                                        std::optional<BuildFlow> buildWith) {
  // This test precedes the family test, so a part that the vendor tools build gets
  // VendorToolFamily whatever its family is.
  if (LogicAnalyzerChecks::vendorToolsBuild(target, database, buildWith))
    return InputIssue{InputIssue::VendorToolFamily{target.family}};
  if (target.family != "xilinx7") return InputIssue{InputIssue::NotAvailable{target.family}};
  return std::nullopt;
}

std::optional<InputIssue> VirtualInputChecks::partIssue(const Project& project, const DeviceDatabase* database) {
  return partIssue(project.target, database, project.flow.buildWith);
}

std::vector<InputIssue> VirtualInputChecks::projectIssues(const VirtualInputSettings& settings, const Project& project,
                                                          const ModuleIndex& index, const BoardDefinition* board,
                                                          const DeviceDatabase* database) {
  return validate(index, project.top, board, project.target, database, project.flow.buildWith, settings.enabled,
                  settings.inputs, settings.clock, project.clocks.value_or(std::vector<ClockRequest>{}));
}

std::vector<InputIssue> VirtualInputChecks::validate(const ModuleIndex& index, const std::string& topName,
                                                const BoardDefinition* board, const DeviceTarget& target,
                                                const DeviceDatabase* database, std::optional<BuildFlow> buildWith,
                                                bool enabled, const std::vector<VirtualInputSettings::Input>& inputs,
                                                const std::optional<std::string>& clock,
                                                const std::vector<ClockRequest>& clockBlocks) {
  std::vector<InputIssue> issues;
  // Settings that are switched off have no issues, however incomplete they are.
  if (!enabled) return issues;
  if (auto part = partIssue(target, database, buildWith)) {
    // With vendor tools the other findings are dropped. An unsupported family is only added to the
    // list, and the checks go on.
    if (std::holds_alternative<InputIssue::VendorToolFamily>(part->value)) return {std::move(*part)};
    issues.push_back(std::move(*part));
  }
  const auto declarations = index.declarationsByModule();
  const auto found = declarations.find(topName);
  const ModuleIndex::Declaration* top =
      found != declarations.end() && !found->second.empty() ? &found->second.front() : nullptr;
  if (inputs.empty()) issues.push_back({InputIssue::NoInputs{}});

  std::set<std::string> seen;
  std::int64_t total = 0;
  for (const auto& [input, signal] : VirtualInputSettings::signalIndex(index, topName, inputs)) {
    const auto& path = input.path;
    // Each entry gets at most one issue from this chain, and the order matters: the null test on
    // the signal comes before the branches that read it, and the width is known to be set before
    // it is compared. The path is recorded first, so an unknown "x" listed twice gives
    // UnknownSignal, then Duplicate.
    if (!seen.insert(path).second) issues.push_back({InputIssue::Duplicate{path}});
    // The path is spliced into yosys script lines.
    else if (!InstrumentNames::isSignalPath(path)) issues.push_back({InputIssue::UnsafeName{path}});
    else if (!signal) issues.push_back({InputIssue::UnknownSignal{path}});
    else if (signal->isPort && path.find('.') == std::string::npos) issues.push_back({InputIssue::TopLevelPort{path}});
    else if (signal->isMemory) issues.push_back({InputIssue::MemorySignal{path}});
    else if (!signal->width) issues.push_back({InputIssue::UnknownWidth{path}});
    else if (*signal->width > VirtualInputSettings::maxInputBits)
      issues.push_back({InputIssue::InputTooWide{path, *signal->width, VirtualInputSettings::maxInputBits}});
    else {
      const auto width = *signal->width;
      // Any bit left after shifting out the input's width means the default doesn't fit: in 4
      // bits, 15 >> 4 is 0 and passes, while 16 >> 4 is 1 and is reported. A shift by 64 would be
      // undefined, so that width is left out.
      if (input.defaultValue && width != 64 && (*input.defaultValue >> width) != 0)
        issues.push_back({InputIssue::DefaultTooWide{path, width}});
      // Only inputs that got past the chain count towards the total; one whose default is too wide
      // still does, since its width is valid.
      total += width;
    }
  }
  if (total > VirtualInputSettings::maxTotalBits)
    issues.push_back({InputIssue::TooManyBits{total, VirtualInputSettings::maxTotalBits}});

  const auto* module = top ? &top->module : nullptr;
  if (clock) {
    // A named clock is looked up among the ports in DesignClocks::choices, while an unnamed one
    // needs a default from DesignClocks::of. Without a top, both cases end in an issue.
    const auto choices = DesignClocks::ports(DesignClocks::choices(clockBlocks, target, board, module));
    if (!top || !DesignClocks::named(choices, *clock)) issues.push_back({InputIssue::UnknownClock{*clock}});
  } else if (!top || !clockCandidates(DesignClocks::of(clockBlocks, target, board, module), std::nullopt)) {
    issues.push_back({InputIssue::NoClock{}});
  }
  return issues;
}

}  // namespace quarnel
