// The network routes to the project's board, the one a run takes without
// asking, and the user's remembered choice between them and USB.

#include "workspace/WorkspaceModel.hpp"

#include "devices/DeviceDatabase.hpp"

namespace quarnel {

// Gathers what is known now on every call and keeps nothing. Without a project there are no
// routes; without a database the part is simply unknown and the search still runs.
std::vector<NetworkRoute> WorkspaceModel::availableNetworkRoutes() const {
  const auto& file = project.get();
  if (!file) return {};
  const auto& database = DeviceDatabase::shared();
  const auto part = database ? database->partString(file->project.target) : std::nullopt;
  const auto settings = effectiveProgrammerSettings();
  // A probe is derived only when the settings name openFPGALoader; with another tool, or without
  // settings, the routes are searched without one.
  const auto probe = settings && settings->tool == "openFPGALoader" ? JTAGProbe::forCable(&*settings, nullptr)
                                                                    : std::nullopt;
  // A service that isn't set counts as having found nothing, so the call works with either list
  // empty.
  return NetworkRoute::available(services_.networkJTAGAdapters ? services_.networkJTAGAdapters()
                                                               : std::vector<NetworkJTAGAdapter>{},
                                 services_.networkBoards ? services_.networkBoards() : std::vector<NetworkBoard>{},
                                 file->project.boardId, part, probe);
}

// The choice is stored per project folder. With nothing remembered, the decision rests on the
// available routes alone.
NetworkRoute::Choice WorkspaceModel::networkRouteOptions() const {
  const auto& file = project.get();
  const auto remembered = file ? networkRouteChoices.route(file->file.url.parent_path()) : std::nullopt;
  return NetworkRoute::choose(availableNetworkRoutes(), remembered);
}

// True only while the remembered route can be used: a stored adapter that isn't among the
// available routes gives false, though the choice itself stays stored.
bool WorkspaceModel::hasRememberedNetworkRoute() const {
  const auto& file = project.get();
  if (!file) return false;
  const auto remembered = networkRouteChoices.route(file->file.url.parent_path());
  // The word "usb" stands in the same store as the route identifiers, so it has to be ruled out
  // before the search. It must match what rememberUSBRoute writes.
  if (!remembered || *remembered == "usb") return false;
  return std::ranges::any_of(availableNetworkRoutes(),
                             [&](const NetworkRoute& route) { return route.identifier() == *remembered; });
}

void WorkspaceModel::rememberNetworkRoute(const NetworkRoute& route) {
  const auto& file = project.get();
  if (!file) return;
  networkRouteChoices.remember(route.identifier(), file->file.url.parent_path());
  // The choice is kept outside the observable values, so the counter goes up to signal the change.
  // It rises even when the same route is chosen again.
  boardChoiceRevision.set(boardChoiceRevision.get() + 1);
}

// Replaces a remembered network route for this folder, since both kinds of choice are stored under
// the same key.
void WorkspaceModel::rememberUSBRoute() {
  const auto& file = project.get();
  if (!file) return;
  networkRouteChoices.remember("usb", file->file.url.parent_path());
  boardChoiceRevision.set(boardChoiceRevision.get() + 1);
}

// Expects at least one route. A single one is described as a Wi-Fi JTAG adapter, so callers should
// pass a lone route only when it is one; two named A and B are listed as "(A, B)".
std::string WorkspaceModel::wifiAdapterNotice(const std::vector<NetworkRoute>& routes, bool forAgent) {
  const std::string where = forAgent ? " in the Programmer panel (Project navigator \u25B8 Programmer)" : " in the Programmer panel";
  if (routes.size() == 1)
    return "Quarnel found the Wi-Fi JTAG adapter " + routes.front().name() +
           ". An adapter can be wired to any board, so it's used only after you choose it for this project" + where +
           ".";
  std::string names;
  for (const auto& route : routes) names += (names.empty() ? "" : ", ") + route.name();
  return "The board can be programmed over Wi-Fi in more than one way (" + names + "). Choose one" + where +
         "; Quarnel remembers it for the project.";
}

}  // namespace quarnel
