/*
 * Splits one stream of output lines into phases and builds a report for each. handleLine sorts the
 * lines: a marker for a new phase closes the current one and begins the next, and ordinary lines
 * are stored with the latest phase and sent out as events. finalReports belongs after the
 * command's end and builds all reports again, now with the command's result on the last. mutex_
 * guards phases_ and is released before an event goes out, so a handler can call phases() without
 * a deadlock.
 */
#include "flow/RemoteRun.hpp"

#include "flow/BuildRun.hpp"
#include "flow/RemotePhaseMarkers.hpp"
#include "support/Files.hpp"
#include "flow/PlanFiles.hpp"
#include "tools/RemoteHost.hpp"

namespace quarnel {

namespace {

Attoseconds attoseconds(RemoteRun::Clock::duration duration) {
  return static_cast<Attoseconds>(std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count()) *
         1'000'000'000;
}

}  // namespace

RemoteRun::RemoteRun(Settings settings) : settings_(std::move(settings)) {}

void RemoteRun::emit(const Event& event) const {
  if (settings_.events) settings_.events(event);
}

std::vector<RemoteRun::Phase> RemoteRun::phases() const {
  std::lock_guard lock(mutex_);
  return phases_;
}

void RemoteRun::beginPhase(BuildPlan::Phase phase) {
  {
    std::lock_guard lock(mutex_);
    phases_.push_back({phase, {}, Clock::now(), std::nullopt});
  }
  emit(PhaseStarted{reportPhase(phase), settings_.request.commandLine()});
}

// Lines that arrive before any phase has begun are dropped.
void RemoteRun::appendLine(std::string text) {
  if (!phases_.empty()) phases_.back().lines.push_back(std::move(text));
}

// The closed phase stays last in phases_, so lines after the done marker are still added to it.
std::optional<RemoteRun::Phase> RemoteRun::closeCurrentPhase() {
  if (phases_.empty()) return std::nullopt;
  phases_.back().end = Clock::now();
  return phases_.back();
}

void RemoteRun::closeAndAnnounce() {
  std::optional<Phase> closed;
  {
    std::lock_guard lock(mutex_);
    closed = closeCurrentPhase();
  }
  // The command's result isn't known yet, so this report goes out without one.
  if (closed) emit(PhaseFinished{phaseReport(*closed, std::nullopt, std::nullopt)});
}

void RemoteRun::handleLine(Runner::Stream stream, std::string text) {
  if (text.ends_with('\r')) text.pop_back();
  // Terminal codes are stripped just for the marker test; the stored line and the event keep them.
  auto marker = parsePhaseMarker(stripTerminalCodes(text));
  if (std::holds_alternative<RemotePhaseMarkers::NotAMarker>(marker)) {
    std::optional<BuildPlan::Phase> current;
    {
      std::lock_guard lock(mutex_);
      appendLine(text);
      if (!phases_.empty()) current = phases_.back().phase;
    }
    if (current) emit(Output{reportPhase(*current), {stream, std::move(text)}});
    return;
  }
  std::optional<BuildPlan::Phase> current;
  {
    std::lock_guard lock(mutex_);
    if (!phases_.empty()) current = phases_.back().phase;
  }
  if (std::holds_alternative<RemotePhaseMarkers::Done>(marker)) {
    if (current) closeAndAnnounce();
    return;
  }
  auto phase = std::get<BuildPlan::Phase>(marker);
  // A repeated marker for the current phase changes nothing. An empty current equals no phase, so
  // the first marker goes on to beginPhase.
  if (current == phase) return;
  if (current) closeAndAnnounce();
  beginPhase(phase);
}

BuildReport RemoteRun::phaseReport(const Phase& phase, const std::optional<Runner::Result>& result,
                                   const std::optional<std::string>& reportData) const {
  const auto& plan = settings_.plan;
  FinishedBuildStep step;
  step.phase = reportPhase(phase.phase);
  auto planned = std::find_if(plan.steps.begin(), plan.steps.end(), [&](const auto& s) { return s.phase == phase.phase; });
  if (planned != plan.steps.end()) {
    step.tool = planned->tool;
    step.arguments = planned->arguments;
  } else {
    // The plan may hold no step for a phase that a marker names; the first step's tool then stands
    // in.
    step.tool = plan.steps.empty() ? "vivado" : plan.steps.front().tool;
  }
  step.executable = settings_.request.executable.string();
  step.result.duration = attoseconds(phase.end.value_or(Clock::now()) - phase.start);
  if (result) {
    step.result.commandLine = result->commandLine;
    if (auto* exited = std::get_if<Runner::Exited>(&result->termination))
      step.result.termination = StepResult::Exited{exited->status};
    else
      step.result.termination = StepResult::Signaled{std::get<Runner::Signaled>(result->termination).signal};
    step.result.wasCancelled = result->wasCancelled;
    step.result.timedOut = result->timedOut;
  } else {
    step.result.commandLine = settings_.request.commandLine();
  }
  for (const auto& line : phase.lines) step.output += line + "\n";
  // The path depends on the run and the phase alone, so finalReports writes to the same log as the
  // report made when the phase closed.
  auto logPath = BuildRun::logPath(settings_.runID, step.phase);
  (void)PlanFiles::write(settings_.root, logPath, "$ " + settings_.request.commandLine() + "\n" + step.output);
  step.plan = plan;
  step.reportBytes = reportData;
  step.logPath = logPath;
  step.folder = settings_.folder;
  step.vendorLogReader = settings_.vendorLogReader;
  return BuildReport::summary(step);
}

std::vector<BuildReport> RemoteRun::finalReports(const Runner::Result& result,
                                                 const std::optional<std::string>& reportData) {
  std::vector<Phase> copy = phases();
  if (copy.empty()) return {};
  // True when no marker closed the last phase, as when the command stops early; its PhaseFinished
  // is then still owed and is sent below.
  bool closedNow = !copy.back().end.has_value();
  if (closedNow) copy.back().end = Clock::now();
  std::vector<BuildReport> reports;
  // One process serves all phases, so its result goes to the last one: of three phases, index 2
  // gets it and 0 and 1 get none.
  for (std::size_t i = 0; i < copy.size(); ++i)
    reports.push_back(phaseReport(copy[i], i + 1 == copy.size() ? std::optional(result) : std::nullopt, reportData));
  if (closedNow) emit(PhaseFinished{reports.back()});
  return reports;
}

}  // namespace quarnel
