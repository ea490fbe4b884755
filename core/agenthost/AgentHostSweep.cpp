// seed_sweep: place and route tried with several nextpnr seeds, the best
// placement packed; or another placement of the latest sweep packed from
// what the sweep kept. A project open in a window sweeps through it; one
// without a window is swept by the host, one build of a project at a time.

#include "agenthost/AgentHost.hpp"

#include "agenthost/WindowRun.hpp"
#include "answers/AnswerEncoding.hpp"
#include "answers/BuildSummary.hpp"
#include "answers/SweepSummary.hpp"
#include "flow/RunHistory.hpp"
#include "mcp/ToolArguments.hpp"
#include "project/VendorFlow.hpp"
#include "support/TextFile.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <fmt/format.h>

namespace quarnel {

namespace {

using BuildResult = std::expected<BuildRun, MCPToolError>;

// The seeds in the order of the record, separated by commas, for the message that tells the agent
// what it could have asked for.
std::string seedListText(const SeedSweep::Record& record) {
  std::string text;
  for (const auto& outcome : record.outcomes)
    text += (text.empty() ? "" : ", ") + AgentSummary::seedText(outcome.candidate);
  return text;
}

// Why a seed of the newest run can't be packed, as the agent reads it.
std::optional<std::string> packProblem(const std::vector<BuildRun>& runs, const SeedSweep::Candidate& seed,
                                       const std::string& text, const Project& project) {
  // Must come first, as the code below dereferences the front run and its sweep. The history is
  // taken to be newest first, so an ordinary build made after a sweep rules out packing.
  if (runs.empty() || !runs.front().sweep)
    return "The latest build isn't a seed sweep, so there's nothing to pack: run seed_sweep first.";
  const auto& record = *runs.front().sweep;
  // Compares each outcome's candidate with the seed; the checks below rely on the outcome being
  // found.
  const auto outcome = std::ranges::find(record.outcomes, seed, &SeedSweep::Outcome::candidate);
  if (outcome == record.outcomes.end())
    return fmt::format("The latest sweep had no seed {}; it had {}.", text, seedListText(record));
  if (record.chosen == seed) return fmt::format("Seed {} is already the packed one.", text);
  // Tested before timing, since a seed without a report has no timing to judge.
  if (outcome->cancelled || !outcome->reported)
    return fmt::format("Seed {} didn't place and route, so there's nothing to pack.", text);
  // The flag is read from the project as it is now, so allowing timing failures after the sweep
  // lets a seed that missed timing be packed.
  if (!outcome->meetsTiming() && !project.flow.nextpnr.timingAllowFail)
    return fmt::format("Seed {} misses timing: packing it would stop before the bitstream, as its own build would.", text);
  return std::nullopt;
}

}  // namespace

// Checks the arguments, lets startSeedSweep run the sweep or the pack, and turns the finished run
// into the answer. Refusals are given before anything starts.
void AgentHost::runSeedSweepTool(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  // The target names a window that has closed since. Without this check the null workspace passed
  // on below would be taken for a project without a window.
  if (std::holds_alternative<Target::Workspace>(target->value) && !target->workspace())
    return done(std::unexpected(toolFailure(std::string(projectClosedText))));
  const ProjectFile file = target->projectFile();
  // Skipped without a device database; the host's own path in startSeedSweep refuses that case
  // later.
  if (services_.database && vendorToolName(file.project, *services_.database))
    return done(std::unexpected(toolFailure(
        "The seed sweep is for projects nextpnr places (iCE40, ECP5, MachXO2, Gowin, GateMate, Xilinx with openXC7); "
        "this project builds with Vivado or Quartus.")));
  const ToolArguments arguments(request.arguments);
  const auto folder = file.file.url.parent_path();
  // pack and newest are set together or not at all, and startSeedSweep relies on it: both set
  // means a pack, neither means a sweep of count seeds.
  std::optional<SeedSweep::Candidate> pack;
  std::optional<BuildRun> newest;
  std::int64_t count = 8;
  // With pack given, count isn't read.
  if (const auto text = arguments.text("pack")) {
    pack = AgentSummary::seedCandidate(*text);
    if (!pack) return done(std::unexpected(toolFailure("\"pack\" is a seed number or \"default\".")));
    const auto runs = RunHistory::forProject(folder).loadRuns();
    if (auto problem = packProblem(runs, *pack, *text, file.project))
      return done(std::unexpected(toolFailure(std::move(*problem))));
    // Taken from the same load that packProblem has just checked, so the run that was judged is
    // the one packed. The list can't be empty here, because packProblem refuses that.
    newest = runs.front();
  } else if (const auto given = arguments.integer("count")) {
    // Out of range is refused, not clamped, so the agent never gets a sweep of another size than
    // it asked for.
    if (*given < 2 || *given > 16) return done(std::unexpected(toolFailure("\"count\" is 2\u201316.")));
    count = *given;
  }
  const bool keep = arguments.isTrue("keep");
  // Held weakly so that a long sweep doesn't keep the host alive; if the host is gone when the run
  // ends, the call is answered as cancelled.
  std::weak_ptr<AgentHost> weak = weak_from_this();
  startSeedSweep(file, target->workspace(), count, pack, newest, request.stop,
                 [weak, file, folder, keep, done = std::move(done)](BuildResult run) {
                   const auto host = weak.lock();
                   if (!host) return done(std::unexpected(MCPTool::Failure{Cancelled{}}));
                   if (!run) return done(std::unexpected(MCPTool::Failure{run.error()}));
                   // Loaded again, because the history read before the start, if it was read, is
                   // older than this run.
                   const auto runs = RunHistory::forProject(folder).loadRuns();
                   auto summary = AgentSummary::buildSummary(*run, run->previousComparable(runs));
                   // The seed is written just for a run that succeeded and has a sweep; for others
                   // keep is passed over and keptForBuilds stays as it was. A failed write turns
                   // the whole answer into an error.
                   if (keep && run->sweep && summary.sweep && run->status() == BuildReport::Status::succeeded) {
                     if (auto failure = host->keepSweepSeed(file, run->sweep->chosen))
                       return done(std::unexpected(toolFailure(
                           "The sweep finished, but the seed couldn't be written to the project: " + *failure)));
                     summary.sweep->keptForBuilds = true;
                   }
                   done(checkedResult(AgentSummary::answerJson(summary)));
                 });
}

// Picks the window or the host for the run. Refusals and results go through the same answer, so
// the caller needn't know which of the two did the work.
void AgentHost::startSeedSweep(const ProjectFile& file, const std::shared_ptr<WorkspaceModel>& workspace,
                               std::int64_t count, std::optional<SeedSweep::Candidate> pack,
                               std::optional<BuildRun> newest, std::stop_token stop, BuildAnswer answer) {
  const auto key = projectKey(file);
  // The simulate tool uses the same set, so a simulation run by the host also holds off a sweep of
  // its project. This applies to the window's path too.
  if (building.contains(key)) return answer(std::unexpected(MCPToolError{std::string(hostBuildBusyText)}));
  if (workspace) {
    static constexpr std::string_view didNotStart = "The sweep didn't start.";
    if (pack)
      // The agent going away doesn't stop a pack: it takes seconds.
      return WindowRun<BuildRun>::await(
          std::move(answer), didNotStart, projectClosedText,
          [&](auto waiter) { capabilityOf<BuildModel>(*workspace).packSeedForAgent(pack->seed, std::move(waiter)); },
          std::nullopt, {});
    return WindowRun<BuildRun>::await(
        std::move(answer), didNotStart, projectClosedText,
        [&](auto waiter) { capabilityOf<BuildModel>(*workspace).sweepForAgent(count, std::move(waiter)); },
        capabilityOf<BuildModel>(*workspace).agentClaim(), std::move(stop));
  }
  if (auto refused = hostRestriction(file, pack ? ProjectTrust::Action::packSeed : ProjectTrust::Action::seedSweep))
    return answer(std::unexpected(MCPToolError{std::move(*refused)}));
  if (!services_.database) return answer(std::unexpected(MCPToolError{std::string(noDatabaseText)}));
  // Inserted after the last early return. The key is taken out again by the closure that the work
  // below returns, so a return in between would leave the project busy for good.
  building.insert(key);
  auto request = hostBuildRequest(file);
  if (!pack) request.sweep = BuildController::Sweep{count, std::nullopt};
  if (pack && newest) {
    // A pack prepares the plan as the sweep's own build did.
    request.logicAnalyzer = newest->logicAnalyzer.has_value();
    request.virtualInputs = newest->virtualInputs.has_value();
  }
  runAside(std::move(stop), [controller = hostBuildController(), request = std::move(request), weak = weak_from_this(),
                             key, pack, newest, answer = std::move(answer)](std::stop_token stop) -> std::function<void()> {
    // request.sweep is set for a sweep alone; a pack gets its seed and the earlier run as
    // arguments instead.
    auto result = pack && newest ? controller.packSeed(request, *newest, *pack, {}, stop)
                                 : controller.run(request, {}, stop);
    // The work doesn't touch the host itself; releasing the key and answering are left to this
    // closure.
    return [weak, key, answer, result = std::move(result)] {
      // Released before the answer, so that a new call made in response isn't refused as busy. A
      // vanished host has no set to clean up, but the answer is still given.
      if (auto host = weak.lock()) host->building.erase(key);
      if (!result) return answer(std::unexpected(MCPToolError{result.error().message()}));
      answer(*result);
    };
  });
}

// Returns nothing on success and otherwise the message of the step that failed.
std::optional<std::string> AgentHost::keepSweepSeed(const ProjectFile& file, const SeedSweep::Candidate& seed) {
  // Resolved again, because a window may have been opened or closed while the sweep ran.
  const auto target = resolveProject(file.file.url.parent_path());
  const auto context = target ? target->context() : nullptr;
  if (context && context->project.get()) {
    // A copy of what the window holds now, not of file, which dates from before the sweep;
    // otherwise edits made meanwhile would be lost.
    Project changed = context->project->value().project;
    changed.flow.nextpnr.seed = seed.seed;
    // The window writes it as its own Save does; a write that fails says
    // so at once.
    auto failure = std::make_shared<std::optional<std::string>>();
    // The result is shared with the callback, so it doesn't dangle if the callback outlives this
    // function; what is returned is what the callback has stored by then.
    context->saveProject(changed, [failure](std::expected<void, ProjectFile::Failure> saved) {
      if (!saved) *failure = saved.error().message();
    });
    return *failure;
  }
  // Without a window: the file must still be a project before it is replaced.
  auto read = TextFile::read(file.file.url);
  if (!read) return read.error().message();
  // Decoded from the text just read, so changes made to the file during the sweep are kept and
  // just the seed differs. A failure to read, decode or encode returns before the file is touched.
  auto decoded = ProjectFile::decode(read->text);
  if (!decoded) return decoded.error().message();
  decoded->flow.nextpnr.seed = seed.seed;
  auto text = ProjectFile::encode(*decoded);
  if (!text) return text.error().message();
  if (auto written = read->write(FolderBoundary(file.file.url.parent_path()), *text, true); !written)
    return written.error().message();
  return std::nullopt;
}

}  // namespace quarnel
