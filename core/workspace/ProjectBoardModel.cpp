// The project's board: its library entry, the USB device that is it and
// the identification of the chip behind a device or the project's Wi-Fi
// JTAG adapter, the network routes to it, and the secrets that open them.

#include "workspace/ProjectBoardModel.hpp"

#include "boards/ConstraintReader.hpp"
#include "creation/ProjectCreator.hpp"
#include "devices/DeviceDatabase.hpp"
#include "flow/PinReport.hpp"
#include "flow/instrumented/LogicAnalyzerChecks.hpp"
#include "generation/clocks/InstanceClocks.hpp"
#include "project/PathGlob.hpp"
#include "support/Files.hpp"
#include "jtag/FTDIUSBLink.hpp"
#include "jtag/VXJTAGUSBLink.hpp"
#include "project/VendorFlow.hpp"
#include "workspace/ConsoleLine.hpp"
#include "workspace/WorkspaceContext.hpp"
#include "support/FolderBoundary.hpp"

#include <fmt/format.h>

#include <type_traits>

namespace quarnel {

using Path = std::filesystem::path;
namespace fs = std::filesystem;
using Style = ConsoleLine::Style;
using ProbeInstrument = WorkspaceContext::ProbeInstrument;

namespace {

// Gives the shared database as a pointer, null when it holds no value. attachableBoards and
// attachBoard test that pointer before they look up a family; the identification calls pass it on
// as it is.
const DeviceDatabase* builtInDevices() {
  const auto& database = DeviceDatabase::shared();
  return database ? &*database : nullptr;
}

}  // namespace

// The initialisers read the parameter `context` because context_ is declared after these public
// members, so it isn't bound yet while they are built. The networkPasswords service is
// dereferenced here and must be set before the model is constructed.
ProjectBoardModel::ProjectBoardModel(WorkspaceContext& context)
    : boardChoices(context.services().settings),
      networkRouteChoices(context.services().settings),
      networkPasswords(*context.services().networkPasswords),
      context_(context) {}

// Works the list out afresh on each call from the library, the connected devices and the
// remembered answers. A missing library, a missing device source or no connected device gives an
// empty list.
std::vector<BoardDetection::Detected> ProjectBoardModel::detectedBoards() const {
  const auto boards = context_.services().boards ? context_.services().boards() : nullptr;
  if (!boards || !context_.services().connectedDevices) return {};
  const auto devices = context_.services().connectedDevices();
  if (devices.empty()) return {};
  const auto projectBoard = context_.project.get() ? context_.project.get()->project.boardId : std::nullopt;
  const auto remembered = boardChoices.choices();
  // Looked up once for the whole device list, then handed to the detection of each device together
  // with the user's own choices.
  const auto identified = boardChoices.identifiedBoards(devices);
  std::vector<BoardDetection::Detected> detections;
  for (const auto& device : devices)
    if (auto detected = BoardDetection::detect(device, *boards, projectBoard, remembered, identified))
      detections.push_back(std::move(*detected));
  return detections;
}

// Keeps the whole detection, with its candidates and probe flag, where detectProjectBoard reduces
// it to a board and a device. It also doesn't consult the detectBoard service, so the two can
// answer differently when that service is set.
std::optional<BoardDetection::Detected> ProjectBoardModel::detectedProjectBoard() const {
  if (!context_.project.get() || hasRememberedNetworkRoute()) return std::nullopt;
  return BoardDetection::detected(context_.project.get()->project.boardId, detectedBoards());
}

std::optional<DetectedBoard> ProjectBoardModel::projectUSBBoard() const {
  if (!context_.project.get()) return std::nullopt;
  // A supplied detectBoard service replaces the detection completely: its answer is returned even
  // when it is none, and detectedBoards isn't run.
  if (context_.services().detectBoard) return context_.services().detectBoard(*context_.project.get());
  const auto detected = BoardDetection::detected(context_.project.get()->project.boardId, detectedBoards());
  if (!detected) return std::nullopt;
  return DetectedBoard{detected->board, detected->device};
}

std::optional<DetectedBoard> ProjectBoardModel::detectProjectBoard() const {
  if (!context_.project.get() || hasRememberedNetworkRoute()) return std::nullopt;
  return projectUSBBoard();
}

// boardChoices isn't an Observed value, so storing a choice alone notifies nobody. The counter is
// raised after the choice is stored, so whoever reacts to it reads the new state.
void ProjectBoardModel::chooseBoardDevice(const std::string& board, const USBDevice& device) {
  boardChoices.choose(board, device);
  boardChoiceRevision.set(boardChoiceRevision.get() + 1);
}

std::vector<std::uint32_t> ProjectBoardModel::boardsAwaitingIdentification() const {
  std::vector<std::uint32_t> locations;
  // For example, a device without a settled board and with two candidates is listed, and so is one
  // with a single candidate found through a probe. A single candidate without a probe is left out.
  for (const auto& detected : detectedBoards())
    if (!detected.board && (detected.candidates.size() > 1 || detected.throughProbe))
      locations.push_back(detected.device.locationID);
  return locations;
}

// Collects the ways to reach a chip: the command runner and the two USB link openers. A supplied
// service takes precedence over the real opener; in a test run without one, the opener keeps the
// identifier's default.
ChipIdentifier ProjectBoardModel::chipIdentifier() const {
  ChipIdentifier identifier;
  if (context_.services().runDetect) identifier.run = context_.services().runDetect;
  // Test and preview runs never reach USB unless a test hands its links in.
  if (context_.services().openNativeLink) identifier.openNative = context_.services().openNativeLink;
  else if (!*context_.services().isTestRun) identifier.openNative = VXJTAGUSBLink::openDevice;
  if (context_.services().openFTDILink) {
    identifier.openFTDI = context_.services().openFTDILink;
  } else if (!*context_.services().isTestRun) {
    // The real opener reports an error object while the identifier expects text, so this wrapper
    // passes on the message and hands over ownership of the opened link.
    identifier.openFTDI = [](const USBDevice& device, std::int64_t channel)
        -> std::expected<std::unique_ptr<MPSSELink>, std::string> {
      auto link = FTDIUSBLink::openDevice(device, channel);
      if (!link) return std::unexpected(link.error().message());
      return std::move(*link);
    };
  }
  return identifier;
}

// Runs in three stages: check and resolve tools here, free the probe if the pin monitor has it,
// then read the chip in the background. identifyingDevice marks the whole span, from before the
// monitor is stopped until the result arrives.
void ProjectBoardModel::identifyChip(const BoardDetection::Detected& detected, bool automatic) {
  if (identifyingDevice.get() || context_.isProgramming.get() || context_.isClosed()) return;
  const auto boards = context_.services().boards ? context_.services().boards() : nullptr;
  if (!boards) return;
  // Tool paths are resolved before the background work starts, so the job carries plain paths and
  // doesn't need the resolver. A tool that isn't found travels as none.
  const auto resolver = context_.makeResolver();
  const auto locate = [&](std::string_view tool) -> std::optional<Path> {
    const auto found = resolver.resolve(std::string(tool)).tool;
    return found ? std::optional(found->path) : std::nullopt;
  };
  const auto openFPGALoader = locate("openFPGALoader");
  const auto openocd = locate("openocd");
  // Set before the pin monitor is asked to stop. A second call that comes while the monitor is
  // still letting go of the probe then returns at the check above.
  identifyingDevice.set(detected.device.locationID);
  // The continuation may run after this function has returned, so it holds copies of what it needs
  // and only a weak hold on the model. `detected` is a reference parameter and is copied for the
  // same reason.
  auto identify = [this, weak = context_.weakly(this), identifier = chipIdentifier(), detected, boards, openFPGALoader, openocd,
                   automatic] {
    // Checked again because the window may have closed while the monitor was stopping.
    const auto self = weak.lock();
    if (!self || self->context_.isClosed()) return;
    self->context_.inBackground(
        [identifier, detected, boards, openFPGALoader, openocd](std::stop_token stop) {
          return identifier.identify(detected, *boards, builtInDevices(), openFPGALoader, openocd, stop);
        },
        [this, detected, boards, automatic](std::expected<ChipIdentifier::Result, ChipIdentifier::Failure> result) {
          // Cleared before the result is looked at, on success and failure alike; left set, it
          // would make each later identifyChip call return at once.
          identifyingDevice.set(std::nullopt);
          // Only an Identified outcome changes the remembered boards. Another outcome, or a
          // failure of the tool, leaves them as they were and can at most lead to a notice.
          if (result)
            if (const auto* found = std::get_if<ChipIdentification::Outcome::Identified>(&result->outcome.value)) {
              // The answer is stored before the revision is raised, so detectedBoards already
              // applies it when observers ask again.
              boardChoices.remember(found->board, detected.device);
              boardChoiceRevision.set(boardChoiceRevision.get() + 1);
            }
          // An automatic run stays silent, yet the board it found has been remembered above. In a
          // manual run a tool failure gives a notice, while a result for which resultText returns
          // none leaves identifyNotice unchanged.
          if (automatic) return;
          if (!result) identifyNotice.set(ChipIdentifier::toolFailureNotice(result.error()));
          else if (auto notice = ChipIdentifier::resultText(*result, detected, *boards)) identifyNotice.set(*notice);
        });
  };
  // The live pin monitor holds the probe: it stops first, without a line.
  const auto monitor = context_.probeHolders().find(ProbeInstrument::pinMonitor);
  // The order of the tests matters: the entry must exist before it is read, and holdsProbe must be
  // set before it is called, since calling an empty std::function throws. If one test fails there
  // is nothing to stop and identification starts directly.
  if (monitor == context_.probeHolders().end() || !monitor->second.holdsProbe || !monitor->second.holdsProbe() ||
      !monitor->second.stop)
    return identify();
  // The copy keeps the callable alive throughout the call, even if stopping the monitor changes
  // its entry among the probe holders. The identification is handed over as the continuation
  // instead of being run here.
  const auto stop = monitor->second.stop;
  stop(identify);
}

// Goes ahead only when the route is already settled and is a JTAG adapter. If the choice is still
// open, or the settled route is a network board, it returns without a notice.
void ProjectBoardModel::identifyOverWiFi() {
  const auto choice = networkRouteOptions();
  const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value);
  const auto* adapter = use ? std::get_if<NetworkJTAGAdapter>(&use->route.value) : nullptr;
  if (!adapter || identifyingOverWiFi.get() || context_.isProgramming.get() || context_.isClosed()) return;
  // Has to be set before the unlock begins: an adapter without a token calls back before
  // unlockNetworkAdapter returns, and one with a token may wait for the user. Both the failure
  // branch and the final result clear it.
  identifyingOverWiFi.set(true);
  // `adapter` points into the local `choice`, which is gone once this function returns, so the
  // callback takes a copy. The empty stop token means this unlock can't be stopped from here.
  unlockNetworkAdapter(*adapter, {}, [this, weak = context_.weakly(this), adapter = *adapter](std::optional<std::string> failure) {
    const auto self = weak.lock();
    if (!self || self->context_.isClosed()) return;
    // A failed unlock ends the identification with the unlock's own sentence as the message; no
    // tool is resolved and no background job starts.
    if (failure) {
      self->identifyNotice.set(IdentifyNotice{.title = std::string(ChipIdentifier::failedTitle), .message = *failure});
      self->identifyingOverWiFi.set(false);
      return;
    }
    const auto boards = self->context_.services().boards ? self->context_.services().boards() : nullptr;
    const auto resolver = self->context_.makeResolver();
    const auto locate = [&](const char* tool) -> std::optional<Path> {
      const auto found = resolver.resolve(tool).tool;
      return found ? std::optional(found->path) : std::nullopt;
    };
    // The project's board is the one candidate offered; without a project board the candidate list
    // stays empty.
    const auto projectBoard = self->context_.project.get() ? self->context_.project.get()->project.boardId : std::nullopt;
    std::vector<std::string> candidates;
    if (projectBoard) candidates.push_back(*projectBoard);
    // The job owns the settings and the library it reads, so the pointer and the reference given
    // to identifyAdapter stay valid while it runs. An empty library stands in when none is
    // available, because the call dereferences it.
    self->context_.inBackground(
        [identifier = self->chipIdentifier(), adapter, settings = self->effectiveProgrammerSettings(), candidates,
         boards = boards ? boards : std::make_shared<const BoardLibrary>(), openFPGALoader = locate("openFPGALoader"),
         openocd = locate("openocd")](std::stop_token stop) {
          return identifier.identifyAdapter(adapter, settings ? &*settings : nullptr, candidates, *boards,
                                            builtInDevices(), openFPGALoader, openocd, stop);
        },
        [this, adapter, board = projectBoard.value_or("")](std::expected<ChipIdentifier::Result, ChipIdentifier::Failure> result) {
          // Unlike identifyChip, this remembers no board and doesn't raise the revision: the
          // outcome ends in a notice, whether the tool gave a result or failed.
          identifyingOverWiFi.set(false);
          identifyNotice.set(result ? ChipIdentifier::noAnswerNotice(*result, adapter.name,
                                                                            boardDisplayName(board))
                                          : ChipIdentifier::toolFailureNotice(result.error()));
        });
  });
}

