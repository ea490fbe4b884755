// The report builder: one finished tool step becomes one BuildReport.

#include "flow/BuildReport.hpp"
#include "flow/FinishedBuildStep.hpp"
#include "flow/NextpnrReport.hpp"
#include "flow/ToolLogParser.hpp"
#include "flow/WriteWallProblems.hpp"
#include "support/Regex.hpp"

#include <algorithm>

namespace quarnel {

namespace {

using Kind = BuildReport::Artifact::Kind;
using Phase = BuildReport::Phase;

// Holds what one step yields before its status is known. The vendor, placer and open paths each
// fill one, then summary() adds to it and moves its parts into the report. An unset utilization or
// timing means none was found, which is not the same as an empty list.
struct Findings {
  std::vector<BuildDiagnostic> diagnostics;
  std::optional<std::vector<BuildReport::Resource>> utilization;
  std::optional<BuildReport::Timing> timing;
  std::vector<BuildReport::Artifact> artifacts;
};

// A report with neither clocks nor paths gives no timing at all, rather than a Timing with nothing
// in it.
std::optional<BuildReport::Timing> timingOf(const NextpnrReport::Contents& report) {
  if (report.clocks.empty() && report.criticalPaths.empty()) return std::nullopt;
  return BuildReport::Timing{report.clocks, report.criticalPaths};
}

// Missing bytes and bytes that don't parse both give nothing, so callers need a single test before
// they fall back to the log or leave the figures out.
std::optional<NextpnrReport::Contents> readReport(const FinishedBuildStep& step) {
  if (!step.reportBytes) return std::nullopt;
  auto report = NextpnrReport::read(*step.reportBytes);
  if (!report) return std::nullopt;
  return *report;
}

// The figures come from the report alone: without a readable one, place and route has no
// utilization, no timing and no report artifact. Unlike in placerFindings, no log figures stand in
// and the plan's resource limits aren't applied.
Findings vendorFindings(const FinishedBuildStep& step) {
  Findings f;
  if (step.vendorLogReader) f.diagnostics = step.vendorLogReader(step.output, step.folder);
  const auto& plan = step.plan;
  if (step.phase == Phase::placeAndRoute && step.reportBytes) {
    if (const auto report = readReport(step)) {
      f.utilization = report->resources;
      f.timing = timingOf(*report);
      f.artifacts.push_back({Kind::report, plan.artifacts.report});
    }
  } else if (step.phase == Phase::pack && step.result.exitedCleanly()) {
    f.artifacts.push_back({Kind::bitstream, plan.artifacts.bitstream});
    if (plan.quartus) f.artifacts.push_back({Kind::flashImage, plan.quartus->flashImagePath()});
  }
  return f;
}

// With a merge in the plan, the sole input is named when no comments are stripped and a frequency
// is set; any other merge names its output. Without a merge the name comes from the arguments.
std::optional<std::string> placerConstraintsFile(const FinishedBuildStep& step) {
  if (const auto& merge = step.plan.constraintMerge) {
    if (merge->inputs.size() == 1 && !merge->stripsTrailingComments && merge->frequencyMHz)
      return merge->inputs.front();
    return merge->output;
  }
  return BuildReport::constraintsArgument(step.arguments);
}

// Walks the limits, so the result follows their order and drops resources that have no limit; a
// limit without a matching resource adds no row. With 24000 available, a limit of 20000 gives
// 20000 and one of 30000 leaves 24000. `used` is never lowered, so it can exceed `available`.
std::vector<BuildReport::Resource> applyLimits(const std::vector<BuildReport::Resource>& candidate,
                                               const std::vector<BuildPlan::ResourceLimit>& limits) {
  std::vector<BuildReport::Resource> utilization;
  for (const auto& limit : limits) {
    const auto it = std::find_if(candidate.begin(), candidate.end(),
                                 [&](const auto& r) { return r.name == limit.name; });
    if (it == candidate.end()) continue;
    auto resource = *it;
    resource.available = std::min(resource.available, limit.limit);
    utilization.push_back(std::move(resource));
  }
  return utilization;
}

/// The placer names lines of the merged constraint file; the user edits
/// the input each came from.
void fileAtInputs(std::vector<BuildDiagnostic>& diagnostics, const BuildPlan::ConstraintMerge& merge) {
  static const Regex onLine(R"(\(on line \d+\))");
  for (auto& d : diagnostics) {
    if (d.file != merge.output || !d.line) continue;
    const auto origin = merge.origin(*d.line);
    if (!origin) continue;
    d.message = onLine.replaceAll(d.message, "(on line " + std::to_string(origin->second) + ")");
    d.file = origin->first;
    d.line = origin->second;
  }
}

Findings placerFindings(const FinishedBuildStep& step) {
  auto log = ToolLogParser::nextpnr(step.output, step.tool, placerConstraintsFile(step));
  if (const auto& merge = step.plan.constraintMerge) fileAtInputs(log.diagnostics, *merge);
  Findings f;
  // Moves only the diagnostics out of the log; its resources and clocks are still read below.
  f.diagnostics = std::move(log.diagnostics);
  const auto report = readReport(step);

  std::optional<std::vector<BuildReport::Resource>> candidate;
  // A readable report wins over the log, except that the log may raise the RAM_HALF count. An
  // empty log list leaves the candidate unset, so no utilization is shown.
  if (report) candidate = BuildReport::raiseHalfRAM(report->resources, log.resources);
  else if (!log.resources.empty()) candidate = log.resources;
  if (candidate && step.plan.resourceLimits) f.utilization = applyLimits(*candidate, *step.plan.resourceLimits);
  else f.utilization = candidate;

  // The log supplies clocks but no critical paths, hence the empty list.
  if (report) f.timing = timingOf(*report);
  else if (!log.clocks.empty()) f.timing = BuildReport::Timing{log.clocks, {}};

  // The report is listed even when the placer failed, as long as it could be read; the placed
  // design needs a clean exit.
  if (report) f.artifacts.push_back({Kind::report, step.plan.artifacts.report});
  if (step.result.exitedCleanly()) f.artifacts.push_back({Kind::placed, step.plan.artifacts.placed});
  return f;
}

Findings openFindings(const FinishedBuildStep& step) {
  const bool clean = step.result.exitedCleanly();
  Findings f;
  switch (step.phase) {
    case Phase::synthesis:
      f.diagnostics = ToolLogParser::yosys(step.output, step.tool);
      if (clean) f.artifacts.push_back({Kind::netlist, step.plan.artifacts.netlist});
      break;
    case Phase::placeAndRoute:
      return placerFindings(step);
    case Phase::pack:
    case Phase::simulation:
    case Phase::program:
      f.diagnostics = ToolLogParser::pack(step.output, step.tool);
      if (clean) f.artifacts.push_back({Kind::bitstream, step.plan.artifacts.bitstream});
      break;
  }
  return f;
}

// The causes are tried from the most specific: a tool that never started, then a time-out, then
// how the process ended. The first two extend the tool's name, as in "yosys couldn't start: no
// such file.", adding a full stop only where the reason lacks one; the last replaces the whole
// message.
BuildDiagnostic toolFailure(const FinishedBuildStep& step) {
  BuildDiagnostic d{BuildDiagnostic::Severity::error, step.tool, {}, {}, {}, step.tool, BuildDiagnostic::Code::toolFailed};
  if (step.startFailure) {
    d.message += " couldn't start: " + *step.startFailure + (step.startFailure->ends_with('.') ? "" : ".");
  } else if (step.result.timedOut) {
    d.message += " took too long and was stopped.";
    d.code = BuildDiagnostic::Code::timedOut;
  } else {
    d.message = StepResult::endingText(step.tool, step.result.termination);
  }
  return d;
}

}  // namespace

// The first match wins. "--pcf" and "--lpf" take the next argument, and as the last argument they
// match nothing. The other two forms carry the value themselves: "cst=top.cst" gives "top.cst",
// both prefixes being four characters long.
std::optional<std::string> BuildReport::constraintsArgument(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const auto& a = arguments[i];
    if ((a == "--pcf" || a == "--lpf") && i + 1 < arguments.size()) return arguments[i + 1];
    if (a.starts_with("cst=") || a.starts_with("ccf=")) return a.substr(4);
  }
  return std::nullopt;
}

