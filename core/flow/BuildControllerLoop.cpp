// The phase loop: groups of one phase run in plan order, with the macro
// conflicts refusing synthesis, the bank check before placement, the
// openXC7 repair and clock check after it, the inout check after synthesis,
// and beside the rest the scope run and the usage count of the netlist.

#include "flow/ArtifactCheck.hpp"
#include "flow/BankStandardCheck.hpp"
#include "flow/BoardClockTiming.hpp"
#include "flow/BuildController.hpp"
#include "flow/OpenXC7AfterPlacement.hpp"
#include "flow/PlanFiles.hpp"
#include "flow/SeedSweepRun.hpp"
#include "flow/BuildUsage.hpp"
#include "support/Files.hpp"

#include <future>
#include <memory>
#include <thread>

namespace quarnel {

namespace {

using Phase = BuildReport::Phase;
using BuildReportStatus = BuildReport::Status;

struct Sender {
  const BuildController::EventHandler& emit;
  void operator()(const BuildController::Event& event) const {
    if (emit) emit(event);
  }
  void line(Phase phase, Runner::Stream stream, std::string text) const {
    (*this)(BuildController::Output{phase, Runner::Line{stream, std::move(text)}});
  }
};

BuildReport refusedPhase(Phase phase, const Runner::Request& request, std::vector<BuildDiagnostic> findings) {
  BuildReport report;
  report.phase = phase;
  report.status = BuildReportStatus::failed;
  report.commandLine.push_back(request.executable.string());
  report.commandLine.insert(report.commandLine.end(), request.arguments.begin(), request.arguments.end());
  report.diagnostics = std::move(findings);
  return report;
}

/// Sources whose macros no reading order suits would stop yosys at the
/// first of them, and a matched file no tool may be given (a FIFO, a
/// device, a link out) would be missing from the design; synthesis is
/// refused naming them instead.
std::optional<BuildReport> refusedSynthesis(const BuildController::Loop& loop, const Runner::Request& request,
                                            const std::string& tool, const Sender& send) {
  if (loop.sourceProblems.empty()) return std::nullopt;
  auto findings = loop.sourceProblems;
  for (auto& finding : findings) {
    finding.tool = tool;
    send.line(Phase::synthesis, Runner::Stream::standardError, "ERROR: " + finding.message);
  }
  return refusedPhase(Phase::synthesis, request, std::move(findings));
}

/// The synthesized netlist, where the board's clocks reach the design:
/// only a build on a board's clocks needs it.
std::shared_ptr<const YosysNetlist> boardNetlist(const BuildController::Loop& loop) {
  if (loop.boardClockPorts.empty()) return nullptr;
  const auto bytes = PlanFiles::readBytes(loop.folder, loop.plan.artifacts.netlist);
  if (!bytes) return nullptr;
  auto netlist = YosysNetlist::decode(*bytes);
  return netlist ? std::make_shared<const YosysNetlist>(std::move(*netlist)) : nullptr;
}

void afterPlacement(BuildReport& report, const BuildController::Loop& loop, const std::string& tool,
                    const Sender& send) {
  const auto& plan = loop.plan;
  if (report.status == BuildReportStatus::succeeded && plan.fasmRepair) {
    const auto repair =
        OpenXC7AfterPlacement::repairFASM(plan, plan.fasmRepair->fasm, plan.fasmRepair->segbits, loop.folder);
    if (repair.summary) send.line(Phase::placeAndRoute, Runner::Stream::standardOutput, *repair.summary);
    if (repair.warning) send.line(Phase::placeAndRoute, Runner::Stream::standardError, "WARNING: " + *repair.warning);
  }
  if (auto warning = OpenXC7AfterPlacement::checkClockRouting(report, plan, loop.folder, tool)) {
    send.line(Phase::placeAndRoute, Runner::Stream::standardError, "WARNING: " + warning->message);
    report.diagnostics.push_back(std::move(*warning));
  }
  for (const auto& problem : BuildController::judgeBoardClocks(report, loop, tool))
    send.line(Phase::placeAndRoute, Runner::Stream::standardError,
              (problem.severity == BuildDiagnostic::Severity::error ? "ERROR: " : "WARNING: ") + problem.message);
}

/// An openXC7 packer that exits cleanly without writing the bitstream
/// fails its phase: the bitstream of an earlier build must not pass for
/// this one's.
void afterPacking(BuildReport& report, const BuildController::Loop& loop, const std::string& tool,
                  std::filesystem::file_time_type started, const Sender& send) {
  if (report.status != BuildReportStatus::succeeded || !loop.plan.openXC7Part) return;
  const auto& bitstream = loop.plan.artifacts.bitstream;
  const auto path = PlanFiles::resolve(loop.folder, bitstream);
  std::error_code error;
  const auto written = path ? std::filesystem::last_write_time(*path, error) : std::filesystem::file_time_type::min();
  // File times come from a coarse clock, so a margin keeps a fresh file from reading as old.
  if (path && !error && written >= started - std::chrono::seconds(1)) return;
  BuildDiagnostic missing{BuildDiagnostic::Severity::error, tool + " finished without writing " + bitstream + ".",
                          std::nullopt, std::nullopt, std::nullopt, tool, BuildDiagnostic::Code::toolFailed};
  send.line(Phase::pack, Runner::Stream::standardError, "ERROR: " + missing.message);
  report.diagnostics.push_back(std::move(missing));
  report.status = BuildReportStatus::failed;
}

/// A phase whose output is missing or cut short fails whatever its tool's
/// exit status, naming a full disk when that is the cause.
void checkOutput(BuildReport& report, const BuildController::Loop& loop, const std::string& tool,
                 const ArtifactCheck::FreeSpace& freeSpace, const Sender& send) {
  if (report.status != BuildReportStatus::succeeded) return;
  const auto flaw = ArtifactCheck::check(loop.plan, report.phase, loop.folder);
  if (!flaw) return;
  // A flaw comes only from a phase that writes one of the checked files.
  const auto& path = *ArtifactCheck::output(loop.plan.artifacts, report.phase);
  auto problem = ArtifactCheck::diagnostic(*flaw, tool, path, freeSpace ? freeSpace(loop.folder) : std::nullopt);
  send.line(report.phase, Runner::Stream::standardError, "ERROR: " + problem.message);
  report.diagnostics.push_back(std::move(problem));
  report.status = BuildReportStatus::failed;
}

void afterSynthesis(BuildReport& report, const BuildController::Loop& loop, const std::string& tool,
                    const Sender& send) {
  if (report.status != BuildReportStatus::succeeded || loop.plan.usesVendorTools()) return;
  const auto netlist = PlanFiles::readBytes(loop.folder, loop.plan.artifacts.netlist);
  if (!netlist) return;
  auto error = FlowBuilder::inoutConstantDiagnostic(*netlist, tool);
  if (!error && loop.plan.generatedFiles.contains(std::string(FlowBuilder::padCellsPath)))
    if (const auto snapshot =
            PlanFiles::readBytes(loop.folder, FlowBuilder::padSnapshotPath(loop.plan.artifacts.netlist)))
      error = FlowBuilder::inoutPadDiagnostic(*snapshot, loop.plan.family, tool);
  if (error) {
    send.line(Phase::synthesis, Runner::Stream::standardError, "ERROR: " + error->message);
    report.diagnostics.push_back(std::move(*error));
    report.status = BuildReportStatus::failed;
    return;
  }
  // The board-clock lines name the pin as yosys's generic input buffer
  // would; placement needs the buffer cell this netlist really holds.
  const auto& clocks = loop.clockConstraints;
  if (loop.project.target.family != "gowin" || !clocks || clocks->second.find("_IBUF_I/O]") == std::string::npos)
    return;
  (void)PlanFiles::write(loop.folder, clocks->first, FlowBuilder::renameClockPins(clocks->second, *netlist));
}

SeedSweepRun::Result sweepPlacement(const BuildController::Loop& loop, const BuildPlan::Step& step,
                                    const Runner::Request& request, const std::string& logPath, const Sender& send,
                                    std::stop_token stop) {
  SeedSweepRun::Request sweep;
  sweep.current = SeedSweep::Candidate{loop.project.flow.nextpnr.seed};
  sweep.count = loop.sweep->count;
  sweep.parallel = loop.sweep->parallel;
  sweep.family = loop.project.target.family;
  sweep.device = loop.project.target.device;
  sweep.step = step;
  sweep.executable = request.executable;
  sweep.plan = loop.plan;
  sweep.folder = loop.folder;
  sweep.wall = loop.wall;
  sweep.runLogPath = logPath;
  sweep.judgeClocks = [netlist = boardNetlist(loop), &ports = loop.boardClockPorts](
                          std::vector<BuildReport::ClockTiming>& clocks, std::string_view log) {
    (void)BoardClockTiming::judge(clocks, log, netlist.get(), ports);
  };
  const auto relay = [&](const SeedSweepRun::Event& event) {
    if (auto* started = std::get_if<SeedSweepRun::Started>(&event))
      send(BuildController::SweepStarted{started->candidates, started->parallel});
    else {
      // Each seed's line names its clocks as the design does; the record keeps the nets.
      auto outcome = std::get<SeedSweepRun::SeedFinished>(event).outcome;
      for (auto& clock : outcome.clocks) clock.name = loop.names.clock(clock.name);
      send(BuildController::SeedFinished{std::move(outcome)});
    }
  };
  return SeedSweepRun::run(sweep, relay, stop);
}

/// The scope run starts with synthesis and runs beside it, never in series:
/// the build's netlist is the plain synthesis script's, and the usage is
/// counted from it once synthesis succeeded, while the later phases run.
class UsageCount {
 public:
  UsageCount() = default;
  UsageCount(const UsageCount&) = delete;
  UsageCount& operator=(const UsageCount&) = delete;
  ~UsageCount() { (void)finish(true); }
  void start(const BuildController::Loop& loop) {
    const auto& plan = loop.plan;
    if (thread_.joinable() || !plan.scopeRun || !plan.usageScopes || !loop.tools.contains(plan.scopeRun->tool)) return;
    thread_ = std::jthread([this, executable = loop.tools.at(plan.scopeRun->tool), step = *plan.scopeRun,
                            blockRun = plan.blockRun, instances = loop.generatedInstances, folder = loop.folder,
                            netlist = plan.artifacts.netlist, scopes = *plan.usageScopes,
                            synthesized = synthesized_.get_future()](std::stop_token stop) mutable {
      const bool scoped = BuildUsage::writeScopes(executable, step, folder, stop);
      if (!synthesized.get() || !scoped || stop.stop_requested()) return;
      usage_ = BuildUsage::read(folder, netlist, scopes);
      // Beside placement, so that a block run costs the build nothing.
      if (usage_ && blockRun)
        removed_ = BuildUsage::removedBlocks(executable, *blockRun, folder, instances, *usage_, stop);
    });
  }
  void synthesisEnded(bool succeeded) {
    if (told_) return;
    told_ = true;
    synthesized_.set_value(succeeded);
  }
  /// The usage and the warnings of removed blocks; none when the build
  /// was stopped or synthesis failed.
  std::pair<std::optional<InstanceUsage>, std::vector<BuildDiagnostic>> finish(bool stopped) {
    synthesisEnded(false);
    if (!thread_.joinable()) return {};
    if (stopped) thread_.request_stop();
    thread_.join();
    if (stopped) return {};
    return {std::move(usage_), std::move(removed_)};
  }

