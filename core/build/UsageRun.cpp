/*
 * Runs yosys and turns the netlist and scopes it leaves in a folder into usage per instance.
 * Before that it asks the executable's own help whether flattening can keep scopes, and remembers
 * the answer per path for the life of the process. When the answer is no, the measuring run is
 * skipped and the result carries a note. Other failures give an empty result with neither usage
 * nor note.
 */
#include "build/UsageRun.hpp"

#include "build/PlanFiles.hpp"
#include "tools/Runner.hpp"
#include "tools/ToolResolver.hpp"

#include <map>
#include <mutex>

namespace quarnel {
namespace {

struct YosysAbilities {
  bool keepsScopes = false;
  std::optional<std::string> version;
};

std::optional<YosysAbilities> abilities(const std::filesystem::path& executable) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, YosysAbilities> known;
  {
    std::lock_guard lock(mutex);
    if (auto it = known.find(executable); it != known.end()) return it->second;
  }
  Collector help;
  auto run = Runner::run({executable, {"-h", "flatten"}, {}, {}, {}, std::chrono::seconds(20), {}}, help.handler());
  // A failed probe is not remembered, so the next call asks again.
  if (!run || !run->succeeded()) return std::nullopt;
  YosysAbilities found;
  // The help text decides the ability; the version is read only for the note and may be absent.
  found.keepsScopes = help.text(Runner::Stream::standardOutput).find("-noscopeinfo") != std::string::npos;
  if (auto banner = Runner::capture(executable, {"-V"})) found.version = ToolResolver::parseVersion(*banner);
  // The lock is not held while the tool runs, so two threads may probe one path at once. emplace
  // keeps the first answer, and both return that.
  std::lock_guard lock(mutex);
  return known.emplace(executable, found).first->second;
}

}  // namespace

std::optional<bool> UsageRun::keepsScopes(const std::filesystem::path& executable) {
  auto found = abilities(executable);
  if (!found) return std::nullopt;
  return found->keepsScopes;
}

std::string UsageRun::noScopesNote(const std::optional<std::string>& version) {
  return "The usage per instance wasn't measured: yosys" + (version ? " " + *version : std::string()) +
         " doesn't keep instance scopes when it flattens a design (a yosys with \"flatten -noscopeinfo\" "
         "does). The build itself is not affected.";
}

UsageRun::Result UsageRun::measure(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                   const std::filesystem::path& folder, std::stop_token stop) {
  // Only a clear no ends here. When the probe itself failed, the run is still tried.
  if (auto found = abilities(executable); found && !found->keepsScopes) return {std::nullopt, noScopesNote(found->version)};
  Runner::Request request{executable, arguments, folder, {}, {}, std::nullopt, std::nullopt};
  auto run = Runner::run(request, [](const Runner::Line&) {}, stop);
  if (!run || !run->succeeded() || stop.stop_requested()) return {};
  auto netlist = PlanFiles::readBytes(folder, netlistPath);
  auto scopes = PlanFiles::readBytes(folder, scopesPath);
  if (!netlist || !scopes) return {};
  auto usage = InstanceUsage::fromNetlist(*netlist, *scopes);
  if (!usage) return {};
  return {std::move(*usage), std::nullopt};
}

}  // namespace quarnel
