/*
 * Gathers what the bank voltage comparison needs and turns its findings into an outcome. The
 * package pins are settled first, then the constraint files are read, and only with both does
 * BankStandards run over the texts. When either is lacking, the outcome has no conflicts but one
 * note saying why, so a skipped check isn't mistaken for a passed one.
 */
#include "flow/BankStandardCheck.hpp"

#include "flow/BankStandards.hpp"
#include "flow/PlanFiles.hpp"

#include <algorithm>

namespace quarnel {

namespace {

BuildDiagnostic skipNote(std::string message, std::string_view tool) {
  return {BuildDiagnostic::Severity::warning, std::move(message), std::nullopt, std::nullopt, std::nullopt,
          std::string(tool), std::nullopt};
}

/// The constraint files the check reads: the merge's inputs, else the file
/// nextpnr-xilinx is given; none without an XDC argument.
std::vector<std::string> constraintPaths(const BuildPlan& plan) {
  const auto step = plan.step(BuildPlan::Phase::placeAndRoute);
  if (!step) return {};
  const auto xdc = std::ranges::find_if(step->arguments, [](const std::string& a) { return a.starts_with("xdc="); });
  if (xdc == step->arguments.end()) return {};
  // The four characters dropped are "xdc=", so "xdc=top.xdc" gives "top.xdc".
  return plan.constraintMerge ? plan.constraintMerge->inputs : std::vector<std::string>{xdc->substr(4)};
}

}  // namespace

std::string BankStandardCheck::skippedWithoutPins(std::string_view part) {
  return "The bank I/O standard check was skipped: Quarnel has no package pins for " + std::string(part) +
         ", so pins of one bank may have been given standards of different voltages.";
}

BankStandardCheck::Outcome BankStandardCheck::check(const BuildPlan& plan, const DeviceTarget& target,
                                                    const std::filesystem::path& folder, std::string_view tool,
                                                    const std::optional<PackagePins>& packagePins) {
  if (!plan.openXC7Part) return {};
  const auto pins = packagePins ? PackagePins::pins(target, *packagePins) : std::nullopt;
  if (!pins) return {{}, {skipNote(skippedWithoutPins(*plan.openXC7Part), tool)}};

  std::vector<BankStandards::File> files;
  // A file that can't be read is left out without a note as long as another one is read. The path
  // is kept as the file's name, and diagnostics show it.
  for (const auto& path : constraintPaths(plan))
    if (auto text = PlanFiles::readText(folder, path)) files.emplace_back(path, std::move(*text));
  if (files.empty()) return {{}, {skipNote(std::string(skippedWithoutXDC), tool)}};

  // Both calls take the same files: the first gives the errors, the second the warnings about
  // statements the first had no way to judge.
  return {BankStandards::check(files, ConstraintFormat::xdc, *pins, tool),
          BankStandards::unreadLines(files, ConstraintFormat::xdc, tool)};
}

}  // namespace quarnel
