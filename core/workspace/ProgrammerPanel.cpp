/*
 * Turns the current state of the workspace's models into one plain value for a view to draw. The
 * entry point first settles how the board is reached, and that choice decides which later sections
 * are filled: the two target rows, a board's own upload, or neither while a route is still to be
 * chosen. File-local helpers word the connection, look up stored secrets and lay out the flash
 * data. A project without a programmer returns early with its sections empty. The models come in
 * by const reference, and the result compares by value.
 */
#include "workspace/ProgrammerPanel.hpp"

#include "workspace/BuildModel.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quarnel {

namespace {

// The unit the bitstream's range is rounded up to, the same 64 KB block the flash data messages
// speak of.
constexpr std::int64_t flashBlock = 65536;

ProgrammerPanel::SecretRow secretRow(const ProjectBoardModel& projectBoard, std::string label, std::string key,
                                     std::string asked, std::variant<NetworkJTAGAdapter, NetworkBoard> owner) {
  // The lookup is a callable that may be unset, so it is tested before the call. Only whether a
  // password exists is kept; the secret itself doesn't enter the panel.
  const bool stored = projectBoard.networkPasswords.password && projectBoard.networkPasswords.password(key).has_value();
  return {std::move(label), std::move(key), stored, std::move(asked), std::move(owner)};
}

// A USB board wins over a chosen route, and a chosen route over a question. The caller passes no
// USB board when a network route is remembered, so a plugged-in probe doesn't hide that route
// here.
ProgrammerPanel::Connected connectedText(const ProjectBoardModel& projectBoard,
                                         const std::optional<DetectedBoard>& inUse,
                                         const NetworkRoute::Choice& choice) {
  if (inUse)
    return {projectBoard.boardDisplayName(inUse->board.value_or("")) + " (" + inUse->device.label() + ")", false};
  if (const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value)) {
    if (const auto* adapter = std::get_if<NetworkJTAGAdapter>(&use->route.value))
      return {"Through " + adapter->name + ", Wi-Fi JTAG (" + adapter->toolHost() + ")", false};
    // Relies on the route holding either an adapter or a board: std::get throws on another
    // alternative.
    const auto& board = std::get<NetworkBoard>(use->route.value);
    return {board.name + " on Wi-Fi (" + board.displayHost() + ")", false};
  }
  // A single route can still be a question, so the wording depends on the count.
  if (const auto* ask = std::get_if<NetworkRoute::Choice::Ask>(&choice.value))
    return {ask->routes.size() == 1 ? "A Wi-Fi JTAG adapter was found: choose it below if it's wired to this board"
                                    : "Found on Wi-Fi in more than one way: choose below",
            true};
  return {"No board detected on USB or on the network", true};
}

std::optional<ProgrammerPanel::FlashData> flashDataSection(const ProgrammingModel& programming,
                                                           const ProgrammerSettings& settings) {
  if (settings.flashData.empty()) return std::nullopt;
  ProgrammerPanel::FlashData section;
  for (const auto& image : settings.flashData) {
    // A file without a size gets a row without a range, which the view reads as missing.
    const auto size = programming.projectFileSize(image.file);
    section.rows.push_back({FlashData::imageName(image), image.file,
                            size ? std::optional(ProgrammingModel::flashAddressText(image.offset, *size)) : std::nullopt});
  }
  if (const auto bytes = programming.bitstreamFlashBytes()) {
    // Rounds up to whole blocks: 100000 bytes give (100000 + 65535) / 65536 = 2 blocks, so the
    // range ends at 0x01FFFF. The minimum of 1 makes an empty bitstream take one block instead of
    // a range ending at -1.
    const auto end = (std::max<std::int64_t>(*bytes, 1) + flashBlock - 1) / flashBlock * flashBlock;
    section.bitstreamRange = fmt::format("0x{:06X}\u20130x{:06X}", 0, end - 1);
  }
  section.writesText = settings.writesFlashData ? "Program Flash writes these files too."
                                                : "Program Flash leaves these files alone.";
  section.canWrite = programming.canWriteFlashData();
  section.status = programming.flashDataStatus();
  // The commands are worked out only when nothing stands in the way, so a status and a preview
  // don't appear together.
  if (!section.status) section.preview = programming.flashDataPreview();
  return section;
}

}  // namespace

std::string ProgrammerPanel::programLabel(ProgrammingTarget target) {
  return target == ProgrammingTarget::flash ? "Program Flash" : "Program SRAM";
}

std::string ProgrammerPanel::programLongLabel(ProgrammingTarget target) {
  return target == ProgrammingTarget::flash ? "Program Flash (permanent)" : "Program SRAM (until power-off)";
}

