/*
 * Picks the one thing the pane shows from the workspace's state; the first match in a fixed order
 * wins.
 */
#include "workspace/PaneContent.hpp"

#include "workspace/WorkspaceContext.hpp"

namespace quarnel {

PaneContent PaneContent::of(const WorkspaceContext& model) {
  using enum Kind;
  if (const auto& open = model.document.get()) return {codeEditor, std::shared_ptr<const void>(open->bridge), {}, {}};
  if (const auto& netlist = model.netlist.get()) return {rtlViewer, netlist->url(), {}, {}};
  // The table's order is the precedence: with the pin planner and the serial monitor both flagged,
  // the pin planner is shown.
  const std::pair<const Observed<bool>*, Kind> panels[] = {
      {&model.showsPinPlanner, pinPlanner},       {&model.showsLogicAnalyzer, logicAnalyzer},
      {&model.showsProgrammer, programmer},       {&model.showsVirtualInputs, virtualInputs},
      {&model.showsHDMIInput, hdmiInput},         {&model.showsSerialMonitor, serialMonitor}};
  for (const auto& [flag, kind] : panels)
    if (flag->get()) return {kind, {}, {}, {}};
  if (const auto& waveform = model.waveform.get()) return {waveformViewer, waveform->url(), {}, {}};
  if (const auto& image = model.imageFile.get()) return {imageFile, *image, {}, {}};
  // Reached only when no document, netlist, panel, waveform or image is showing, so an error
  // doesn't cover any of them.
  if (const auto& error = model.openError.get()) return {cannotOpen, {}, "Can't Open File", *error};
  return {noFile, {}, "No File Selected", "Select a file in the navigator."};
}

}  // namespace quarnel
