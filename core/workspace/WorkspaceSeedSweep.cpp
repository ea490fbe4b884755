// The seed sweep around the build: starting one, which seed of the last
// sweep may be packed, and keeping a seed for later builds.

#include "workspace/WorkspaceModel.hpp"

#include "flow/SeedSweepRun.hpp"
#include "devices/DeviceDatabase.hpp"
#include "workspace/ConsoleLine.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/SeedSweepSection.hpp"

#include <algorithm>

namespace quarnel {

std::optional<TaskHandle> WorkspaceModel::startSeedSweep(std::int64_t seeds) {
  // The empty result is what sweepForAgent() turns into its refusal, so nothing may have been
  // started when it is returned.
  if (!canBuild() || projectBoard().vendorToolName()) return std::nullopt;
  return build(std::nullopt, BuildController::Sweep{seeds, std::nullopt});
}

std::int64_t WorkspaceModel::sweepParallelism(std::int64_t count) const {
  if (!project.get()) return 1;
  const auto& target = project.get()->project.target;
  // Counts the candidates made for `count`, not `count` itself, so the result follows the list of
  // seeds.
  return SeedSweepRun::parallelCountHere(SeedSweep::candidates({}, count).size(), target.family, target.device);
}

// Returns the reason a seed can't be packed, or nullopt when it can. The first reason that applies
// wins: a chosen seed that also misses timing is reported as already packed.
std::optional<std::string> WorkspaceModel::seedPackProblem(std::optional<std::int64_t> seed) const {
  const auto& sweep = lastRun.get() ? lastRun.get()->sweep : std::nullopt;
  const SeedSweep::Candidate candidate{seed};
  // Without a sweep this iterator is only value-initialized and must not be compared or
  // dereferenced; the `!sweep` test below has to come first.
  const auto outcome = sweep ? std::ranges::find(sweep->outcomes, candidate, &SeedSweep::Outcome::candidate)
                             : std::vector<SeedSweep::Outcome>::const_iterator{};
  if (!sweep || outcome == sweep->outcomes.end()) return "This build wasn't a seed sweep.";
  if (sweep->chosen == candidate) return "This placement is the one packed.";
  if (outcome->cancelled || !outcome->reported) return "This seed didn't place and route.";
  // Read from the project as it is now, so a changed setting counts for a sweep that has already
  // finished.
  const bool mayFailTiming = project.get() && project.get()->project.flow.nextpnr.timingAllowFail;
  if (!outcome->meetsTiming() && !mayFailTiming) return "This seed misses timing, so it wouldn't be packed.";
  if (isBuilding.get() || isSimulating.get() || isProgramming.get()) return "Wait for the running build to finish.";
  return std::nullopt;
}

std::optional<TaskHandle> WorkspaceModel::packSweepSeed(std::optional<std::int64_t> seed) {
  // A text from seedPackProblem() means no. Its nullopt also proves that lastRun holds a sweep,
  // which the dereference below relies on.
  if (!project.get() || seedPackProblem(seed) || !DeviceDatabase::shared()) return std::nullopt;
  // A copy, because the work captures it and lastRun may be replaced while the packing runs.
  const BuildRun sweepRun = *lastRun.get();
  BuildController::Request request = buildRequest();
  // Both flags follow the sweep's run rather than the current request, since the placement being
  // packed was made with or without those parts.
  request.logicAnalyzer = sweepRun.logicAnalyzer.has_value();
  request.virtualInputs = sweepRun.virtualInputs.has_value();
  return startBuildTask(BuildReport::Phase::pack,
                        "Pack " + SeedSweepSection::seedLabel(seed) + "'s placement from the seed sweep",
                        [request = std::move(request), sweepRun, seed](const BuildController& controller,
                                                                        const auto& events, std::stop_token stop) {
                          return controller.packSeed(request, sweepRun, {seed}, events, stop);
                        });
}

void WorkspaceModel::keepSeed(std::optional<std::int64_t> seed, std::function<void(std::optional<std::string>)> done) {
  if (!project.get()) return done(std::nullopt);
  Project changed = project.get()->project;
  // Only the copy is changed here; saveProject() receives it, and `done` gets nullopt on success
  // or the failure's sentence.
  changed.flow.nextpnr.seed = seed;
  saveProject(changed, [done = std::move(done)](std::expected<void, ProjectFile::Failure> saved) {
    done(saved ? std::nullopt : std::optional(projectLoadMessage(saved.error())));
  });
}

void WorkspaceModel::sweepForAgent(std::int64_t seeds, AgentAnswer answer) {
  // Tested before starting so that a busy window gets its own text. Each path answers once or
  // hands the answer on to answerAfterBuild().
  if (isBuilding.get() || isProgramming.get()) return answer(std::nullopt, std::string(buildBusyText));
  if (!startSeedSweep(seeds)) return answer(std::nullopt, std::string(cannotSweepText));
  answerAfterBuild(std::move(answer));
}

void WorkspaceModel::packSeedForAgent(std::optional<std::int64_t> seed, AgentAnswer answer) {
  if (isBuilding.get() || isProgramming.get()) return answer(std::nullopt, std::string(buildBusyText));
  if (!packSweepSeed(seed)) return answer(std::nullopt, std::string(cannotPackText));
  answerAfterBuild(std::move(answer));
}

}  // namespace quarnel