// Raises the revision although no board changed, so that views following the counter also see the
// switch.
void ProjectBoardModel::setIdentifyBoardsAutomatically(bool on) {
  boardChoices.setIdentifiesAutomatically(on);
  boardChoiceRevision.set(boardChoiceRevision.get() + 1);
}

// Starts at most one identification per call and returns after the first suitable device. Devices
// found through a probe are passed over here, though boardsAwaitingIdentification still lists
// them.
void ProjectBoardModel::autoIdentifyBoards() {
  if (!identifyBoardsAutomatically() || context_.isClosed()) return;
  for (const auto& detected : detectedBoards()) {
    const auto location = detected.device.locationID;
    if (detected.board || detected.candidates.size() < 2 || detected.throughProbe || autoIdentified.contains(location))
      continue;
    // Recorded before the task is posted. If this method is called again before the task has run,
    // the same location is skipped instead of being queued twice.
    autoIdentified.insert(location);
    // The task holds the detection by value and the model weakly, so it does nothing if the model
    // is gone by the time it runs.
    context_.mainExecutor().post([weak = context_.weakly(this), detected] {
      if (const auto self = weak.lock()) self->identifyChip(detected, true);
    });
    return;
  }
}

void ProjectBoardModel::chooseNetworkRoute(const std::optional<NetworkRoute>& route) {
  if (route) rememberNetworkRoute(*route);
  else rememberUSBRoute();
}