 private:
  std::promise<bool> synthesized_;
  bool told_ = false;
  std::optional<InstanceUsage> usage_;
  std::vector<BuildDiagnostic> removed_;
  std::jthread thread_;
};

std::string groupCommandLine(const std::vector<Runner::Request>& requests) {
  std::string line;
  for (const auto& request : requests) line += (line.empty() ? "" : " && ") + request.commandLine();
  return line;
}

}  // namespace

// The verdict holds only at the board's frequency, and a clock that fails
// there fails the build as nextpnr's own failures do. A build that gave
// nextpnr no frequency at all says it took its default.
std::vector<BuildDiagnostic> BuildController::judgeBoardClocks(BuildReport& placement, const Loop& loop,
                                                               const std::string& tool,
                                                               const std::vector<BuildReport::ClockTiming>& before) {
  if (!placement.timing || !placement.logPath) return {};
  const auto text = PlanFiles::readBytes(loop.folder, *placement.logPath);
  if (!text) return {};
  const auto netlist = boardNetlist(loop);
  const auto judged = BoardClockTiming::judge(placement.timing->clocks, *text, netlist.get(), loop.boardClockPorts,
                                                before);
  auto problems = BoardClockTiming::problems(placement.timing->clocks, judged, loop.boardClockPorts, tool,
                                             !loop.project.flow.nextpnr.timingAllowFail);
  if (auto note = BoardClockTiming::defaultFrequencyNote(placement.timing->clocks, judged, loop.boardClockPorts,
                                                         placement.commandLine, tool))
    problems.push_back(std::move(*note));
  for (auto& problem : problems) problem.message = loop.names.quotedIn(std::move(problem.message), *placement.timing);
  for (const auto& problem : problems) {
    if (problem.severity == BuildDiagnostic::Severity::error) placement.status = BuildReportStatus::failed;
    placement.diagnostics.push_back(problem);
  }
  return problems;
}

BuildController::LoopResult BuildController::runLoop(const Loop& loop, const EventHandler& emit,
                                                     std::stop_token stop) const {
  const Sender send{emit};
  const auto& steps = loop.plan.steps;
  LoopResult result;
  UsageCount usage;
  const auto& wall = loop.wall;
  std::vector<BuildDiagnostic> unwalled;
  if (!WriteWall::enforced() && !steps.empty()) {
    unwalled.push_back({BuildDiagnostic::Severity::warning, std::string(WriteWall::missingNote)});
    send.line(reportPhase(steps.front().phase), Runner::Stream::standardError, "WARNING: " + unwalled.front().message);
  }
  for (std::size_t first = 0; first < steps.size();) {
    const auto end = groupEnd(steps, first);
    const std::vector<BuildPlan::Step> group(steps.begin() + static_cast<long>(first),
                                             steps.begin() + static_cast<long>(end));
    first = end;
    std::vector<Runner::Request> requests;
    for (const auto& step : group)
      requests.push_back({.executable = loop.tools.at(step.tool),
                          .arguments = step.arguments,
                          .workingDirectory = loop.folder,
                          .writeWall = wall});
    const auto phase = reportPhase(group.front().phase);
    const auto& tool = group.front().tool;
    send(PhaseStarted{phase, groupCommandLine(requests)});

    std::optional<BuildReport> report;
    const auto packStart = std::filesystem::file_time_type::clock::now();
    std::vector<BuildDiagnostic> notes;
    if (phase == Phase::placeAndRoute) {
      // Which clock frequencies placement takes, and why, before it says what they give.
      notes = loop.placementNotes;
      auto banks = BankStandardCheck::check(loop.plan, loop.project.target, loop.folder, tool, packagePins);
      notes.insert(notes.end(), banks.notes.begin(), banks.notes.end());
      for (const auto& note : notes) send.line(phase, Runner::Stream::standardError, "WARNING: " + note.message);
      for (const auto& finding : banks.conflicts)
        send.line(phase, Runner::Stream::standardError, "ERROR: " + finding.message);
      if (!banks.conflicts.empty()) report = refusedPhase(phase, requests.front(), std::move(banks.conflicts));
    }
    if (phase == Phase::synthesis) report = refusedSynthesis(loop, requests.front(), tool, send);
    if (!report) {
      if (phase == Phase::synthesis) usage.start(loop);
      const auto logPath = BuildRun::logPath(loop.runId, phase);
      if (phase == Phase::placeAndRoute && loop.sweep) {
        auto swept = sweepPlacement(loop, group.front(), requests.front(), logPath, send, stop);
        report = std::move(swept.report);
        result.sweep = std::move(swept.record);
      } else {
        report = runPhase(group, requests, loop.plan, loop.folder, logPath, emit, stop);
      }
      checkOutput(*report, loop, phase == Phase::synthesis ? tool : group.back().tool, freeSpace, send);
      if (phase == Phase::placeAndRoute) afterPlacement(*report, loop, tool, send);
      if (phase == Phase::synthesis) afterSynthesis(*report, loop, tool, send);
      if (phase == Phase::synthesis) usage.synthesisEnded(report->status == BuildReportStatus::succeeded);
      if (phase == Phase::pack) afterPacking(*report, loop, group.back().tool, packStart, send);
    }
    report->diagnostics.insert(report->diagnostics.end(), notes.begin(), notes.end());
    report->diagnostics.insert(report->diagnostics.end(), unwalled.begin(), unwalled.end());
    unwalled.clear();
    result.reports.push_back(*report);
    send(PhaseFinished{*report});

    if (report->status != BuildReportStatus::succeeded) break;
  }
  std::tie(result.usage, result.removedBlocks) = usage.finish(stop.stop_requested());
  return result;
}

}  // namespace quarnel
