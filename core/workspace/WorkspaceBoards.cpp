// Which connected USB device is the project's board, the user's answer
// when a device may be several boards, the identification of the chip
// behind a device or the project's Wi-Fi JTAG adapter, and what Program
// would run.

#include "workspace/WorkspaceModel.hpp"

#include "devices/DeviceDatabase.hpp"
#include "jtag/FTDIUSBLink.hpp"
#include "jtag/VXJTAGUSBLink.hpp"
#include "programmers/Programmer.hpp"

namespace quarnel {

namespace {

// Gives null when the shared database holds no value, the form in which both identification calls
// below take it.
const DeviceDatabase* builtInDevices() {
  const auto& database = DeviceDatabase::shared();
  return database ? &*database : nullptr;
}

}  // namespace

// Worked out anew on each call from the devices connected now. The result is empty when the board
// library or the device service is missing, or when nothing is connected.
std::vector<BoardDetection::Detected> WorkspaceModel::detectedBoards() const {
  const auto boards = services_.boards ? services_.boards() : nullptr;
  if (!boards || !services_.connectedDevices) return {};
  const auto devices = services_.connectedDevices();
  if (devices.empty()) return {};
  // Without an open project, or with one that names no board, detection goes on with no project
  // board to prefer.
  const auto projectBoard = project.get() ? project.get()->project.boardId : std::nullopt;
  const auto remembered = boardChoices.choices();
  const auto identified = boardChoices.identifiedBoards(devices);
  std::vector<BoardDetection::Detected> detections;
  // A device for which detect finds nothing is left out, so the result can be shorter than the
  // device list but keeps its order.
  for (const auto& device : devices)
    if (auto detected = BoardDetection::detect(device, *boards, projectBoard, remembered, identified))
      detections.push_back(std::move(*detected));
  return detections;
}

// A remembered network route rules out USB here: the project then has no detected board, even with
// one plugged in.
std::optional<BoardDetection::Detected> WorkspaceModel::detectedProjectBoard() const {
  if (!project.get() || hasRememberedNetworkRoute()) return std::nullopt;
  return BoardDetection::detected(project.get()->project.boardId, detectedBoards());
}

// Takes no account of a remembered network route; detectProjectBoard adds that check. A
// detectBoard service, when set, replaces the whole detection and its answer is returned as it is.
std::optional<DetectedBoard> WorkspaceModel::projectUSBBoard() const {
  if (!project.get()) return std::nullopt;
  if (services_.detectBoard) return services_.detectBoard(*project.get());
  const auto detected = BoardDetection::detected(project.get()->project.boardId, detectedBoards());
  if (!detected) return std::nullopt;
  return DetectedBoard{detected->board, detected->device};
}

std::optional<DetectedBoard> WorkspaceModel::detectProjectBoard() const {
  if (!project.get() || hasRememberedNetworkRoute()) return std::nullopt;
  return projectUSBBoard();
}

// The choice is stored before the revision goes up, so whoever is woken by the revision and reads
// the choices again finds the new one.
void WorkspaceModel::chooseBoardDevice(const std::string& board, const USBDevice& device) {
  boardChoices.choose(board, device);
  boardChoiceRevision.set(boardChoiceRevision.get() + 1);
}

// Lists devices whose board is still undecided although identifying could settle it. A device with
// two candidates is listed; one with a single candidate is listed only when it is reached through
// a probe.
std::vector<std::uint32_t> WorkspaceModel::boardsAwaitingIdentification() const {
  std::vector<std::uint32_t> locations;
  for (const auto& detected : detectedBoards())
    if (!detected.board && (detected.candidates.size() > 1 || detected.throughProbe))
      locations.push_back(detected.device.locationID);
  return locations;
}

// Each hook from the services wins over the real USB link. In a test run without hooks, openNative
// and openFTDI are left as ChipIdentifier sets them up.
ChipIdentifier WorkspaceModel::chipIdentifier() const {
  ChipIdentifier identifier;
  if (services_.runDetect) identifier.run = services_.runDetect;
  // Test and preview runs never reach USB unless a test hands its links in.
  if (services_.openNativeLink) identifier.openNative = services_.openNativeLink;
  else if (!*services_.isTestRun) identifier.openNative = VXJTAGUSBLink::openDevice;
  if (services_.openFTDILink) {
    identifier.openFTDI = services_.openFTDILink;
  } else if (!*services_.isTestRun) {
    identifier.openFTDI = [](const USBDevice& device, std::int64_t channel)
        -> std::expected<std::unique_ptr<MPSSELink>, std::string> {
      // The link's typed error becomes plain text and the opened link is moved out as an
      // MPSSELink, since the identifier knows only that interface.
      auto link = FTDIUSBLink::openDevice(device, channel);
      if (!link) return std::unexpected(link.error().message());
      return std::move(*link);
    };
  }
  return identifier;
}

// Runs one identification at a time and none while programming. An automatic run still remembers a
// board it finds but shows no notice.
void WorkspaceModel::identifyChip(const BoardDetection::Detected& detected, bool automatic) {
  if (identifyingDevice.get() || isProgramming.get() || closed_) return;
  const auto boards = services_.boards ? services_.boards() : nullptr;
  if (!boards) return;
  const auto resolver = makeResolver();
  const auto locate = [&](std::string_view tool) -> std::optional<Path> {
    const auto found = resolver.resolve(std::string(tool)).tool;
    return found ? std::optional(found->path) : std::nullopt;
  };
  const auto openFPGALoader = locate("openFPGALoader");
  const auto openocd = locate("openocd");
  // Set before the pin monitor is asked to stop, so a second call during that wait turns back at
  // the check above.
  identifyingDevice.set(detected.device.locationID);
  // This may run after the function has returned, once the monitor has stopped. It therefore holds
  // copies of its inputs and only a weak reference to the model.
  auto identify = [weak = weak_from_this(), identifier = chipIdentifier(), detected, boards, openFPGALoader, openocd,
                   automatic] {
    const auto self = weak.lock();
    if (!self || self->closed_) return;
    self->inBackground(
        [identifier, detected, boards, openFPGALoader, openocd](std::stop_token stop) {
          return identifier.identify(detected, *boards, builtInDevices(), openFPGALoader, openocd, stop);
        },
        [detected, boards, automatic](WorkspaceModel& model,
                                      std::expected<ChipIdentifier::Result, ChipIdentifier::Failure> result) {
          // Cleared first and for success and failure alike; otherwise no later identification
          // could start.
          model.identifyingDevice.set(std::nullopt);
          // Only an identified board is remembered. Any other outcome leaves the earlier choices
          // as they were.
          if (result)
            if (const auto* found = std::get_if<ChipIdentification::Outcome::Identified>(&result->outcome.value)) {
              model.boardChoices.remember(found->board, detected.device);
              model.boardChoiceRevision.set(model.boardChoiceRevision.get() + 1);
            }
          if (automatic) return;
          if (!result) model.identifyNotice.set(ChipIdentifier::toolFailureNotice(result.error()));
          else if (auto notice = ChipIdentifier::resultText(*result, detected, *boards)) model.identifyNotice.set(*notice);
        });
  };
  // The live pin monitor holds the probe: it stops first, without a line.
  const auto monitor = probeHolders_.find(ProbeInstrument::pinMonitor);
  // With no monitor registered, none holding the probe, or no way to stop it, identification
  // starts at once. Otherwise it is handed to the stop call to be run afterwards.
  if (monitor == probeHolders_.end() || !monitor->second.holdsProbe || !monitor->second.holdsProbe() ||
      !monitor->second.stop)
    return identify();
  // A copy, so the function stays alive through its own call even if stopping removes the holder's
  // entry from the map.
  const auto stop = monitor->second.stop;
  stop(identify);
}

// Goes on only when the route in use is a JTAG adapter; a network board leaves the pointer null
// and the call does nothing.
void WorkspaceModel::identifyOverWiFi() {
  const auto choice = networkRouteOptions();
  const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value);
  const auto* adapter = use ? std::get_if<NetworkJTAGAdapter>(&use->route.value) : nullptr;
  if (!adapter || identifyingOverWiFi.get() || isProgramming.get() || closed_) return;
  identifyingOverWiFi.set(true);
  unlockNetworkAdapter(*adapter, {}, [weak = weak_from_this(), adapter = *adapter](std::optional<std::string> failure) {
    const auto self = weak.lock();
    if (!self || self->closed_) return;
    // The background step is never reached after a failed unlock, so the busy flag has to be
    // cleared here too.
    if (failure) {
      self->identifyNotice.set(IdentifyNotice{.title = std::string(ChipIdentifier::failedTitle), .message = *failure});
      self->identifyingOverWiFi.set(false);
      return;
    }
    // May be null. Unlike identifyChip, which gives up without a library, this goes on with an
    // empty one.
    const auto boards = self->services_.boards ? self->services_.boards() : nullptr;
    const auto resolver = self->makeResolver();
    const auto locate = [&](const char* tool) -> std::optional<Path> {
      const auto found = resolver.resolve(tool).tool;
      return found ? std::optional(found->path) : std::nullopt;
    };
    const auto projectBoard = self->project.get() ? self->project.get()->project.boardId : std::nullopt;
    // Holds the project's board alone, or nothing when the project names none.
    std::vector<std::string> candidates;
    if (projectBoard) candidates.push_back(*projectBoard);
    // The settings are copied into the task, and the pointer passed on is to that copy, so later
    // changes in the model cannot reach a running identification.
    self->inBackground(
        [identifier = self->chipIdentifier(), adapter, settings = self->effectiveProgrammerSettings(), candidates,
         boards = boards ? boards : std::make_shared<const BoardLibrary>(), openFPGALoader = locate("openFPGALoader"),
         openocd = locate("openocd")](std::stop_token stop) {
          return identifier.identifyAdapter(adapter, settings ? &*settings : nullptr, candidates, *boards,
                                            builtInDevices(), openFPGALoader, openocd, stop);
        },
        [adapter, board = projectBoard.value_or("")](WorkspaceModel& model,
                                                    std::expected<ChipIdentifier::Result, ChipIdentifier::Failure> result) {
          // Every result ends in a notice here, and no board choice is remembered.
          model.identifyingOverWiFi.set(false);
          model.identifyNotice.set(result ? ChipIdentifier::noAnswerNotice(*result, adapter.name,
                                                                            model.boardDisplayName(board))
                                          : ChipIdentifier::toolFailureNotice(result.error()));
        });
  });
}