std::string ProjectBoardModel::networkBoardDisplayName(const NetworkBoard& board) const {
  if (board.boardID) return boardDisplayName(*board.boardID);
  if (context_.project.get() && context_.project.get()->project.boardId) return boardDisplayName(*context_.project.get()->project.boardId);
  return board.name;
}

// Opens the question and ties it to `stop`. The model has one slot for the stop callback, so a new
// question replaces the callback of the one before.
void ProjectBoardModel::askPasswordUntil(NetworkPasswordRequest request, std::stop_token stop,
                                      std::function<void(std::optional<NetworkPasswordAnswer>)> resume) {
  // Taken first because the request is moved into askPassword on the next line, and the withdrawal
  // further down needs the id.
  const auto id = request.id;
  // An answer drops the stop callback before `resume` runs, so a later stop has no question left
  // to withdraw. `resume` is called even when the model is gone, which is why the caller in
  // unlockAttempt checks its own weak hold.
  context_.askPassword(std::move(request), [weak = context_.weakly(this), resume = std::move(resume)](auto answer) {
    if (const auto self = weak.lock()) self->passwordQuestionCancel_.reset();
    resume(std::move(answer));
  });
  // A stopped run withdraws its open question, from the main executor.
  passwordQuestionCancel_ = std::make_unique<std::stop_callback<std::function<void()>>>(
      std::move(stop), std::function<void()>([weak = context_.weakly(this), id, &main = context_.mainExecutor()] {
        // A stop callback runs on the thread that requests the stop, or at once in its constructor
        // if the stop was requested earlier. Posting keeps window state off that thread.
        main.post([weak, id] {
          // Between the stop and this task the question may have been answered and another one
          // opened. Comparing the ids leaves such a newer question alone.
          const auto self = weak.lock();
          if (self && self->context_.passwordRequest.get() && self->context_.passwordRequest.get()->id == id)
            self->context_.answerPassword(std::nullopt);
        });
      }));
}