ProgrammerPanel ProgrammerPanel::of(const WorkspaceContext& context, const ProjectBoardModel& projectBoard,
                                    const ProgrammingModel& programming, const BuildModel& builds) {
  ProgrammerPanel panel;
  const auto& file = context.project.get();
  if (!file || !file->project.programmer) return panel;
  panel.hasProgrammer = true;
  const auto& settings = *file->project.programmer;

  const auto usb = projectBoard.projectUSBBoard();
  const auto routes = projectBoard.availableNetworkRoutes();
  const bool overNetwork = projectBoard.hasRememberedNetworkRoute();
  // A remembered network route sets the USB board aside for the texts and target rows below,
  // though it still gets its own row among the routes.
  const auto inUse = overNetwork ? std::nullopt : usb;
  const auto choice = projectBoard.networkRouteOptions();
  // Points into the local choice, which therefore has to outlive the uses below.
  const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value);

  panel.connected = connectedText(projectBoard, inUse, choice);
  if (const auto url = builds.lastBitstreamURL()) panel.bitstream = context.projectRelativePath(*url);
  if (const auto& run = context.lastProgramming.get())
    if (const auto report = run->reportForPhase(BuildReport::Phase::program))
      panel.lastProgrammingSucceeded = report->status == BuildReport::Status::succeeded;

  // A lone upload board needs no choice when no USB board competes with it.
  if (!routes.empty() && (usb || routes.size() != 1 || !routes.front().isUploadBoard())) {
    panel.connectionTitle = usb ? "Connection" : "Wi-Fi Connection";
    std::optional<std::string> selected;
    // With a USB board and no remembered route the USB row is selected. Otherwise it is the route
    // in use, and while the user still has to choose, no row is selected.
    if (!usb || overNetwork) {
      if (use) selected = use->route.identifier();
    } else {
      selected = "usb";
    }
    if (usb)
      panel.routes.push_back({"usb", "USB: " + usb->device.label(),
                              "The probe or debugger on this computer. Check that it's wired to this board: another "
                              "board with the same chip looks the same.",
                              selected == "usb", std::nullopt});
    for (const auto& route : routes)
      panel.routes.push_back({route.identifier(), route.targetText(), route.targetDetail(),
                              selected == route.identifier(), route});
  }

  const auto defaultTarget = settings.target.value_or(ProgrammingTarget::sram);
  const bool canProgram = programming.canProgram();
  const auto* uploadBoard = use ? std::get_if<NetworkBoard>(&use->route.value) : nullptr;
  // Kept as an empty branch on purpose: falling through to the last one would show target rows
  // before it is known where they lead.
  if (!inUse && std::holds_alternative<NetworkRoute::Choice::Ask>(choice.value)) {
    // The route is chosen in the connection section first.
  } else if (!inUse && uploadBoard) {
    panel.upload = Upload{*uploadBoard, canProgram, programming.programmerCommandPreview(defaultTarget)};
    if (uploadBoard->needsPassword)
      panel.uploadPassword =
          secretRow(projectBoard, "Upload Password", uploadBoard->name, "Asked for at the next upload", *uploadBoard);
  } else {
    // This branch also runs when no board was found at all, so the rows stay visible then.
    for (const auto target : {ProgrammingTarget::sram, ProgrammingTarget::flash}) {
      TargetRow row;
      row.target = target;
      row.title = programLongLabel(target);
      row.description = target == ProgrammingTarget::sram
                            ? "Fast, for trying things out; the board forgets it at power-off."
                            : "The board loads it at every start.";
      row.button = programLabel(target);
      row.isDefault = target == defaultTarget;
      // A refusal concerns one target, while canProgram concerns the whole window. A refused flash
      // row is disabled and shows its reason, and the SRAM row beside it can stay enabled.
      row.problem = programming.programmerRefusal(target);
      row.enabled = canProgram && !row.problem;
      if (!row.problem) row.preview = programming.programmerCommandPreview(target);
      panel.targets.push_back(std::move(row));
    }
    if (!inUse && use)
      if (const auto* adapter = std::get_if<NetworkJTAGAdapter>(&use->route.value); adapter && adapter->needsToken)
        panel.adapterToken = secretRow(projectBoard, "Adapter Token", NetworkPasswordStore::adapterKey(adapter->name),
                                       "Asked for at the next programming", *adapter);
    // The effective settings are used here, while the rows at the end show what the project file
    // itself says.
    if (const auto effective = projectBoard.effectiveProgrammerSettings())
      panel.flashData = flashDataSection(programming, *effective);
  }

  panel.settings.push_back({"Tool", settings.tool});
  if (settings.frequencyHz) panel.settings.push_back({"JTAG Clock", fmt::format("{} kHz", *settings.frequencyHz / 1000)});
  if (settings.flashOffset) panel.settings.push_back({"Flash Offset", fmt::format("0x{:X}", *settings.flashOffset)});
  panel.settings.push_back({"Verify Flash", settings.verify ? "On" : "Off"});
  return panel;
}

}  // namespace quarnel
