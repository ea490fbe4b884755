#include "workspace/ProjectRows.hpp"

#include "design/Language.hpp"
#include "devices/DeviceDatabase.hpp"
#include "support/TextCompare.hpp"
#include "workspace/PinPlannerPresentation.hpp"
#include "workspace/PinsModel.hpp"
#include "workspace/SerialModel.hpp"

#include <algorithm>

namespace quarnel {

std::string ProjectRows::deviceName(const DeviceTarget& target) {
  const auto& database = DeviceDatabase::shared();
  if (database)
    if (const DeviceEntry* entry = database->deviceWithID(target.family, target.device)) return entry->displayName;
  return target.device;
}

std::vector<ProjectRows::Row> ProjectRows::of(const WorkspaceContext& model, const PinsModel& pinsModel,
                                              const SerialModel& serialModel) {
  using Panel = WorkspaceContext::Panel;
  const auto& file = model.project.get();
  if (!file) return {};
  const Project& project = file->project;
  const auto count = [](std::size_t n, BadgeStyle style) -> std::optional<Badge> {
    if (n == 0) return std::nullopt;
    return Badge{std::to_string(n), style};
  };
  std::optional<Badge> pins;
  if (const auto& report = pinsModel.pinReport.get())
    pins = count(PinPlannerPresentation::rowsToLookAt(
                     *report, PinPlannerPresentation::instrumentUsers(pinsModel.instrumentPins())),
                 BadgeStyle::warning);
  std::optional<Badge> probes;
  if (const auto& analyzer = project.logicAnalyzer; analyzer && analyzer->enabled)
    probes = count(analyzer->probes.size(), BadgeStyle::secondary);
  std::optional<Badge> inputs;
  if (const auto& virtualInputs = project.virtualInputs; virtualInputs && virtualInputs->enabled)
    inputs = count(virtualInputs->inputs.size(), BadgeStyle::secondary);
  std::optional<Badge> programmer;
  if (project.programmer)
    programmer = Badge{project.programmer->target == ProgrammingTarget::flash ? "Flash" : "SRAM", BadgeStyle::secondary};
  std::optional<Badge> serial;
  if (serialModel.serial->state->isOpen()) serial = Badge{"", BadgeStyle::connected};
  return {
      {project.name, "cpu", Badge{deviceName(project.target), BadgeStyle::secondary}, false, "Project Settings…",
       std::nullopt},
      {"Pins", "mappin.and.ellipse", pins, model.showsPinPlanner.get(), "Which pin each top-level port is on",
       Panel::pinPlanner},
      {"Logic Analyzer", "waveform.path.ecg", probes, model.showsLogicAnalyzer.get(),
       "Watch internal signals on the board", Panel::logicAnalyzer},
      {"HDMI Input", "rectangle.on.rectangle", std::nullopt, model.showsHDMIInput.get(),
       "The board's HDMI output through a USB capture adapter", Panel::hdmiInput},
      {"Serial Monitor", "text.word.spacing", serial, model.showsSerialMonitor.get(),
       "The board's UART: what the design sends, and text to send it", Panel::serialMonitor},
      {"Virtual Inputs", "slider.horizontal.3", inputs, model.showsVirtualInputs.get(),
       "Drive signals inside the running design", Panel::virtualInputs},
      {"Programmer", "bolt", programmer, model.showsProgrammer.get(),
       "The board, the memory and the programmer's command", Panel::programmer},
  };
}

std::string ProjectRows::fileSymbol(const std::filesystem::path& url, bool isDirectory) {
  if (isDirectory) return "folder";
  std::string extension = url.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  if (extension == "quarnel" || extension == "vintrop") return "cpu";
  if (asciiLower(extension) == "json") return "point.3.connected.trianglepath.dotted";
  switch (languageFromExtension(extension)) {
    case Language::verilog:
    case Language::systemVerilog:
    case Language::vhdl: return "chevron.left.forwardslash.chevron.right";
    case Language::pcf:
    case Language::lpf:
    case Language::cst:
    case Language::ccf:
    case Language::sdc: return "mappin.and.ellipse";
    case Language::yosysScript:
    case Language::tcl: return "terminal";
    default: return "doc";
  }
}

}  // namespace quarnel