// Entry to the unlock loop: unlockAttempt picks a token, sendUnlock tries it, and a refusal leads
// back to unlockAttempt. An adapter that needs no token calls `done` before this method returns,
// so callers must have their state ready beforehand.
void ProjectBoardModel::unlockNetworkAdapter(const NetworkJTAGAdapter& adapter, std::stop_token stop,
                                          std::function<void(std::optional<std::string>)> done) {
  if (!adapter.needsToken) return done(std::nullopt);
  unlockAttempt(adapter, false, std::nullopt, std::move(stop), std::move(done));
}

// One turn of the unlock: the stored token, unless it is the one just
// refused (a store that failed to forget it), else the user's.
void ProjectBoardModel::unlockAttempt(const NetworkJTAGAdapter& adapter, bool refused,
                                   std::optional<std::string> refusedToken, std::stop_token stop,
                                   std::function<void(std::optional<std::string>)> done) {
  const auto key = NetworkPasswordStore::adapterKey(adapter.name);
  // On the first turn refusedToken is none, so a stored token for this device is tried without
  // asking. If token A was refused but the store still returns A, the two are equal and the user
  // is asked instead of A being sent again.
  if (auto stored = networkPasswords.secretFor(key, adapterDevice(adapter)); stored && stored != refusedToken)
    return sendUnlock(adapter, std::move(*stored), true, false, std::move(stop), std::move(done));
  // The question tells the user whether a token was just refused, and which other device the
  // stored one was given to, if there is one.
  askPasswordUntil(
      NetworkPasswordRequest{.board = adapter.name, .host = adapter.toolHost(), .wasRefused = refused,
                             .isAdapterToken = true, .pairedDevice = otherPairing(key, adapterDevice(adapter))},
      stop, [weak = context_.weakly(this), adapter, stop, done](std::optional<NetworkPasswordAnswer> answer) {
        const auto self = weak.lock();
        if (!self || self->context_.isClosed()) return;
        // None arrives here when the user cancels and also when a stop withdraws the question;
        // either way the loop ends with this sentence.
        if (!answer) return done("Programming cancelled: no token for " + adapter.name + ".");
        self->sendUnlock(adapter, answer->password, false, answer->remember, stop, done);
      });
}

