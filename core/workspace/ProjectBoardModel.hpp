#pragma once
// The project's board as a window knows it: its library entry and
// constraint format, the connected USB device that is it (with the user's
// answers where a device may be several boards, and the chip
// identification that settles them), the network routes to it, and the
// board passwords and adapter tokens that open them.
//
// Everything runs on the main executor; background work holds the window
// weakly (WorkspaceContext).

#include "boards/BoardLibrary.hpp"
#include "devices/ConstraintFormat.hpp"
#include "generation/clocks/DesignClocks.hpp"
#include "instruments/LogicAnalyzerSettings.hpp"
#include "devices/ProgrammerSettings.hpp"
#include "network/NetworkPasswordStore.hpp"
#include "programmers/BoardChoices.hpp"
#include "programmers/BoardDetection.hpp"
#include "programmers/ChipIdentifier.hpp"
#include "programmers/IdentifyNotice.hpp"
#include "programmers/NetworkRoute.hpp"
#include "support/Observed.hpp"
#include "workspace/NetworkRouteChoices.hpp"
#include "workspace/WorkspaceRecords.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class WorkspaceContext;

class ProjectBoardModel {
 public:
  explicit ProjectBoardModel(WorkspaceContext& context);
  ProjectBoardModel(const ProjectBoardModel&) = delete;
  ProjectBoardModel& operator=(const ProjectBoardModel&) = delete;

  // ---- The board of the project ------------------------------------------
  /// The library's name of the board, or the id itself when it has none.
  std::string boardDisplayName(const std::string& boardID) const;
  /// The board library's entry of the project's board, if any.
  std::optional<BoardLibrary::Entry> projectBoardEntry() const;
  /// The project's board with its clocks named as the design takes them:
  /// each after the top's port that the project's constraints put on its
  /// pin (`ConstraintReader::designClocks`).
  std::optional<BoardDefinition> designBoard() const;
  /// The clocks the open project's logic can run on (`DesignClocks::of`).
  std::vector<DesignClock> designClocks() const;
  /// The clock a new instance takes (`DesignClocks::instanceClock`).
  std::string instanceClock() const;
  /// Why a new instance takes that clock, as a sentence after its name
  /// (`DesignClocks::reason`); none without clocks.
  std::optional<std::string> instanceClockReason() const;
  /// The frequency of the clock a new instance takes
  /// (`DesignClocks::instanceClock`), else Build ▸ Clock.
  std::optional<double> instanceClockMHz() const;
  /// The frequency of the clock the first instance of `module` below the
  /// top runs from (`InstanceClocks`); none when it has none.
  std::optional<double> clockMHzOfInstance(std::string_view module) const;
  /// The clock the analyzer samples on with these settings, the reason
  /// when it is not a configured one (`LogicAnalyzerChecks::clockSignal`).
  struct SamplingClock {
    std::string signal;
    std::optional<std::string> reason;
    /// Said when the clock is slower than the one the probed signals run on.
    std::optional<std::string> slower;
    friend bool operator==(const SamplingClock&, const SamplingClock&) = default;
  };
  std::optional<SamplingClock> analyzerClock(const LogicAnalyzerSettings& settings) const;
  /// What the instruments' Clock menus offer (`DesignClocks::choices`).
  std::vector<DesignClock> clockChoices() const;
  /// The package pins the project's constraint files give ports of the top.
  std::set<std::string> constrainedPins() const;
  /// The constraint format of the project's family, if the device database knows it.
  std::optional<ConstraintFormat> projectConstraintFormat() const;
  /// The same, pcf when it can't be found.
  ConstraintFormat familyConstraintFormat() const;
  /// "Vivado" or "Quartus" when the project's part is built by that vendor
  /// tool on the remote host; none for the open tools or when unknown.
  std::optional<std::string> vendorToolName() const;
  /// The boards of the library a project can use (their part is known), in
  /// library order.
  std::vector<BoardLibrary::Entry> attachableBoards() const;
  /// Makes the board the project's, as New Project does: its part,
  /// programmer and clock; its pins, written to the board's constraints
  /// file, when the project has no constraint file of the part's format
  /// (a project's own pins are kept). Never replaces a file. `done` gets
  /// the failure's sentence, or none when the project was saved.
  void attachBoard(const BoardDefinition& board, std::function<void(std::optional<std::string>)> done);
  /// The project's programmer settings, the board's reason why its flash
  /// can't be written filled in when the project gives none.
  std::optional<ProgrammerSettings> effectiveProgrammerSettings() const;

