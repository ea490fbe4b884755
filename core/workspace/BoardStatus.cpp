/*
 * Reads the project, the detected USB devices and the network routes once, then tries the cases in
 * a fixed order and returns at the first that fits: a settled USB board, a network route in use,
 * an open question about the route, a device whose board is unknown, and last nothing. The
 * "Program Through" entries are filled before these cases, so whichever is chosen carries them.
 * The two USB cases end in a helper that adds the candidates and the state of the identification.
 * Nothing is kept between calls, so a status describes only the moment it was made.
 */
#include "workspace/BoardStatus.hpp"

#include "workspace/LivePinsModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceContext.hpp"

namespace quarnel {

namespace {

// Called last in both USB cases, because it replaces the title and symbol they have set while this
// very device is being identified.
void identifySection(BoardStatus& status, const WorkspaceContext& model, const ProjectBoardModel& projectBoard,
                     const LivePinsModel& livePins, const BoardDetection::Detected& detected) {
  status.detected = detected;
  // A single candidate that is already settled leaves nothing to choose, so the list stays empty.
  // With two candidates and the second taken, both are listed and the second is checked; with no
  // board taken, none is.
  if (detected.candidates.size() > 1 || !detected.board)
    for (const auto& board : detected.candidates)
      status.candidates.push_back({board, projectBoard.boardDisplayName(board), detected.board == board});
  status.canIdentify =
      !projectBoard.identifyingDevice.get() && !model.isProgramming.get() && !livePins.pinMonitorHoldsProbe();
  status.identifiesAutomatically = projectBoard.identifyBoardsAutomatically();
  // Identifying another device turns off canIdentify above but leaves this device's title alone.
  if (projectBoard.identifyingDevice.get() == detected.device.locationID) {
    status.title = "Identifying\u2026";
    status.symbol = "magnifyingglass";
  }
}

}  // namespace

BoardStatus BoardStatus::of(const WorkspaceContext& model, const ProjectBoardModel& projectBoard,
                            const LivePinsModel& livePins) {
  BoardStatus status;
  const auto& file = model.project.get();
  const auto detections = projectBoard.detectedBoards();
  const auto usb = BoardDetection::detected(file ? file->project.boardId : std::nullopt, detections);
  const bool overNetwork = projectBoard.hasRememberedNetworkRoute();
  const auto routes = projectBoard.availableNetworkRoutes();
  const auto choice = projectBoard.networkRouteOptions();
  // Points into `choice`, which has to live as long as `use` is read.
  const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value);

  // One network route without a USB device is no choice, so the section is left out; USB with one
  // route, or two routes, fill it.
  if (!routes.empty() && (usb || routes.size() >= 2)) {
    if (usb) status.through.push_back({"USB: " + usb->device.label(), !overNetwork, std::nullopt});
    for (const auto& route : routes)
      status.through.push_back({route.targetText(), (!usb || overNetwork) && use && use->route == route, route});
  }

  // USB goes ahead of a usable network route unless the project remembers a network one. A device
  // without a settled board falls through to the cases below.
  if (!overNetwork && usb && usb->board) {
    status.kind = Kind::usbBoard;
    status.isMenu = true;
    status.title = projectBoard.boardDisplayName(*usb->board);
    status.symbol = "cable.connector";
    status.help = "Connected via USB: " + usb->device.label() + ". Click to identify the chip or choose another board.";
    identifySection(status, model, projectBoard, livePins, *usb);
    return status;
  }
  if (use) {
    if (const auto* adapter = std::get_if<NetworkJTAGAdapter>(&use->route.value)) {
      status.kind = Kind::adapter;
      status.isMenu = true;
      const auto board = file ? file->project.boardId.value_or("") : "";
      status.title = projectBoard.boardDisplayName(board) + " \u00B7 " + adapter->name + " (Wi-Fi JTAG)";
      status.symbol = "antenna.radiowaves.left.and.right";
      if (projectBoard.identifyingOverWiFi.get()) {
        status.title = "Identifying\u2026";
        status.symbol = "magnifyingglass";
      }
      status.canIdentify = !projectBoard.identifyingOverWiFi.get() && !model.isProgramming.get();
      status.help = "Through the Wi-Fi JTAG adapter at " + adapter->toolHost() +
                    ". Program loads the design over Wi-Fi into the FPGA; it's gone at power-off.";
      return status;
    }
    // std::get throws for a route of another kind, so a further kind needs its own branch before
    // this line.
    const auto& board = std::get<NetworkBoard>(use->route.value);
    status.kind = Kind::networkBoard;
    status.isMenu = usb || routes.size() >= 2;
    status.title = projectBoard.networkBoardDisplayName(board) + " \u00B7 " + board.name + " (Wi-Fi)";
    status.symbol = "wifi";
    status.help = "On the network at " + board.displayHost() +
                  ". Program sends the bitstream over Wi-Fi; the board stores it on its card.";
    return status;
  }
  if (const auto* ask = std::get_if<NetworkRoute::Choice::Ask>(&choice.value)) {
    status.kind = Kind::whichWay;
    status.isMenu = true;
    status.title = "Which way?";
    status.symbol = "questionmark.circle";
    status.ways = ask->routes;
    status.help = "Choose how Quarnel programs the board over Wi-Fi; it remembers the choice for this project. A Wi-Fi "
                  "JTAG adapter is used only once chosen: it can be wired to any board.";
    return status;
  }
  // A probe raises the question even with no candidates, other devices only from two upwards. The
  // first device that qualifies ends the search.
  for (const auto& detected : detections) {
    if (detected.board || (detected.candidates.size() < 2 && !detected.throughProbe)) continue;
    status.kind = Kind::whichBoard;
    status.isMenu = true;
    status.title = "Which board?";
    status.symbol = "questionmark.circle";
    status.help = detected.throughProbe
                      ? "A JTAG adapter is connected (" + detected.device.label() +
                            "). If it's wired to a board's JTAG header, choose the board or let Quarnel read the "
                            "chip's ID; Quarnel remembers it."
                      : "Several boards use this USB adapter (" + detected.device.idsText() +
                            "). Choose which one is connected, or let Quarnel read the chip's ID over JTAG; Quarnel "
                            "remembers it.";
    identifySection(status, model, projectBoard, livePins, detected);
    return status;
  }
  status.kind = Kind::nothing;
  status.title = "No board connected";
  status.symbol = "cable.connector.slash";
  status.help = "Connect the board via USB to program it";
  return status;
}

}  // namespace quarnel
