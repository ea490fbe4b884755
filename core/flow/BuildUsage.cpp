/*
 * Runs yosys beside the build proper to learn how much each instance uses and why some vanished. A
 * caller can ask whether the executable keeps scopes, have the scope run write its file, and then
 * read that file with the netlist into an InstanceUsage. That usage in turn decides whether the
 * block run is needed to explain missing cells or memories. Failures come back as an empty result,
 * false or a warning without its reason, so none of them carries an error of its own.
 */
#include "flow/BuildUsage.hpp"

#include "flow/PlanFiles.hpp"
#include "tools/Runner.hpp"

#include <map>
#include <mutex>

namespace quarnel {
namespace {

std::optional<bool> scopesKept(const std::filesystem::path& executable, std::stop_token stop) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, bool> known;
  {
    // The lock covers only the lookup and is released while the tool runs, so a slow executable
    // doesn't hold up questions about others. Two threads may therefore both ask about the same
    // one; emplace keeps the first answer and both return it.
    std::lock_guard lock(mutex);
    if (auto it = known.find(executable); it != known.end()) return it->second;
  }
  Collector help;
  auto run = Runner::run({executable, {"-h", "flatten"}, {}, {}, {}, std::chrono::seconds(20), {}}, help.handler(), stop);
  // A failed or stopped run isn't remembered, so the next call asks again.
  if (!run || !run->succeeded()) return std::nullopt;
  // An option to turn scope cells off shows that this yosys writes them by default.
  const bool keeps = help.text(Runner::Stream::standardOutput).find("-noscopeinfo") != std::string::npos;
  std::lock_guard lock(mutex);
  return known.emplace(executable, keeps).first->second;
}

// The runs beside the build's own tell the user nothing: their output goes.
bool runQuietly(const std::filesystem::path& executable, const BuildPlan::Step& step,
                const std::filesystem::path& folder, std::stop_token stop) {
  const Runner::Request request{.executable = executable,
                                .arguments = step.arguments,
                                .workingDirectory = folder,
                                // Quarnel's own counting runs write only in build/.
                                .writeWall = WriteWall::around(folder, WriteWall::Trusted::no)};
  const auto run = Runner::run(request, [](const Runner::Line&) {}, stop);
  // A stop request counts as failure even when the tool had already exited well, so callers don't
  // go on to use its output.
  return run && run->succeeded() && !stop.stop_requested();
}

}  // namespace

std::optional<bool> BuildUsage::keepsScopes(const std::filesystem::path& executable, std::stop_token stop) {
  return scopesKept(executable, std::move(stop));
}

bool BuildUsage::writeScopes(const std::filesystem::path& executable, const BuildPlan::Step& scopeRun,
                             const std::filesystem::path& folder, std::stop_token stop) {
  return runQuietly(executable, scopeRun, folder, std::move(stop));
}

std::vector<BuildDiagnostic> BuildUsage::removedBlocks(const std::filesystem::path& executable,
                                                       const BuildPlan::Step& blockRun,
                                                       const std::filesystem::path& folder,
                                                       const std::vector<GeneratedInstances::Instance>& instances,
                                                       const InstanceUsage& usage, std::stop_token stop) {
  // The usage alone settles which instances are in question. When both lists are empty, the extra
  // yosys run is skipped.
  const auto removed = GeneratedInstances::removed(instances, usage);
  const auto withoutMemory = GeneratedInstances::withoutMemoryCells(instances, usage);
  if (removed.empty() && withoutMemory.empty()) return {};
  // Stays empty if the run fails, its file can't be read or the netlist doesn't decode. Removed
  // instances are still warned about then, only without a reason.
  std::optional<YosysNetlist> design;
  if (runQuietly(executable, blockRun, folder, std::move(stop)))
    if (const auto bytes = PlanFiles::readBytes(folder, GeneratedInstances::designPath))
      if (auto decoded = YosysNetlist::decode(*bytes)) design = std::move(*decoded);
  std::vector<BuildDiagnostic> warnings;
  for (const auto& instance : removed)
    warnings.push_back(GeneratedInstances::warning(
        instance, design ? GeneratedInstances::reason(*design, instance.path) : std::nullopt));
  // Only the design before optimisation tells a memory that went from one
  // kept in logic, so without it nothing is said.
  if (design)
    for (const auto& instance : withoutMemory)
      if (const auto outputs = GeneratedInstances::unreadMemoryOutputs(*design, instance.path))
        warnings.push_back(GeneratedInstances::memoryWarning(instance, *outputs));
  return warnings;
}

// The two files must come from the same build, since the usage is counted by matching one against
// the other. Either one missing, or contents that InstanceUsage can't use, gives nothing.
std::optional<InstanceUsage> BuildUsage::read(const std::filesystem::path& folder, std::string_view netlist,
                                              std::string_view scopes) {
  const auto netlistBytes = PlanFiles::readBytes(folder, netlist);
  const auto scopeBytes = PlanFiles::readBytes(folder, scopes);
  if (!netlistBytes || !scopeBytes) return std::nullopt;
  auto usage = InstanceUsage::fromNetlist(*netlistBytes, *scopeBytes);
  if (!usage) return std::nullopt;
  return std::move(*usage);
}

}  // namespace quarnel
