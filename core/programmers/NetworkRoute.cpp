/*
 * Builds the list of network routes for a project and decides which one a run takes. available
 * filters and orders the announced boards and adapters, and choose picks from that list with the
 * help of a remembered identifier. The routes hold copies of the services, so they stay valid
 * after the announcement lists change. The remaining methods give the texts for a single route.
 */
#include "programmers/NetworkRoute.hpp"

#include "support/TextCompare.hpp"

#include <algorithm>

namespace quarnel {

// The prefix keeps a board and an adapter of the same name apart. choose compares this text, so a
// service announced under a new name no longer matches a remembered choice.
std::string NetworkRoute::identifier() const {
  if (const auto* board = std::get_if<NetworkBoard>(&value)) return "upload:" + board->name;
  return "jtag:" + std::get<NetworkJTAGAdapter>(value).name;
}

std::vector<NetworkRoute> NetworkRoute::available(const std::vector<NetworkJTAGAdapter>& adapters,
                                                  const std::vector<NetworkBoard>& boards,
                                                  const std::optional<std::string>& projectBoardID,
                                                  const std::optional<std::string>& partString,
                                                  const std::optional<JTAGProbe>& probe) {
  std::vector<std::pair<NetworkBoard::Match, const NetworkBoard*>> fitting;
  for (const auto& board : boards)
    if (const auto match = board.match(projectBoardID, partString)) fitting.emplace_back(*match, &board);
  // Starts at the weakest match, so the comparison also works when nothing fits.
  auto best = NetworkBoard::Match::part;
  for (const auto& entry : fitting) best = std::max(best, entry.first);
  std::vector<const NetworkBoard*> chosen;
  // Only the best grade stays: with one board matching by id and two by part, the two are dropped.
  for (const auto& [match, board] : fitting)
    if (match == best) chosen.push_back(board);
  std::ranges::stable_sort(chosen, naturalLess, &NetworkBoard::name);
  std::vector<NetworkRoute> routes;
  for (const auto* board : chosen) routes.push_back({*board});
  // Adapters stand in for the project's probe, so without a probe, or with an FTDI one, only
  // upload boards are offered.
  if (!probe || probe->driver.isFTDI()) return routes;
  std::vector<const NetworkJTAGAdapter*> usable;
  for (const auto& adapter : adapters)
    if (adapter.xvcPort || adapter.vpiPort) usable.push_back(&adapter);
  std::ranges::stable_sort(usable, naturalLess, &NetworkJTAGAdapter::name);
  for (const auto* adapter : usable) routes.push_back({*adapter});
  return routes;
}

NetworkRoute::Choice NetworkRoute::choose(const std::vector<NetworkRoute>& routes,
                                          const std::optional<std::string>& remembered) {
  // Tried first, so a remembered adapter is used without a question even among several routes. A
  // remembered route that isn't in the list now is ignored.
  if (remembered)
    if (const auto found = std::ranges::find(routes, *remembered, &NetworkRoute::identifier); found != routes.end())
      return {Choice::Use{*found}};
  if (routes.empty()) return {Choice::None{}};
  // A single adapter doesn't pass this test and ends in Ask with a list of one.
  if (routes.size() == 1 && routes.front().isUploadBoard()) return {Choice::Use{routes.front()}};
  return {Choice::Ask{routes}};
}

std::string NetworkRoute::name() const {
  return std::visit([](const auto& service) { return service.name; }, value);
}

std::string NetworkRoute::targetText() const {
  if (const auto* board = std::get_if<NetworkBoard>(&value))
    return board->name + ": the board's upload (" + board->displayHost() + ")";
  const auto& adapter = std::get<NetworkJTAGAdapter>(value);
  return adapter.name + ": Wi-Fi JTAG adapter (" + adapter.toolHost() + ")";
}

std::string NetworkRoute::targetDetail() const {
  if (isUploadBoard()) return "The board stores the design on its card and loads it at every start.";
  return "Loads the design through the board's JTAG header into the FPGA; it's gone at power-off.";
}

}  // namespace quarnel
