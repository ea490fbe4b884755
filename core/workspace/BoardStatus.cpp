#include "workspace/BoardStatus.hpp"

#include "workspace/LivePinsModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceModel.hpp"

namespace quarnel {

namespace {

void identifySection(BoardStatus& status, const WorkspaceModel& model, const BoardDetection::Detected& detected) {
  status.detected = detected;
  if (detected.candidates.size() > 1 || !detected.board)
    for (const auto& board : detected.candidates)
      status.candidates.push_back({board, model.projectBoard().boardDisplayName(board), detected.board == board});
  status.canIdentify = !model.projectBoard().identifyingDevice.get() && !model.isProgramming.get() &&
                       !model.livePins().pinMonitorHoldsProbe();
  status.identifiesAutomatically = model.projectBoard().identifyBoardsAutomatically();
  if (model.projectBoard().identifyingDevice.get() == detected.device.locationID) {
    status.title = "Identifying\u2026";
    status.symbol = "magnifyingglass";
  }
}

}  // namespace

BoardStatus BoardStatus::of(const WorkspaceModel& model) {
  BoardStatus status;
  const auto& file = model.project.get();
  const auto detections = model.projectBoard().detectedBoards();
  const auto usb = BoardDetection::detected(file ? file->project.boardId : std::nullopt, detections);
  const bool overNetwork = model.projectBoard().hasRememberedNetworkRoute();
  const auto routes = model.projectBoard().availableNetworkRoutes();
  const auto choice = model.projectBoard().networkRouteOptions();
  const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value);

  if (!routes.empty() && (usb || routes.size() >= 2)) {
    if (usb) status.through.push_back({"USB: " + usb->device.label(), !overNetwork, std::nullopt});
    for (const auto& route : routes)
      status.through.push_back({route.targetText(), (!usb || overNetwork) && use && use->route == route, route});
  }

  if (!overNetwork && usb && usb->board) {
    status.kind = Kind::usbBoard;
    status.isMenu = true;
    status.title = model.projectBoard().boardDisplayName(*usb->board);
    status.symbol = "cable.connector";
    status.help = "Connected via USB: " + usb->device.label() + ". Click to identify the chip or choose another board.";
    identifySection(status, model, *usb);
    return status;
  }
  if (use) {
    if (const auto* adapter = std::get_if<NetworkJTAGAdapter>(&use->route.value)) {
      status.kind = Kind::adapter;
      status.isMenu = true;
      const auto board = file ? file->project.boardId.value_or("") : "";
      status.title = model.projectBoard().boardDisplayName(board) + " \u00B7 " + adapter->name + " (Wi-Fi JTAG)";
      status.symbol = "antenna.radiowaves.left.and.right";
      if (model.projectBoard().identifyingOverWiFi.get()) {
        status.title = "Identifying\u2026";
        status.symbol = "magnifyingglass";
      }
      status.canIdentify = !model.projectBoard().identifyingOverWiFi.get() && !model.isProgramming.get();
      status.help = "Through the Wi-Fi JTAG adapter at " + adapter->toolHost() +
                    ". Program loads the design over Wi-Fi into the FPGA; it's gone at power-off.";
      return status;
    }
    const auto& board = std::get<NetworkBoard>(use->route.value);
    status.kind = Kind::networkBoard;
    status.isMenu = usb || routes.size() >= 2;
    status.title = model.projectBoard().networkBoardDisplayName(board) + " \u00B7 " + board.name + " (Wi-Fi)";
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
    identifySection(status, model, detected);
    return status;
  }
  status.kind = Kind::nothing;
  status.title = "No board connected";
  status.symbol = "cable.connector.slash";
  status.help = "Connect the board via USB to program it";
  return status;
}

}  // namespace quarnel
