/*
 * Answers questions about a finished build plan and derives the steps of a seed sweep from it.
 * forSeed copies a step, drops its seed, sends the kept outputs to the candidate's own paths and
 * puts the candidate's seed in. The list from sweepKeptFiles decides which arguments are
 * redirected.
 */
#include "flow/BuildPlan.hpp"

#include "support/Failure.hpp"
#include "support/Json.hpp"

#include <algorithm>

namespace quarnel {

std::string QuartusInputs::flashImagePath() const {
  return "build/" + top + (family == "MAX 10" ? ".pof" : ".rpd");
}

std::string BuildPlan::Note::Abc9CannotBeDisabled::message() const {
  return "ABC9 can't be switched off for " + family + "; the setting is ignored.";
}

std::string BuildPlan::Note::message() const { return messageOf(value); }

std::optional<BuildPlan::Step> BuildPlan::step(Phase phase) const {
  const auto found = std::find_if(steps.begin(), steps.end(), [&](const Step& s) { return s.phase == phase; });
  if (found == steps.end()) return std::nullopt;
  return *found;
}

std::optional<BuildPlan::Phase> buildPhaseFromText(std::string_view text) {
  return fromJsonName<BuildPlan::Phase>(text);
}

std::vector<std::string> BuildPlan::sweepKeptFiles() const {
  std::vector<std::string> files{artifacts.report, artifacts.placed};
  if (openXC7Part) files.push_back(artifacts.folder + "/routed.json");
  return files;
}

namespace {
// Handles a path that stands alone or follows an equals sign: "--out=build/a.json" keeps "--out="
// and has just the path replaced. Requiring the equals sign leaves alone a longer path that merely
// ends in the same text.
std::string keptArgument(const std::string& argument, const std::vector<std::string>& keptFiles,
                         const SeedSweep::Candidate& candidate) {
  for (const auto& file : keptFiles) {
    if (argument == file) return SeedSweep::keptFilePath(file, candidate);
    const std::string option = "=" + file;
    if (argument.ends_with(option))
      return argument.substr(0, argument.size() - file.size()) + SeedSweep::keptFilePath(file, candidate);
  }
  return argument;
}
}  // namespace

BuildPlan::Step BuildPlan::Step::forSeed(const BuildPlan& plan, const SeedSweep::Candidate& candidate) const {
  const auto keptFiles = plan.sweepKeptFiles();
  Step step{phase, tool, {}};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // Skips the option and its value. This happens even if the candidate has no seed, and the step
    // then runs without one.
    if (arguments[i] == "--seed") {
      ++i;
      continue;
    }
    step.arguments.push_back(keptArgument(arguments[i], keptFiles, candidate));
  }
  if (candidate.seed) {
    // With seed 7, "--json x.json --seed 3" becomes "--seed 7 --json x.json". If there is no
    // "--json", find gives the end and the seed is appended.
    const auto json = std::find(step.arguments.begin(), step.arguments.end(), "--json");
    step.arguments.insert(json, {"--seed", std::to_string(*candidate.seed)});
  }
  return step;
}

BuildReport::Phase reportPhase(BuildPlan::Phase phase) {
  switch (phase) {
    case BuildPlan::Phase::synthesis: return BuildReport::Phase::synthesis;
    case BuildPlan::Phase::placeAndRoute: return BuildReport::Phase::placeAndRoute;
    case BuildPlan::Phase::pack: return BuildReport::Phase::pack;
  }
  // Reached only by a value outside the enumerators.
  return BuildReport::Phase::synthesis;
}

}  // namespace quarnel
