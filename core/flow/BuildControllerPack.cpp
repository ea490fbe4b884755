// Packing another placement of a seed sweep: the seed's kept files go back
// to the plan's paths, its stored outcome stands for the place and route,
// and only the pack steps run.

#include "flow/BuildController.hpp"
#include "flow/FinishedBuildStep.hpp"
#include "flow/OpenXC7AfterPlacement.hpp"
#include "flow/PlanFiles.hpp"
#include "flow/PreviousOutputs.hpp"
#include "flow/RunHistory.hpp"
#include "flow/SeedSweepRun.hpp"
#include "flow/StepResults.hpp"
#include "flow/TextPieces.hpp"
#include "support/Files.hpp"

#include <algorithm>
#include <map>

namespace quarnel {

namespace {

namespace fs = std::filesystem;
using BuildControllerFailure = BuildController::Failure;
using Reason = BuildControllerFailure::Sweep::Reason;
using Phase = BuildReport::Phase;

// Lets each guard in packSeed hand back its reason in one expression, already wrapped in the
// failure type.
std::unexpected<BuildControllerFailure> refused(Reason reason) { return std::unexpected(BuildControllerFailure{BuildControllerFailure::Sweep{reason}}); }

// The seed's place and route as the sweep left it: the arguments it ran
// with, its exit and duration, its log without the "$ " header line.
BuildReport placeReport(const BuildPlan& plan, const BuildPlan::Step& step, const fs::path& executable,
                        const SeedSweep::Outcome& outcome, const fs::path& folder, const std::string& logPath,
                        const WriteWall& wall) {
  // An unreadable log becomes empty text and the report is still made. The copy filed under the
  // new run's path keeps the header line; only the report's output drops it.
  const std::string log = PlanFiles::readText(folder, outcome.logPath).value_or("");
  (void)PlanFiles::write(folder, logPath, log);
  // This request is never run. It exists so that commandLine() words the command as it does for a
  // step that does run.
  Runner::Request request{executable, step.arguments, folder, {}, {}, {}, {}};
  Runner::Result result;
  result.commandLine = request.commandLine();
  // An outcome without an exit status is recorded as ended by signal 9, so it can't be taken for a
  // normal exit.
  result.termination = outcome.exitStatus ? Runner::Termination{Runner::Exited{*outcome.exitStatus}}
                                          : Runner::Termination{Runner::Signaled{9}};
  // Multiplied before the cast so that fractions of a second survive: 2.5 seconds becomes 2500 ms,
  // and anything below a millisecond is cut off.
  result.duration = std::chrono::milliseconds(static_cast<std::int64_t>(outcome.seconds * 1000));
  FinishedBuildStep finished;
  finished.phase = Phase::placeAndRoute;
  finished.tool = step.tool;
  finished.arguments = step.arguments;
  finished.executable = executable.string();
  finished.result = stepResultOf(result);
  // Everything up to the first newline is the header, so "$ tool x\nInfo\n" leaves "Info\n". A log
  // with no newline, the empty one included, gives empty output.
  const auto firstLine = log.find('\n');
  finished.output = firstLine == std::string::npos ? "" : log.substr(firstLine + 1);
  finished.plan = plan;
  // Read from the plan's own report path, not from the seed's kept copy, so packSeed has to
  // restore the seed's files before it calls placeReport.
  finished.reportBytes = PlanFiles::readBytes(folder, plan.artifacts.report);
  finished.logPath = logPath;
  finished.writeWall = wall;
  finished.workingFolder = folder;
  return BuildReport::summary(finished);
}

}  // namespace

std::string BuildController::Failure::Sweep::message() const {
  switch (reason) {
    case Reason::notASweep: return "The last build wasn't a seed sweep.";
    case Reason::seedNotPlaced: return "That seed didn't place and route, so there's nothing to pack.";
    case Reason::notLatest: return "A later build replaced the sweep's placements. Run the seed sweep again.";
    case Reason::filesGone: return "That seed's placement is gone from build/.seeds. Run the seed sweep again.";
  }
  // Reached only by a value outside the enumerators, which then reads as notASweep.
  return "The last build wasn't a seed sweep.";
}

namespace {

// An openXC7 placement restored from a sweep gets the checks and repairs
// of a fresh one: its clock routing is checked, its FASM repaired.
void checkPackedPlacement(BuildReport& placed, const BuildPlan& plan, const fs::path& folder, const std::string& tool,
                          const BuildController::EventHandler& events) {
  if (auto warning = OpenXC7AfterPlacement::checkClockRouting(placed, plan, folder, tool))
    placed.diagnostics.push_back(std::move(*warning));
  // The clock check above runs for every plan handed in; only the repair depends on the plan
  // asking for one.
  if (!plan.fasmRepair) return;
  const auto repair = OpenXC7AfterPlacement::repairFASM(plan, plan.fasmRepair->fasm, plan.fasmRepair->segbits, folder);
  if (repair.summary && events)
    events(BuildController::Output{Phase::placeAndRoute, Runner::Line{Runner::Stream::standardOutput, *repair.summary}});
}

// The sweep's placements name lines of the merged constraint file, whose
// sections this plan, made again, doesn't know yet.
BuildPlan withMergeSections(BuildPlan plan, const fs::path& folder) {
  // A reference into the by-value copy, so setting the sections below changes the returned plan
  // and leaves the caller's alone.
  auto& merge = plan.constraintMerge;
  if (!merge) return plan;
  std::vector<std::string> texts;
  for (const auto& input : merge->inputs) {
    auto text = PlanFiles::readText(folder, input);
    // All or nothing: one unreadable input returns the plan unchanged, rather than with sections
    // counted from fewer files than the merge lists.
    if (!text) return plan;
    texts.push_back(std::move(*text));
  }
  merge->sections = BuildPlan::mergeConstraints(*merge, texts).sections;
  return plan;
}

}  // namespace

// Every refusal up to the tool lookup comes before the folder is locked and any output is moved.
// After that the order is fixed: set the old outputs aside, restore the seed's files, report and
// judge the placement, pack, settle, save. A placement or pack that fails is still returned as a
// run, not as an error.
std::expected<BuildRun, BuildControllerFailure> BuildController::packSeed(const Request& request, const BuildRun& sweepRun,
                                                           const SeedSweep::Candidate& candidate,
                                                           const EventHandler& events, std::stop_token stop) const {
  const auto& project = request.project.project;
  const auto folder = request.project.file.url.parent_path();
  if (!sweepRun.sweep) return refused(Reason::notASweep);
  const auto& record = *sweepRun.sweep;
  const auto outcome = std::ranges::find(record.outcomes, candidate, &SeedSweep::Outcome::candidate);
  // The seed must be in the record, not cancelled, and have left a report. Its exit status isn't
  // asked for here; a placement reported as failed is recorded below without packing.
  if (outcome == record.outcomes.end() || outcome->cancelled || !outcome->reported) return refused(Reason::seedNotPlaced);
  const auto runs = RunHistory::forProject(folder).loadRuns();
  if (runs.empty() || runs.front().id != sweepRun.id) return refused(Reason::notLatest);

  auto prepared = prepare(request);
  if (!prepared) return std::unexpected(prepared.error());
  const auto plan = withMergeSections(prepared->plan, folder);
  const auto place = std::ranges::find(plan.steps, BuildPlan::Phase::placeAndRoute, &BuildPlan::Step::phase);
  if (place == plan.steps.end()) return refused(Reason::notASweep);
  const auto kept = plan.sweepKeptFiles();
  // Only the first two kept files are required, so the order of sweepKeptFiles matters: with
  // three, a missing third doesn't refuse the seed.
  for (std::size_t i = 0; i < kept.size() && i < 2; ++i) {
    const auto copy = PlanFiles::resolve(folder, SeedSweep::keptFilePath(kept[i], candidate));
    if (!copy || !fs::is_regular_file(*copy)) return refused(Reason::filesGone);
  }
  std::vector<BuildPlan::Step> packSteps;
  std::ranges::copy_if(plan.steps, std::back_inserter(packSteps), [](const auto& s) { return s.phase == BuildPlan::Phase::pack; });
  // These pointers lead into plan and packSteps, so neither may grow or move from here on.
  std::vector<const BuildPlan::Step*> needed{&*place};
  for (const auto& step : packSteps) needed.push_back(&step);
  std::map<std::string, fs::path> tools;
  for (const auto* step : needed) {
    // The placement tool is looked up too although it isn't run, because its path goes into the
    // report. Filling the map for every needed step is what lets the at() calls below find their
    // tool.
    const auto resolution = resolver.resolve(step->tool, project.toolchain);
    if (!resolution.tool) return std::unexpected(BuildControllerFailure{BuildControllerFailure::ToolNotFound{step->tool}});
    tools[step->tool] = resolution.tool->path;
  }

  auto lock = lockBuildFolder(folder);
  if (!lock) return std::unexpected(lock.error());
  auto outputs = plan.sweepKeptFiles();
  outputs.push_back(plan.artifacts.bitstream);
  // Must come before restoreSeedFiles, which writes to these same paths; the other way round, the
  // restored files would be the ones set aside.
  auto previous = PreviousOutputs::setAside(folder, std::move(outputs));
  if (!previous) return std::unexpected(BuildControllerFailure{BuildControllerFailure::FileSystem{previous.error()}});
  BuildRun run;
  run.id = Uuid::random();
  run.started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  run.project = sweepRun.project;
  run.target = sweepRun.target;
  run.toolchain = sweepRun.toolchain;
  run.logicAnalyzer = sweepRun.logicAnalyzer;
  run.virtualInputs = sweepRun.virtualInputs;
  // The new run carries all the sweep's outcomes with this candidate as the chosen one. It
  // therefore passes the sweep check itself, and another seed can be packed from it once it is the
  // latest run.
  run.sweep = SeedSweep::Record{record.outcomes, candidate, record.best, record.parallel};
  SeedSweepRun::restoreSeedFiles(candidate, plan, folder);

  const auto seedStep = place->forSeed(plan, candidate);
  const auto wall = WriteWall::around(folder, request.trusted);
  auto placed = placeReport(plan, seedStep, tools.at(place->tool), *outcome, folder,
                            BuildRun::logPath(run.id, Phase::placeAndRoute), wall);
  // Checked and repaired only after a placement that succeeded, and before packing, which works
  // from the restored files.
  if (placed.status == BuildReport::Status::succeeded) checkPackedPlacement(placed, plan, folder, place->tool, events);
  // Judged as the sweep judged the seed, and as a fresh build would be.
  Loop judging;
  judging.plan = plan;
  judging.project = project;
  judging.folder = folder;
  judging.boardClockPorts = prepared->boardClockPorts;
  if (prepared->instrumented) judging.names = DesignClockNames(prepared->instrumented->analyzer, true);
  // Judging comes before PhaseFinished and before the status is read, so both see the report as
  // judged. It also runs when nobody listens for events; only the console lines are skipped.
  for (const auto& problem : judgeBoardClocks(placed, judging, place->tool, outcome->clocks))
    if (events)
      events(Output{Phase::placeAndRoute,
                    Runner::Line{Runner::Stream::standardError, consoleLine(problem)}});
  if (events) events(PhaseFinished{placed});
  // Synthesis isn't run again, so its report is copied from the sweep's run, ahead of the
  // placement's.
  if (const auto synthesis = sweepRun.reportForPhase(Phase::synthesis)) run.reports.push_back(*synthesis);
  // Read now because the next line moves the report away.
  const bool placedWell = placed.status == BuildReport::Status::succeeded;
  run.reports.push_back(std::move(placed));
  // runPhase reads the first step without checking, so an empty list must not reach it.
  if (placedWell && !packSteps.empty()) {
    std::vector<Runner::Request> requests;
    std::vector<std::string> lines;
    for (const auto& step : packSteps) {
      requests.push_back({.executable = tools.at(step.tool),
                          .arguments = step.arguments,
                          .workingDirectory = folder,
                          .writeWall = wall});
      lines.push_back(requests.back().commandLine());
    }
    if (events) events(PhaseStarted{Phase::pack, TextPieces::join(lines, " && ")});
    auto packed = runPhase(packSteps, requests, plan, folder, BuildRun::logPath(run.id, Phase::pack), events, stop);
    if (events) events(PhaseFinished{packed});
    run.reports.push_back(std::move(packed));
  }
  // Settled only once all reports are in, since the run's status decides what becomes of the
  // outputs set aside.
  previous->settle(run.status());
  (void)RunHistory::forProject(folder).save(run);
  // The result of saving is ignored, so the caller gets the run even if the history couldn't take
  // it.
  return run;
}

}  // namespace quarnel