void WorkspaceModel::setIdentifyBoardsAutomatically(bool on) {
  boardChoices.setIdentifiesAutomatically(on);
  boardChoiceRevision.set(boardChoiceRevision.get() + 1);
}

// Starts at most one identification per call. With two undecided devices, the first call takes one
// and returns; the next call skips its location and takes the other.
void WorkspaceModel::autoIdentifyBoards() {
  if (!identifyBoardsAutomatically() || closed_) return;
  for (const auto& detected : detectedBoards()) {
    const auto location = detected.device.locationID;
    // Fewer than two candidates leave nothing to tell apart, and devices behind a probe are left
    // to a run the user starts.
    if (detected.board || detected.candidates.size() < 2 || detected.throughProbe || autoIdentified.contains(location))
      continue;
    // Marked before the work is posted, so another call in the meantime does not queue the same
    // location twice.
    autoIdentified.insert(location);
    main_.post([weak = weak_from_this(), detected] {
      if (const auto self = weak.lock()) self->identifyChip(detected, true);
    });
    return;
  }
}

// No value means there is no objection, which is also the answer when no programmer settings
// exist.
std::optional<std::string> WorkspaceModel::programmerRefusal(ProgrammingTarget target) const {
  const auto programmer = effectiveProgrammerSettings();
  if (!programmer) return std::nullopt;
  if (target == ProgrammingTarget::flash && programmer->flashUnavailable) return *programmer->flashUnavailable;
  if (target == ProgrammingTarget::sram && programmer->tool == "icesprog")
    return programmer->tool + " only writes the flash.";
  return std::nullopt;
}

