// What Program would run, and why it can't write a target.

#include "workspace/ProgrammingModel.hpp"

#include "programmers/Programmer.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceContext.hpp"

namespace quarnel {

// An empty result means no known objection, which includes having no programmer settings at all.
// Reasons against the flash come from the settings; the SRAM is refused only for icesprog.
std::optional<std::string> ProgrammingModel::programmerRefusal(ProgrammingTarget target) const {
  const auto programmer = projectBoard_.effectiveProgrammerSettings();
  if (!programmer) return std::nullopt;
  if (target == ProgrammingTarget::flash && programmer->flashUnavailable) return *programmer->flashUnavailable;
  if (target == ProgrammingTarget::sram && programmer->tool == "icesprog")
    return programmer->tool + " only writes the flash.";
  return std::nullopt;
}

// Tries the ways in order: a network board's upload, the native engine, then the tool's command
// line. It is empty without programmer settings or when no command can be formed.
std::optional<std::string> ProgrammingModel::programmerCommandPreview(ProgrammingTarget target) const {
  const auto settings = projectBoard_.effectiveProgrammerSettings();
  if (!settings) return std::nullopt;
  const auto detected = projectBoard_.detectProjectBoard();
  std::optional<NetworkJTAGAdapter> adapter;
  // Network routes count only when no board is detected over USB.
  if (!detected) {
    const auto choice = projectBoard_.networkRouteOptions();
    if (const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value)) {
      if (const auto* board = std::get_if<NetworkBoard>(&use->route.value)) return uploadCommandLine(*board);
      // A network board has returned above, so the route is taken to be an adapter; it goes to the
      // tool as an input.
      adapter = std::get<NetworkJTAGAdapter>(use->route.value);
    }
  }
  const std::string placeholder = "build/<bitstream>";
  const auto built = builtBitstream(target == ProgrammingTarget::flash);
  const auto path = built.value_or(placeholder);
  const auto images = flashDataLayout(target, false);
  if (!adapter && loadsNatively(target, detected, images, false)) return nativeCommandText(path, target, images);
  Programmer::Inputs inputs;
  inputs.bitstream = path;
  inputs.target = target;
  // Inputs keeps pointers to the local detection and adapter, so both must outlive the command
  // call.
  if (detected) inputs.device = &detected->device;
  if (context_.project.get()) inputs.family = context_.project.get()->project.target.family;
  if (adapter) inputs.adapter = &*adapter;
  const auto command = Programmer::command(&*settings, inputs);
  if (!command) return std::nullopt;
  auto text = Programmer::commandLineText(*command);
  // The stand-in for a file not built yet is shown as it is, not quoted.
  if (!built)
    if (const auto quoted = text.find("'" + placeholder + "'"); quoted != std::string::npos)
      text.replace(quoted, placeholder.size() + 2, placeholder);
  return text;
}

}  // namespace quarnel
