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
    std::lock_guard lock(mutex);
    if (auto it = known.find(executable); it != known.end()) return it->second;
  }
  Collector help;
  auto run = Runner::run({executable, {"-h", "flatten"}, {}, {}, {}, std::chrono::seconds(20), {}}, help.handler(), stop);
  if (!run || !run->succeeded()) return std::nullopt;
  const bool keeps = help.text(Runner::Stream::standardOutput).find("-noscopeinfo") != std::string::npos;
  std::lock_guard lock(mutex);
  return known.emplace(executable, keeps).first->second;
}

}  // namespace

std::optional<bool> BuildUsage::keepsScopes(const std::filesystem::path& executable, std::stop_token stop) {
  return scopesKept(executable, std::move(stop));
}

bool BuildUsage::writeScopes(const std::filesystem::path& executable, const BuildPlan::Step& scopeRun,
                             const std::filesystem::path& folder, std::stop_token stop) {
  const Runner::Request request{.executable = executable, .arguments = scopeRun.arguments, .workingDirectory = folder};
  const auto run = Runner::run(request, [](const Runner::Line&) {}, stop);
  return run && run->succeeded() && !stop.stop_requested();
}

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