// Only an existing row is raised: 3 used in the report and 5 in the log gives 5, and 5 against 3
// stays 5. A report without a RAM_HALF row doesn't gain one, and `available` is left alone.
std::vector<BuildReport::Resource> BuildReport::raiseHalfRAM(const std::vector<Resource>& reportResources,
                                                             const std::vector<Resource>& logResources) {
  const auto half = std::find_if(logResources.begin(), logResources.end(),
                                 [](const auto& r) { return r.name == "RAM_HALF"; });
  if (half == logResources.end()) return reportResources;
  auto resources = reportResources;
  for (auto& r : resources)
    if (r.name == "RAM_HALF") r.used = std::max(r.used, half->used);
  return resources;
}

BuildReport BuildReport::summary(const FinishedBuildStep& step) {
  auto findings = step.plan.usesVendorTools() ? vendorFindings(step) : openFindings(step);
  // Runs before the status is decided, so that decideStatus and the search for an error below both
  // see the diagnostics as this call leaves them.
  WriteWallProblems::explain(findings.diagnostics, step.writeWall, step.workingFolder, step.output, step.arguments,
                             step.tool);
  BuildReport report;
  report.phase = step.phase;
  report.status = decideStatus(step.result, findings.diagnostics);
  const bool explained = std::any_of(findings.diagnostics.begin(), findings.diagnostics.end(), [](const auto& d) {
    return d.severity == BuildDiagnostic::Severity::error;
  });
  // Keeps a failed report from having no error to show. It is skipped when the tool's own output
  // already gave an error, which says more than the general text.
  if (report.status == Status::failed && !explained) findings.diagnostics.push_back(toolFailure(step));
  if (step.logPath) findings.artifacts.push_back({Kind::log, *step.logPath});
  report.duration = step.result.duration;
  report.commandLine.push_back(step.executable);
  report.commandLine.insert(report.commandLine.end(), step.arguments.begin(), step.arguments.end());
  report.exitStatus = step.result.exitCode();
  report.diagnostics = std::move(findings.diagnostics);
  report.utilization = std::move(findings.utilization);
  report.timing = std::move(findings.timing);
  report.artifacts = std::move(findings.artifacts);
  report.logPath = step.logPath;
  return report;
}

}  // namespace quarnel