// Follows the order of routes: a detected USB board first, then a network board with its own
// upload line, then a network adapter.
std::optional<std::string> WorkspaceModel::programmerCommandPreview(ProgrammingTarget target) const {
  const auto settings = effectiveProgrammerSettings();
  if (!settings) return std::nullopt;
  const auto detected = detectProjectBoard();
  std::optional<NetworkJTAGAdapter> adapter;
  if (!detected) {
    const auto choice = networkRouteOptions();
    if (const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value)) {
      if (const auto* board = std::get_if<NetworkBoard>(&use->route.value)) return uploadCommandLine(*board);
      // A route that is not a network board must be an adapter here; std::get throws for anything
      // else.
      adapter = std::get<NetworkJTAGAdapter>(use->route.value);
    }
  }
  const std::string placeholder = "build/<bitstream>";
  const auto built = lastRun.get() ? lastRun.get()->bitstreamPath(target == ProgrammingTarget::flash) : std::nullopt;
  const auto path = built.value_or(placeholder);
  const auto images = flashDataLayout(target, false);
  // Native loading is considered only without an adapter, and then no external command is built.
  if (!adapter && loadsNatively(target, detected, images, false)) return nativeCommandText(path, target, images);
  Programmer::Inputs inputs;
  inputs.bitstream = path;
  inputs.target = target;
  // The device and adapter are passed as pointers to locals of this function, which must outlive
  // the command call below.
  if (detected) inputs.device = &detected->device;
  if (project.get()) inputs.family = project.get()->project.target.family;
  if (adapter) inputs.adapter = &*adapter;
  const auto command = Programmer::command(&*settings, inputs);
  if (!command) return std::nullopt;
  // With no built file, the quoted placeholder, 17 characters plus two quotes, is replaced below
  // by the bare 17.
  auto text = Programmer::commandLineText(*command);
  // The stand-in for a file not built yet is shown as it is, not quoted.
  if (!built)
    if (const auto quoted = text.find("'" + placeholder + "'"); quoted != std::string::npos)
      text.replace(quoted, placeholder.size() + 2, placeholder);
  return text;
}

// No route stands for USB, and that choice is remembered just as a network route is.
void WorkspaceModel::chooseNetworkRoute(const std::optional<NetworkRoute>& route) {
  if (route) rememberNetworkRoute(*route);
  else rememberUSBRoute();
}

}  // namespace quarnel