// Sends one token in the background and decides on the main executor what follows. `fromStore` and
// `remember` travel along so that a stored token isn't written back and a typed one is kept only
// at the user's wish.
void ProjectBoardModel::sendUnlock(const NetworkJTAGAdapter& adapter, std::string token, bool fromStore, bool remember,
                                std::stop_token stop, std::function<void(std::optional<std::string>)> done) {
  // The job ignores the token inBackground hands it and passes on the caller's `stop`, the same
  // one the result is checked against below.
  context_.inBackground(
      [unlock = context_.services().makeJTAGUnlock(), adapter, token, stop](std::stop_token) { return unlock.send(adapter, token, stop); },
      [this, adapter, token, fromStore, remember, stop, done](JTAGAdapterUnlock::Outcome outcome) {
        using Outcome = JTAGAdapterUnlock::Outcome;
        const auto key = NetworkPasswordStore::adapterKey(adapter.name);
        // Tested before the outcome: after a stop, even a token the adapter accepted isn't kept,
        // and `done` gets the stop text, not success.
        if (stop.stop_requested()) return done(std::string(WorkspaceContext::stoppedBeforeWriteText));
        if (std::holds_alternative<Outcome::Unlocked>(outcome.value)) {
          // A typed token is kept only once the adapter took it.
          if (remember && !fromStore) rememberSecret(token, key, adapterDevice(adapter), "token", adapter.name);
          return done(std::nullopt);
        }
        // Forgets the secret under this key and starts another turn that carries the refused
        // token. The turns end when the adapter accepts a token, the user gives none, the run is
        // stopped or the adapter fails to answer.
        if (std::holds_alternative<Outcome::TokenRefused>(outcome.value)) {
          networkPasswords.keep(std::nullopt, key, {});
          return unlockAttempt(adapter, true, token, stop, done);
        }
        // std::get throws if the outcome holds another alternative, so this relies on Unlocked and
        // TokenRefused having returned above. A new kind of outcome needs its own branch before
        // this point.
        done("The Wi-Fi JTAG adapter " + adapter.name + " didn't answer (" +
             std::get<Outcome::UnlockFailed>(outcome.value).detail +
             "). Check that it's switched on and in the same network as this computer.");
      });
}

// A keyring failure isn't passed back to the caller, because the unlock has already succeeded.
// With "token" and an adapter named lab, the console says that the keyring didn't keep the token
// for lab.
void ProjectBoardModel::rememberSecret(const std::string& secret, const std::string& key, const std::string& device,
                                       std::string_view what, const std::string& name) {
  // The secret still serves this run; only keeping it failed.
  if (networkPasswords.keep(secret, key, device)) return;
  context_.console.append(ConsoleLine::text(Style::note, fmt::format("The keyring didn't keep the {} for {}: Quarnel uses it "
                                                            "for this run only and asks again next time.",
                                                            what, name)));
  context_.console.flush();
}

// Forms the pairing text from host and port, as adapterDevice does for adapters. Saving and
// looking up a secret must build it the same way, or the comparison in otherPairing would report a
// different device.
std::string ProjectBoardModel::boardDevice(const NetworkBoard& board) {
  return NetworkPasswordStore::device(board.displayHost(), board.port);
}

std::string ProjectBoardModel::adapterDevice(const NetworkJTAGAdapter& adapter) {
  return NetworkPasswordStore::device(adapter.toolHost(), adapter.port);
}

// None covers two cases: nothing is paired with the key, or the pairing is this very device. If
// the key is paired with device A and B is asked about, the result is A.
std::optional<std::string> ProjectBoardModel::otherPairing(const std::string& key, const std::string& device) const {
  const auto paired = networkPasswords.pairedDevice(key);
  if (!paired || *paired == device) return std::nullopt;
  return paired;
}

// Passing none as the secret tells the store to forget it. Boards use their plain name as the key,
// whereas forgetAdapterToken must go through adapterKey to reach the entry the unlock wrote.
void ProjectBoardModel::forgetBoardPassword(const NetworkBoard& board) {
  networkPasswords.keep(std::nullopt, board.name, {});
  boardChoiceRevision.set(boardChoiceRevision.get() + 1);
}

void ProjectBoardModel::forgetAdapterToken(const NetworkJTAGAdapter& adapter) {
  networkPasswords.keep(std::nullopt, NetworkPasswordStore::adapterKey(adapter.name), {});
  boardChoiceRevision.set(boardChoiceRevision.get() + 1);
}

// Matches the announced adapters and boards against the project's board, part and probe. A missing
// service counts as an empty list, and without a device database the part is none.
std::vector<NetworkRoute> ProjectBoardModel::availableNetworkRoutes() const {
  const auto& file = context_.project.get();
  if (!file) return {};
  const auto& database = DeviceDatabase::shared();
  const auto part = database ? database->partString(file->project.target) : std::nullopt;
  const auto settings = effectiveProgrammerSettings();
  // A probe is derived from the settings only when their tool is openFPGALoader; with another
  // tool, or no settings, the routes are matched without one.
  const auto probe = settings && settings->tool == "openFPGALoader" ? JTAGProbe::forCable(&*settings, nullptr)
                                                                    : std::nullopt;
  return NetworkRoute::available(context_.services().networkJTAGAdapters ? context_.services().networkJTAGAdapters()
                                                               : std::vector<NetworkJTAGAdapter>{},
                                 context_.services().networkBoards ? context_.services().networkBoards() : std::vector<NetworkBoard>{},
                                 file->project.boardId, part, probe);
}

// The remembered route is looked up by the folder that holds the project file, so project files in
// one folder share it. Without a project both the routes and the remembered choice are empty.
NetworkRoute::Choice ProjectBoardModel::networkRouteOptions() const {
  const auto& file = context_.project.get();
  const auto remembered = file ? networkRouteChoices.route(file->file.url.parent_path()) : std::nullopt;
  return NetworkRoute::choose(availableNetworkRoutes(), remembered);
}

