#include "workspace/ProjectSettingsModel.hpp"

#include "project/FlashData.hpp"
#include "project/OutsideArgument.hpp"
#include "project/ProjectChecks.hpp"
#include "support/CountText.hpp"
#include "support/Files.hpp"
#include "support/TextLines.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quarnel {

ProjectSettingsModel::ProjectSettingsModel(Project project, const DeviceDatabase* database)
    : original(std::move(project)), database(database) {
  const auto& flow = original.flow;
  target.set(original.target);
  top.set(original.top);
  sources.set(joinedText(original.sources, "\n"));
  constraints.set(joinedText(original.constraints, "\n"));
  testbenches.set(original.simulation ? joinedText(original.simulation->testbenches, "\n") : std::string());
  simulationSources.set(original.simulation ? joinedText(original.simulation->sources, "\n") : std::string());
  testbenchesWriteFolders.set(original.simulation && original.simulation->testbenchesWriteFolders);
  yosysArguments.set(joinedText(flow.yosys.extraArgs, " "));
  nextpnrArguments.set(joinedText(flow.nextpnr.extraArgs, " "));
  frequency.set(flow.nextpnr.freqMHz ? frequencyText(*flow.nextpnr.freqMHz) : std::string());
  seed.set(flow.nextpnr.seed ? std::to_string(*flow.nextpnr.seed) : std::string());
  timingAllowFail.set(flow.nextpnr.timingAllowFail);
  configPins.set(std::set<ConfigurationPin>(flow.configPinsAsGPIO.begin(), flow.configPinsAsGPIO.end()));
  programmer.set(ProgrammerDraft::make(original.programmer));
  toolchain.set(original.toolchain);
  buildWith.set(flow.buildWith);
  lint.set(flow.lint);
}

std::vector<std::string> ProjectSettingsModel::patternList(std::string_view text) {
  std::vector<std::string> patterns;
  for (const auto line : splitTextLines(text, false))
    if (auto pattern = trimmedOfBlanks(line); !pattern.empty()) patterns.push_back(std::move(pattern));
  return patterns;
}

std::vector<std::string> ProjectSettingsModel::argumentList(std::string_view text) { return splitAtSpace(text); }

