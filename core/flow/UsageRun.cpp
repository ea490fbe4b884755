/*
 * Asks a yosys executable for its help to learn whether it knows an option, and runs it to turn
 * two JSON files into an `InstanceUsage`. Failures come back as an empty result.
 */
#include "flow/UsageRun.hpp"

#include "flow/PlanFiles.hpp"
#include "tools/Runner.hpp"

#include <map>
#include <mutex>

namespace quarnel {
namespace {

std::optional<bool> scopesKept(const std::filesystem::path& executable) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, bool> known;
  {
    // The lock is not held while the tool runs, so a slow start doesn't block other callers. Two
    // threads may therefore both ask; `emplace` keeps the first answer and returns it to both.
    std::lock_guard lock(mutex);
    if (auto it = known.find(executable); it != known.end()) return it->second;
  }
  Collector help;
  auto run = Runner::run({executable, {"-h", "flatten"}, {}, {}, {}, std::chrono::seconds(20), {}}, help.handler());
  // A failed ask isn't stored, so the next call tries again.
  if (!run || !run->succeeded()) return std::nullopt;
  const bool keeps = help.text(Runner::Stream::standardOutput).find("-noscopeinfo") != std::string::npos;
  std::lock_guard lock(mutex);
  return known.emplace(executable, keeps).first->second;
}

}  // namespace

std::optional<bool> UsageRun::keepsScopes(const std::filesystem::path& executable) { return scopesKept(executable); }

UsageRun::Result UsageRun::measure(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                   const std::filesystem::path& folder, std::stop_token stop) {
  Runner::Request request{executable, arguments, folder, {}, {}, std::nullopt, std::nullopt};
  auto run = Runner::run(request, [](const Runner::Line&) {}, stop);
  // A stop request discards even a run that succeeded.
  if (!run || !run->succeeded() || stop.stop_requested()) return {};
  auto netlist = PlanFiles::readBytes(folder, netlistPath);
  auto scopes = PlanFiles::readBytes(folder, scopesPath);
  if (!netlist || !scopes) return {};
  auto usage = InstanceUsage::fromNetlist(*netlist, *scopes);
  if (!usage) return {};
  return {std::move(*usage)};
}

}  // namespace quarnel