bool ProjectBoardModel::hasRememberedNetworkRoute() const {
  const auto& file = context_.project.get();
  if (!file) return false;
  const auto remembered = networkRouteChoices.route(file->file.url.parent_path());
  // "usb" is the marker rememberUSBRoute stores in place of a route identifier, so it must be
  // ruled out before comparing with the announced routes.
  if (!remembered || *remembered == "usb") return false;
  // A remembered adapter that isn't announced at the moment doesn't count. Detection of the
  // project's board on USB then works again without the stored choice being changed.
  return std::ranges::any_of(availableNetworkRoutes(),
                             [&](const NetworkRoute& route) { return route.identifier() == *remembered; });
}

// Stores the route's identifier, not the route itself; hasRememberedNetworkRoute compares that
// text with the identifiers of the announced routes, so identifiers must stay the same between
// announcements.
void ProjectBoardModel::rememberNetworkRoute(const NetworkRoute& route) {
  const auto& file = context_.project.get();
  if (!file) return;
  networkRouteChoices.remember(route.identifier(), file->file.url.parent_path());
  boardChoiceRevision.set(boardChoiceRevision.get() + 1);
}

void ProjectBoardModel::rememberUSBRoute() {
  const auto& file = context_.project.get();
  if (!file) return;
  networkRouteChoices.remember("usb", file->file.url.parent_path());
  boardChoiceRevision.set(boardChoiceRevision.get() + 1);
}

std::string ProjectBoardModel::wifiAdapterNotice(const std::vector<NetworkRoute>& routes, bool forAgent) {
  const std::string where = forAgent ? " in the Programmer panel (Project navigator \u25B8 Programmer)" : " in the Programmer panel";
  if (routes.size() == 1)
    return "Quarnel found the Wi-Fi JTAG adapter " + routes.front().name() +
           ". An adapter can be wired to any board, so it's used only after you choose it for this project" + where +
           ".";
  std::string names;
  // The separator goes before each name except the first: routes named A and B give "A, B".
  for (const auto& route : routes) names += (names.empty() ? "" : ", ") + route.name();
  return "The board can be programmed over Wi-Fi in more than one way (" + names + "). Choose one" + where +
         "; Quarnel remembers it for the project.";
}

std::optional<ProgrammerSettings> ProjectBoardModel::effectiveProgrammerSettings() const {
  if (!context_.project.get() || !context_.project.get()->project.programmer) return std::nullopt;
  // Edits a copy, so the board's reason is filled in for the caller and doesn't end up in the
  // project. A reason the project gives itself wins over the board's.
  auto settings = *context_.project.get()->project.programmer;
  if (!settings.flashUnavailable)
    if (const auto entry = projectBoardEntry(); entry && entry->board.programmer)
      settings.flashUnavailable = entry->board.programmer->flashUnavailable;
  return settings;
}

std::string ProjectBoardModel::boardDisplayName(const std::string& boardID) const {
  const auto boards = context_.services().boards ? context_.services().boards() : nullptr;
  const auto* entry = boards ? boards->entry(boardID) : nullptr;
  return entry ? entry->board.name : boardID;
}

// Returns a copy of the entry, because the pointer leads into a library that this function holds
// only until it returns.
std::optional<BoardLibrary::Entry> ProjectBoardModel::projectBoardEntry() const {
  if (!context_.project.get() || !context_.project.get()->project.boardId) return std::nullopt;
  const auto boards = context_.services().boards ? context_.services().boards() : nullptr;
  const auto* entry = boards ? boards->entry(*context_.project.get()->project.boardId) : nullptr;
  return entry ? std::optional(*entry) : std::nullopt;
}

std::optional<BoardDefinition> ProjectBoardModel::designBoard() const {
  auto entry = projectBoardEntry();
  if (!entry) return std::nullopt;
  // Moves out of the entry's own copy, so renaming the clocks below leaves the library untouched.
  auto board = std::move(entry->board);
  const auto& open = context_.project.get();
  const auto& files = context_.projectFiles.get();
  // Without the project's files there are no constraints to name the clocks by, and the board goes
  // back with the clock names of the library.
  if (!open || !files) return board;
  board.clocks = PinReport::designClocks(std::move(board.clocks), files->constraints, context_.rootURL,
                                         *context_.moduleIndex.get(), open->project.top);
  return board;
}