std::optional<double> ProjectSettingsModel::frequencyValue(std::string_view text) {
  std::string number(trimmedBlanks(text));
  if (number.empty()) return std::nullopt;
  std::ranges::replace(number, ',', '.');
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // "inf" and "nan" read as numbers, and no project file can hold them.
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string ProjectSettingsModel::frequencyText(double megahertz) { return fmt::format("{}", megahertz); }

std::optional<std::int64_t> ProjectSettingsModel::seedValue(std::string_view text) {
  auto number = trimmedBlanks(text);
  if (number.starts_with('+')) number.remove_prefix(1);
  const auto digits = number.starts_with('-') ? number.substr(1) : number;
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

bool ProjectSettingsModel::openXC7Builds(const DeviceTarget& chip) const {
  return database && database->flowForTarget(chip, BuildFlow::openXC7) == BuildFlow::openXC7;
}

Project ProjectSettingsModel::makeProject() const {
  Project project = original;
  project.target = target.get();
  project.top = std::string(trimmedBlanks(top.get()));
  project.sources = patternList(sources.get());
  project.constraints = patternList(constraints.get());
  project.simulation = SimulationSettings{original.simulation ? original.simulation->tool : "iverilog",
                                          patternList(testbenches.get()), patternList(simulationSources.get()),
                                          testbenchesWriteFolders.get()};
  auto& flow = project.flow;
  flow.yosys.extraArgs = argumentList(yosysArguments.get());
  flow.nextpnr.extraArgs = argumentList(nextpnrArguments.get());
  flow.nextpnr.freqMHz = frequencyValue(frequency.get());
  flow.nextpnr.seed = seedValue(seed.get());
  flow.nextpnr.timingAllowFail = timingAllowFail.get();
  flow.buildWith = openXC7Builds(project.target) ? buildWith.get() : std::nullopt;
  if (familyOffersConfigurationPins(project.target.family))
    flow.configPinsAsGPIO = std::vector<ConfigurationPin>(configPins->begin(), configPins->end());
  flow.lint = lint.get();
  project.programmer = programmer->settings();
  project.toolchain = toolchain.get();
  return project;
}

Project ProjectSettingsModel::projectForSave(const Project& current) const {
  const Project made = makeProject();
  Project saved = current;
  // Each setting the sheet changed is laid over the current project; what
  // the sheet left alone keeps whatever the project holds now.
  const auto take = [&](auto member) {
    if (made.*member != original.*member) saved.*member = made.*member;
  };
  take(&Project::target);
  take(&Project::top);
  take(&Project::sources);
  take(&Project::constraints);
  take(&Project::simulation);
  take(&Project::programmer);
  take(&Project::toolchain);
  const auto takeFlow = [&](auto part, auto member) {
    if (made.flow.*part.*member != original.flow.*part.*member) saved.flow.*part.*member = made.flow.*part.*member;
  };
  takeFlow(&FlowSettings::yosys, &YosysSettings::extraArgs);
  takeFlow(&FlowSettings::nextpnr, &NextpnrSettings::extraArgs);
  takeFlow(&FlowSettings::nextpnr, &NextpnrSettings::freqMHz);
  takeFlow(&FlowSettings::nextpnr, &NextpnrSettings::seed);
  takeFlow(&FlowSettings::nextpnr, &NextpnrSettings::timingAllowFail);
  if (made.flow.configPinsAsGPIO != original.flow.configPinsAsGPIO)
    saved.flow.configPinsAsGPIO = made.flow.configPinsAsGPIO;
  if (!openXC7Builds(saved.target)) saved.flow.buildWith = std::nullopt;
  else if (made.flow.buildWith != original.flow.buildWith) saved.flow.buildWith = made.flow.buildWith;
  if (made.flow.lint != original.flow.lint) saved.flow.lint = made.flow.lint;
  return saved;
}

std::vector<std::string> ProjectSettingsModel::validate(ProjectSettingsTab tab) const {
  std::vector<std::string> messages;
  switch (tab) {
    case ProjectSettingsTab::general: {
      const Project made = makeProject();
      const auto issues = database ? ProjectChecks::issues(made, *database) : ProjectChecks::collect(made, {});
      for (const auto& issue : issues) messages.push_back(issue.message());
      break;
    }
    case ProjectSettingsTab::build: {
      if (!trimmedBlanks(frequency.get()).empty()) {
        const auto value = frequencyValue(frequency.get());
        if (!value || *value <= 0) messages.emplace_back(frequencyMessage);
      }
      if (!trimmedBlanks(seed.get()).empty() && !seedValue(seed.get())) messages.emplace_back(seedMessage);
      if (auto outside = OutsideArgument::find(makeProject().flow)) messages.push_back(outside->message());
      break;
    }
    case ProjectSettingsTab::programmer:
      for (const auto& problem : programmer->problems()) messages.push_back(problem.message());
      break;
    case ProjectSettingsTab::blocks:
    case ProjectSettingsTab::libraries: break;
  }
  return messages;
}

std::vector<std::string> ProjectSettingsModel::problems() const {
  std::vector<std::string> all;
  for (const auto tab : tabs) std::ranges::move(validate(tab), std::back_inserter(all));
  return all;
}

std::string_view ProjectSettingsModel::tabName(ProjectSettingsTab tab) {
  switch (tab) {
    case ProjectSettingsTab::general: return "general";
    case ProjectSettingsTab::build: return "build";
    case ProjectSettingsTab::programmer: return "programmer";
    case ProjectSettingsTab::blocks: return "blocks";
    case ProjectSettingsTab::libraries: return "libraries";
  }
  return "general";
}

std::optional<ProjectSettingsTab> ProjectSettingsModel::tabNamed(std::string_view name) {
  const auto found = std::ranges::find(tabs, name, &tabName);
  if (found == tabs.end()) return std::nullopt;
  return *found;
}

ProjectSettingsTab ProjectSettingsModel::openingTab(std::optional<ProjectSettingsTab> requested,
                                                    const std::optional<std::string>& remembered) {
  if (requested) return *requested;
  return (remembered ? tabNamed(*remembered) : std::nullopt).value_or(ProjectSettingsTab::general);
}

bool ProjectSettingsModel::canSave() const { return problems().empty() && makeProject() != original; }

void ProjectSettingsModel::save(WorkspaceModel& workspace, std::function<void(std::optional<std::string>)> done) const {
  // The workspace drops its project when another program removed or broke
  // the file; its save would then write nothing and say nothing.
  if (!workspace.project.get()) return done(std::string(changedOnDiskText));
  workspace.saveProjectByUser(projectForSave(workspace.project.get()->project),
                        [done = std::move(done)](std::expected<void, ProjectFile::Failure> saved) {
                          done(saved ? std::nullopt : std::optional(saveFailureText(saved.error())));
                        });
}

std::string ProjectSettingsModel::saveFailureText(const ProjectFile::Failure& failure) {
  const auto* file = std::get_if<ProjectFile::Failure::File>(&failure.value);
  if (file && std::holds_alternative<TextFile::Failure::ChangedOnDisk>(file->failure.value))
    return std::string(changedOnDiskText);
  return failure.message();
}

std::vector<ProjectSettingsModel::ToolchainChoice> ProjectSettingsModel::toolchainChoices(
    const std::optional<std::string>& pinned, const std::vector<std::string>& installed,
    const std::optional<std::string>& recommended) {
  std::vector<ToolchainChoice> choices{{recommended ? "Recommended (" + *recommended + ")" : "Recommended", std::nullopt}};
  for (const auto& version : installed) choices.push_back({version, version});
  if (pinned && std::ranges::find(installed, *pinned) == installed.end())
    choices.push_back({*pinned + " (not installed)", *pinned});
  return choices;
}

std::string ProjectSettingsModel::toolchainFooter(const std::optional<std::string>& pinned,
                                                  const std::vector<std::string>& installed) {
  if (pinned && std::ranges::find(installed, *pinned) == installed.end())
    return *pinned + " isn't installed: builds use the other tools Quarnel finds until you install it or choose another.";
  return "Recommended follows the release Quarnel tested. Pin a version to keep this project on it.";
}

std::optional<std::string> ProjectSettingsModel::nativeRouteFooter(const WorkspaceModel& workspace) {
  const auto sram = workspace.programming().nativeRoute(ProgrammingTarget::sram);
  if (!sram) return std::nullopt;
  if (std::holds_alternative<ProgrammingModel::NativeRoute::VXJTAG>(sram->value))
    return "The vxJTAG is connected: Quarnel loads the SRAM itself through the vxJTAG, without openFPGALoader. The "
           "tool and cable above apply to the flash and to other adapters; the JTAG clock applies to all.";
  if (!workspace.programming().nativeRoute(ProgrammingTarget::flash))
    return "Quarnel loads the SRAM itself through the board's FTDI chip, without openFPGALoader, and checks the "
           "bitstream before it erases anything. The tool and cable above apply to the flash; the JTAG clock applies "
           "to both.";
  const auto idcode = workspace.programming().expectedIDCODE();
  if (idcode && (*idcode & 0x0FFFFFFFu) == 0x0000081Bu)
    return "Quarnel loads the SRAM and writes the board's SPI flash and its flash data itself through the board's "
           "FTDI chip, without openFPGALoader, and checks the bitstream before it erases anything. The JTAG clock "
           "applies to both; the SPI flash is written at 6 MHz at most.";
  return "Quarnel loads the SRAM and writes the chip's internal flash itself through the board's FTDI chip, without "
         "openFPGALoader, and checks the bitstream before it erases anything. The JTAG clock applies to both; flash "
         "pages go at most at the speed the chip was checked with.";
}

std::int64_t ProjectSettingsModel::nextFreeFlashOffset(const ProgrammerDraft& draft, const WorkspaceModel& workspace) {
  const auto bitstream = workspace.programming().bitstreamFlashBytes();
  std::int64_t next = bitstream ? FlashData::blockEnd(0, *bitstream) : 0x100000;
  for (const auto& row : draft.flashData) {
    const auto image = row.image();
    const auto size = image ? workspace.programming().projectFileSize(image->file) : std::nullopt;
    if (size) next = std::max(next, FlashData::blockEnd(image->offset, *size));
  }
  return next;
}

std::optional<std::string> ProjectSettingsModel::flashRangeText(const ProgrammerDraft::FlashDataRow& row,
                                                                const WorkspaceModel& workspace) {
  const auto image = row.image();
  const auto size = image ? workspace.programming().projectFileSize(image->file) : std::nullopt;
  if (!size) return std::nullopt;
  return groupedDigits(*size) + " bytes \u2192 " + ProgrammingModel::flashAddressText(image->offset, *size);
}

std::vector<std::string> ProjectSettingsModel::flashDataIssues(const ProgrammerDraft& draft,
                                                               const WorkspaceModel& workspace) {
  std::vector<FlashDataImage> images;
  for (const auto& row : draft.flashData)
    if (auto image = row.image()) images.push_back(std::move(*image));
  if (images.empty()) return {};
  std::vector<std::string> lines;
  for (const auto& issue : workspace.programming().checkFlashData(images, draft.settings()))
    lines.push_back(ProgrammingModel::flashDataProblem(issue));
  return lines;
}

std::optional<std::string> ProjectSettingsModel::bitstreamFlashLine(const WorkspaceModel& workspace) {
  const auto bytes = workspace.programming().bitstreamFlashBytes();
  if (!bytes) return std::nullopt;
  return "The last build's bitstream takes " + FlashData::address(0) + "\u2013" +
         FlashData::address(FlashData::blockEnd(0, *bytes) - 1) + ".";
}

std::optional<std::string> ProjectSettingsModel::flashFileInProject(const std::filesystem::path& chosen,
                                                                    const std::filesystem::path& projectFolder) {
  const std::string root = canonicalPath(projectFolder) + "/";
  const std::string file = canonicalPath(chosen);
  if (!file.starts_with(root)) return std::nullopt;
  return file.substr(root.size());
}

}  // namespace quarnel