  // ---- Boards on USB and chip identification -------------------------------
  Observed<std::optional<IdentifyNotice>> identifyNotice;
  Observed<bool> identifyingOverWiFi{false};
  Observed<std::optional<std::uint32_t>> identifyingDevice;
  /// Raised when a board choice, an identification or a route choice changed.
  Observed<std::int64_t> boardChoiceRevision{0};
  /// Devices already identified automatically (USB locations).
  std::set<std::uint32_t> autoIdentified;
  /// The boards the user chose, or an identification found, for devices.
  BoardChoices boardChoices;
  /// Each connected device that may be a board of the library, with the
  /// remembered choices applied; in device order.
  std::vector<BoardDetection::Detected> detectedBoards() const;
  /// The project's board on USB, whichever route is remembered.
  std::optional<DetectedBoard> projectUSBBoard() const;
  /// The project's board on USB; none without a project or while a
  /// remembered network route is announced.
  std::optional<DetectedBoard> detectProjectBoard() const;
  /// The detection of the project's board; none under a remembered network route.
  std::optional<BoardDetection::Detected> detectedProjectBoard() const;
  /// The display name of a board the detection named, else the device's
  /// product name, else `fallback`.
  std::string detectedBoardName(const BoardDetection::Detected& detected, const std::string& fallback) const;
  /// The user's answer to which board a device is.
  void chooseBoardDevice(const std::string& board, const USBDevice& device);
  /// The USB locations of devices whose board is still open: no board
  /// settled, and several candidates or found through a probe.
  std::vector<std::uint32_t> boardsAwaitingIdentification() const;
  /// Reads the chip behind a connected device; the board it settles is
  /// remembered for the device's port. Does nothing while another USB
  /// identification or a programming run goes on; shows its alert unless
  /// `automatic`.
  void identifyChip(const BoardDetection::Detected& detected, bool automatic = false);
  /// Reads the chip behind the project's chosen Wi-Fi JTAG adapter.
  void identifyOverWiFi();
  bool identifyBoardsAutomatically() const { return boardChoices.identifiesAutomatically(); }
  void setIdentifyBoardsAutomatically(bool on);
  /// With the automatic switch on: starts identifying the first ambiguous
  /// device not identified automatically in this window yet.
  void autoIdentifyBoards();
  /// The identifier of this window's identifications.
  ChipIdentifier chipIdentifier() const;

  // ---- Network routes ------------------------------------------------------
  /// The connection each project folder was last reached through.
  NetworkRouteChoices networkRouteChoices;
  /// The network routes to the project's board among the announced ones.
  std::vector<NetworkRoute> availableNetworkRoutes() const;
  /// The route a run takes without asking, or the routes to ask about.
  NetworkRoute::Choice networkRouteOptions() const;
  /// The remembered route is one announced now: runs go over the network,
  /// and the board is not looked for on USB.
  bool hasRememberedNetworkRoute() const;
  void rememberNetworkRoute(const NetworkRoute& route);
  void rememberUSBRoute();
  /// Remembers how the project's board is reached: a Wi-Fi route, or USB
  /// for none.
  void chooseNetworkRoute(const std::optional<NetworkRoute>& route);
  /// Asks the user to choose among `routes` in the Programmer panel; the
  /// agent's wording says where that panel is.
  static std::string wifiAdapterNotice(const std::vector<NetworkRoute>& routes, bool forAgent);
  /// The board's announced board, else the project's, else its name.
  std::string networkBoardDisplayName(const NetworkBoard& board) const;

  // ---- Network secrets -----------------------------------------------------
  /// Board passwords (under the board's name) and adapter tokens (under
  /// "jtag:" and the adapter's name).
  NetworkPasswordStore networkPasswords;
  /// Unlocks an adapter that wants a token: the stored one, else the
  /// user's, asked again after each refusal. `done` gets none when the
  /// adapter may be used, else why not.
  void unlockNetworkAdapter(const NetworkJTAGAdapter& adapter, std::stop_token stop,
                            std::function<void(std::optional<std::string>)> done);
  /// Keeps a secret the user asked to remember; says in the console when
  /// the keyring refused it.
  void rememberSecret(const std::string& secret, const std::string& key, const std::string& device,
                      std::string_view what, const std::string& name);
  /// The device a board's password or an adapter's token is paired with.
  static std::string boardDevice(const NetworkBoard& board);
  static std::string adapterDevice(const NetworkJTAGAdapter& adapter);
  /// The device the key's secret was given to when it isn't `device`.
  std::optional<std::string> otherPairing(const std::string& key, const std::string& device) const;
  /// Forget a stored secret; views listing routes refresh.
  void forgetBoardPassword(const NetworkBoard& board);
  void forgetAdapterToken(const NetworkJTAGAdapter& adapter);
  /// The window's password question, withdrawn (answered none) when `stop`
  /// is requested.
  void askPasswordUntil(NetworkPasswordRequest request, std::stop_token stop,
                        std::function<void(std::optional<NetworkPasswordAnswer>)> resume);

 private:
  void unlockAttempt(const NetworkJTAGAdapter& adapter, bool refused, std::optional<std::string> refusedToken,
                     std::stop_token stop, std::function<void(std::optional<std::string>)> done);
  void sendUnlock(const NetworkJTAGAdapter& adapter, std::string token, bool fromStore, bool remember,
                  std::stop_token stop, std::function<void(std::optional<std::string>)> done);

  WorkspaceContext& context_;
  std::unique_ptr<std::stop_callback<std::function<void()>>> passwordQuestionCancel_;
};

}  // namespace quarnel