namespace {

// `pick` is given the clock blocks, the target, the board and the top.
template <class Pick>
std::invoke_result_t<Pick, const std::vector<ClockRequest>&, const DeviceTarget&, const BoardDefinition*,
                     const VerilogStructure::Module*>
designClocksOf(const WorkspaceContext& context, const std::optional<BoardDefinition>& board, Pick pick) {
  // Without an open project `pick` isn't called and the result is value-initialised: none for an
  // optional, an empty list for a vector.
  const auto& open = context.project.get();
  if (!open) return {};
  const auto& project = open->project;
  // Must stay a local for the whole function, since `top` points into it. The clock blocks passed
  // below are a temporary as well, so `pick` may use its arguments during the call but must not
  // return pointers to them.
  const auto declarations = context.moduleIndex.get()->declarationsByModule();
  const auto found = declarations.find(project.top);
  // If the index has several declarations of the top module, the first one is used; if it has
  // none, `top` is null and `pick` has to cope with that.
  const auto* top = found != declarations.end() && !found->second.empty() ? &found->second.front().module : nullptr;
  return pick(project.clocks.value_or(std::vector<ClockRequest>{}), project.target, board ? &*board : nullptr, top);
}

}  // namespace

std::string ProjectBoardModel::instanceClock() const {
  // The lambda returns an optional so that "no project" can be told from a clock name. Only then
  // does value_or supply the name DesignClocks gives for empty lists.
  return designClocksOf(context_, designBoard(),
                        [](const auto& blocks, const auto& target, const auto* board,
                           const auto* top) -> std::optional<std::string> {
                          return DesignClocks::instanceClock(DesignClocks::of(blocks, target, board, top), blocks);
                        })
      .value_or(DesignClocks::instanceClock({}, {}));
}

std::optional<std::string> ProjectBoardModel::instanceClockReason() const {
  return designClocksOf(context_, designBoard(),
                        [](const auto& blocks, const auto& target, const auto* board,
                           const auto* top) -> std::optional<std::string> {
                          const auto clocks = DesignClocks::of(blocks, target, board, top);
                          const auto* clock = DesignClocks::named(clocks, DesignClocks::instanceClock(clocks, blocks));
                          // instanceClock can return a name that isn't among the design's clocks,
                          // for instance when there are none; without a clock to explain there is
                          // no reason.
                          if (!clock) return std::nullopt;
                          return DesignClocks::reason(*clock, clocks, top);
                        });
}

std::optional<ProjectBoardModel::SamplingClock> ProjectBoardModel::analyzerClock(
    const LogicAnalyzerSettings& settings) const {
  return designClocksOf(context_, designBoard(),
                        [&](const auto& blocks, const auto& target, const auto* board,
                            const auto* top) -> std::optional<SamplingClock> {
                          const auto clocks = DesignClocks::of(blocks, target, board, top);
                          const auto signal = LogicAnalyzerChecks::clockSignal(settings, clocks, top);
                          if (!signal) return std::nullopt;
                          // Worked out before the branch below, so the warning about slow sampling
                          // appears both for a clock set by the user and for one chosen
                          // automatically.
                          const auto slow = LogicAnalyzerChecks::slowSampling(settings, blocks, target, board, top);
                          const auto slower = slow ? std::optional(slow->message()) : std::nullopt;
                          const auto* clock = DesignClocks::named(clocks, *signal);
                          // A clock set in the settings needs no explanation, and one that isn't
                          // among the design's clocks can't be explained; both leave the reason
                          // empty.
                          if (settings.clock || !clock) return SamplingClock{*signal, std::nullopt, slower};
                          return SamplingClock{
                              *signal, DesignClocks::reason(*clock, clocks, top, LogicAnalyzerChecks::probePaths(settings)),
                              slower};
                        });
}

std::vector<DesignClock> ProjectBoardModel::designClocks() const {
  return designClocksOf(context_, designBoard(), [](const auto&... a) { return DesignClocks::of(a...); });
}

std::optional<double> ProjectBoardModel::instanceClockMHz() const {
  return designClocksOf(context_, designBoard(),
                        [&](const auto& blocks, const auto& target, const auto* board,
                            const auto* top) -> std::optional<double> {
                          const auto clocks = DesignClocks::of(blocks, target, board, top);
                          // Reading the project without a test is possible because designClocksOf
                          // calls the lambda only while one is open. The Build frequency is passed
                          // along for frequencyOf to fall back on.
                          return DesignClocks::frequencyOf(clocks, DesignClocks::instanceClock(clocks, blocks),
                                                           context_.project->value().project.flow.nextpnr.freqMHz, top);
                        });
}

std::optional<double> ProjectBoardModel::clockMHzOfInstance(std::string_view module) const {
  const auto& open = context_.project.get();
  if (!open) return std::nullopt;
  // Searches from the top module through the declarations and matches instances by module name. If
  // several are found, the clock of the first is the one used below.
  const auto found = InstanceClocks::find(context_.moduleIndex.get()->declarationsByModule(), open->project.top,
                                          [&](const ModuleIndex::Declaration& declaration) {
                                            return declaration.module.name == module;
                                          });
  // No instance gives none, not the Build frequency, so a caller can tell a module that isn't used
  // from one whose clock has no known frequency of its own.
  if (found.empty()) return std::nullopt;
  return designClocksOf(context_, designBoard(),
                        [&](const auto& blocks, const auto& target, const auto* board,
                            const auto* top) -> std::optional<double> {
                          return DesignClocks::frequencyOf(DesignClocks::of(blocks, target, board, top),
                                                           found.front().clock, open->project.flow.nextpnr.freqMHz, top);
                        });
}

