#include "flow/BankStandardCheck.hpp"

#include "flow/BankStandards.hpp"
#include "flow/PlanFiles.hpp"

namespace quarnel {

std::optional<std::vector<BuildDiagnostic>> BankStandardCheck::check(
    const BuildPlan& plan, const DeviceTarget& target, const std::filesystem::path& folder, std::string_view tool,
    const std::optional<PackagePins>& packagePins) {
  if (!plan.openXC7Part || !packagePins) return std::nullopt;
  auto pins = PackagePins::pins(target, *packagePins);
  if (!pins) return std::nullopt;
  const auto step = plan.step(BuildPlan::Phase::placeAndRoute);
  if (!step) return std::nullopt;
  auto xdc = std::find_if(step->arguments.begin(), step->arguments.end(),
                          [](const std::string& a) { return a.starts_with("xdc="); });
  if (xdc == step->arguments.end()) return std::nullopt;

  std::vector<std::string> paths = plan.constraintMerge ? plan.constraintMerge->inputs
                                                        : std::vector<std::string>{xdc->substr(4)};
  std::vector<BankStandards::File> files;
  for (const auto& path : paths)
    if (auto text = PlanFiles::readText(folder, path)) files.emplace_back(path, std::move(*text));

  auto diagnostics = BankStandards::check(files, ConstraintFormat::xdc, *pins, tool);
  if (diagnostics.empty()) return std::nullopt;
  return diagnostics;
}

}  // namespace quarnel