std::vector<DesignClock> ProjectBoardModel::clockChoices() const {
  return designClocksOf(context_, designBoard(), [](const auto&... a) { return DesignClocks::choices(a...); });
}

std::set<std::string> ProjectBoardModel::constrainedPins() const {
  const auto& open = context_.project.get();
  const auto& files = context_.projectFiles.get();
  if (!open || !files) return {};
  return PinReport::constrainedPins(files->constraints, context_.rootURL, *context_.moduleIndex.get(), open->project.top);
}

std::vector<BoardLibrary::Entry> ProjectBoardModel::attachableBoards() const {
  const auto boards = context_.services().boards ? context_.services().boards() : nullptr;
  const auto* database = builtInDevices();
  std::vector<BoardLibrary::Entry> entries;
  // Both the library and the database are needed: without the database no part can be confirmed,
  // so no board is offered.
  if (boards && database)
    for (const auto& entry : boards->entries)
      if (database->familyWithID(entry.board.target.family)) entries.push_back(entry);
  return entries;
}

// Prepares a changed copy of the project, writes a constraints file if one is needed, and saves
// last. An early failure calls `done` before this method returns; after the save has started,
// `done` is called from its callback.
void ProjectBoardModel::attachBoard(const BoardDefinition& board, std::function<void(std::optional<std::string>)> done) {
  const auto* database = builtInDevices();
  const auto* family = database ? database->familyWithID(board.target.family) : nullptr;
  if (!context_.project.get() || !family) return done("The board's part isn't in the device database.");
  // Uses the optional form, not familyConstraintFormat: its pcf fallback would make a project of
  // an unknown family look as if its constraints fitted a pcf board.
  const auto before = projectConstraintFormat();
  Project changed = context_.project.get()->project;
  ProjectCreator::applyBoard(changed, board);
  const auto& files = context_.projectFiles.get();
  // Pins are kept when the old and new parts share a format and constraint files exist. A project
  // with pcf files moving to another pcf part keeps them; moving to a part with a different
  // format, it gets the board's file.
  const bool keepsPins = before == family->constraintFormat && files && !files->constraints.empty();
  std::optional<Path> written;
  if (!keepsPins) {
    const auto path = ProjectCreator::boardConstraintsPath(board, family->constraintFormat);
    const auto file = safeJoin(context_.rootURL, path);
    if (!file) return done("The board's constraints can't be written to " + path + ".");
    auto created = FolderBoundary(context_.rootURL)
                       .createFile(*file, ConstraintReader::boardConstraintsFile(board, family->constraintFormat));
    // `written` is set only if this call created the file. If it already existed, its content
    // stays and the project simply refers to it; another error ends the attach before the project
    // is saved.
    if (created) written = *file;
    else if (created.error().code != std::errc::file_exists) return done(created.error().message());
    // Replaces the whole list, so constraint files of the former format are no longer part of the
    // project, though they aren't deleted here. The path is passed through PathGlob::literal
    // because the list holds patterns.
    changed.constraints = {PathGlob::literal(path)};
  }
  context_.flushAutosave();
  // The callback owns the root path and the file path and doesn't use the model, so it can still
  // clean up if the model is gone.
  context_.saveProjectByUser(changed, [done = std::move(done), written, root = context_.rootURL](
                                          std::expected<void, ProjectFile::Failure> saved) {
    if (saved) return done(std::nullopt);
    // Undoes the file creation when the save fails; a file that was there before leaves `written`
    // empty and isn't touched. The result of the removal is dropped so that `done` reports the
    // save error.
    if (written) (void)FolderBoundary(root).remove(*written);
    done(saved.error().message());
  });
}

std::optional<ConstraintFormat> ProjectBoardModel::projectConstraintFormat() const {
  const auto& database = DeviceDatabase::shared();
  if (!context_.project.get() || !database) return std::nullopt;
  const auto* family = database->familyWithID(context_.project.get()->project.target.family);
  return family ? std::optional(family->constraintFormat) : std::nullopt;
}

ConstraintFormat ProjectBoardModel::familyConstraintFormat() const {
  return projectConstraintFormat().value_or(ConstraintFormat::pcf);
}

std::optional<std::string> ProjectBoardModel::vendorToolName() const {
  const auto& database = DeviceDatabase::shared();
  if (!context_.project.get() || !database) return std::nullopt;
  // The namespace is spelled out because the member of the same name hides the free function here.
  return quarnel::vendorToolName(context_.project.get()->project, *database);
}

std::string ProjectBoardModel::detectedBoardName(const BoardDetection::Detected& detected,
                                              const std::string& fallback) const {
  if (detected.board) return boardDisplayName(*detected.board);
  return detected.device.product.value_or(fallback);
}

}  // namespace quarnel
