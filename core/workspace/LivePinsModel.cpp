// The live pin monitor: whether the design's pins can be read on the
// connected board and the set-up that reads them, the Wi-Fi JTAG probe and
// its unlock, the agent's timed reading, and the captures saved as VCD
// files under build/.reports/pins.

#include "workspace/LivePinsModel.hpp"

#include "boards/ChipIdentification.hpp"
#include "devices/DeviceDatabase.hpp"
#include "jtag/BSDLStore.hpp"
#include "jtag/VXJTAGUSBLink.hpp"
#include "programmers/NativeFTDI.hpp"
#include "support/PinCaptureVCD.hpp"
#include "support/TextCompare.hpp"
#include "workspace/PinMonitorSignals.hpp"
#include "workspace/PinsModel.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceContext.hpp"
#include "support/FolderBoundary.hpp"

#include <fmt/format.h>

#include <ctime>

namespace quarnel {

namespace {

using Reason = PinMonitorUnavailable::Reason;

// For reasons that need neither a detail nor a download offer; chip and maker stay empty.
PinMonitorUnavailable because(Reason reason) { return {reason, std::nullopt, false}; }

// The chip and its maker, who publishes the file where the device data
// names no download.
PinMonitorUnavailable noBSDL(const DeviceDatabase& database, const DeviceEntry& device, const DeviceTarget& target) {
  // The family may be unknown to the database. The maker then stays empty and the sentences fall
  // back to words such as "its maker".
  const auto* family = database.familyWithID(target.family);
  // The third field is canDownload: true when the device data yields a source for this package. It
  // decides whether the texts offer the download or send the user to the maker's website.
  return {Reason::noBSDL, std::nullopt, BSDLSource::forDevice(device, target.package).has_value(), device.displayName,
          family ? std::optional(family->vendor) : std::nullopt};
}

// Tells whether the pins can be read without openocd through a USB adapter of this kind. It needs
// a USB device, so a Wi-Fi set-up always gives false, and a boundary register no longer than the
// native source's limit.
bool reachesVXJTAGNatively(const PinMonitorSetup& setup) {
  const auto& device = setup.device;
  return device && VXJTAGUSBLink::isNativeAdapter(*device) &&
         setup.bsdl.boundaryLength <= NativePinSource::registerLimit;
}

}  // namespace

LivePinsModel::LivePinsModel(WorkspaceContext& context, ProjectBoardModel& board, PinsModel& pins,
                             WindowParts window)
    : pinMonitor(PinMonitorModel::create(context.mainExecutor())),
      context_(context),
      board_(board),
      pins_(pins),
      window_(std::move(window)) {
  // Runs in the body because it uses the monitor and the context set above.
  setUpPinMonitor();
}

// Takes no continuation, unlike the stop used for the agent, so closing doesn't wait for a
// callback.
void LivePinsModel::close() { pinMonitor->stopNow(); }

const BSDLStore& LivePinsModel::bsdlStore() const { return *context_.services().bsdlStore; }

// The sentence for the user. Chip and maker matter only for a BSDL file that can't be downloaded,
// and detail only for an unreadable one; where they are empty, value_or puts in general words or
// nothing.
std::string PinMonitorUnavailable::text() const {
  switch (reason) {
    case Reason::noBSDL:
      if (canDownload) return "The live pin view needs the chip vendor's BSDL file.";
      return "The live pin view needs the BSDL file of the " + chip.value_or("chip") + ", which " +
             maker.value_or("its maker") + " publishes on its website: download it there, then import it here.";
    case Reason::unreadableBSDL: return "The BSDL file can't be used: " + detail.value_or("");
    case Reason::noProject: return "Open a project to watch its pins.";
    case Reason::noPins: return "The constraints place no pins of the top module yet.";
    case Reason::noJTAG: return "This FPGA has no JTAG, so its pins can't be read (iCE40 is configured over SPI).";
    case Reason::noBoard: return "Connect the project's board via USB or through a Wi-Fi JTAG adapter.";
    case Reason::chooseNetworkRoute: return "Choose how to reach the board in the Programmer panel (Wi-Fi Connection).";
    case Reason::unsupportedProbe:
      return "Quarnel can't read pins through this board's probe yet (FTDI and CMSIS-DAP probes only).";
    case Reason::noOpenOCD:
      return "openocd wasn't found. It comes with the toolchain: install it in Settings \u25B8 Toolchains.";
  }
  // Reached only by a value outside the enumerators, as the switch handles them without a default.
  return {};
}

// The same reasons worded for the agent, which can't click in the window: where the user has to
// act, the sentence says what to ask for. A new reason needs a case here and in text.
std::string PinMonitorUnavailable::agentText() const {
  switch (reason) {
    case Reason::noBSDL:
      return canDownload ? "The chip vendor's BSDL file isn't on this computer. Ask the user to click Monitor Pins in "
                           "the Pin Planner and then Get BSDL File."
                         : "The chip's BSDL file isn't on this computer. " + maker.value_or("The chip's maker") +
                               " publishes it on its website: ask the user to download it and import it with Import "
                               "BSDL File… in the Pin Planner (or in Settings > Packages > Boundary-Scan Files).";
    case Reason::unreadableBSDL: return "The BSDL file can't be used: " + detail.value_or("");
    case Reason::noProject: return "No project is open.";
    case Reason::noPins: return "The constraints place no pins of the top module yet.";
    case Reason::noJTAG: return "This FPGA family has no JTAG (iCE40 is configured over SPI), so pins can't be read.";
    case Reason::noBoard:
      return "The project's board isn't connected via USB or a Wi-Fi JTAG adapter (or the user hasn't said which "
             "board an ambiguous device is).";
    case Reason::chooseNetworkRoute:
      return "The board can be reached over Wi-Fi in more than one way; the user chooses one in the Programmer panel.";
    case Reason::unsupportedProbe:
      return "Quarnel can't read pins through this board's probe yet (FTDI and CMSIS-DAP probes only).";
    case Reason::noOpenOCD: return "openocd wasn't found; the user installs the toolchain in Settings > Toolchains.";
  }
  return {};
}

void LivePinsModel::setUpPinMonitor() {
  // The openers are copied into the callback, which therefore needs neither this model nor the
  // context when the monitor calls it.
  pinMonitor->connect = [openers = *context_.services().pinSources](const PinMonitorSetup& setup,
                                                                   std::stop_token stop) {
    return PinMonitorModel::openSource(setup, stop, openers);
  };
  // Registers two callbacks under the pin monitor's name: one tells whether it holds the probe,
  // the other stops it and passes on what to run afterwards. Both hold the monitor weakly, so the
  // registration doesn't keep it alive.
  context_.registerProbeHolder(WorkspaceContext::ProbeInstrument::pinMonitor,
                               {[weak = std::weak_ptr(pinMonitor)] {
                                  const auto monitor = weak.lock();
                                  return monitor && monitor->isActive();
                                },
                                [weak = std::weak_ptr(pinMonitor)](std::function<void()> stopped) {
                                  if (const auto monitor = weak.lock()) monitor->stop(std::move(stopped));
                                }});
}

// Sorts the network route into three answers: a probe to use, a choice the user still has to make,
// or nothing usable. pinMonitorSetup turns the last two into chooseNetworkRoute and noBoard.
LivePinsModel::WiFiProbe LivePinsModel::wiFiProbe() const {
  const auto choice = board_.networkRouteOptions();
  if (const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value)) {
    const auto* adapter = std::get_if<NetworkJTAGAdapter>(&use->route.value);
    // The chosen route may be something other than a JTAG adapter, or an adapter without a VPI
    // probe. Both give the default answer, so Kind::probe always comes with a probe.
    if (const auto probe = adapter ? adapter->vpiProbe() : std::nullopt) return {WiFiProbe::Kind::probe, probe};
    return {};
  }
  // Open choices count only if one of them is not an upload board. With upload boards alone,
  // asking the user would not lead to a probe.
  if (const auto* ask = std::get_if<NetworkRoute::Choice::Ask>(&choice.value))
    for (const auto& route : ask->routes)
      if (!route.isUploadBoard()) return {WiFiProbe::Kind::choose, std::nullopt};
  return {};
}

// Calls done with no value when nothing needs unlocking, so a caller can pass any probe and go on
// in the same callback. A value is the sentence that says why the unlock failed.
void LivePinsModel::unlockWiFiProbe(const JTAGProbe& probe, std::function<void(std::optional<std::string>)> done) {
  // The route is looked up again here because the probe alone doesn't name the adapter to unlock.
  const auto choice = board_.networkRouteOptions();
  const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value);
  const auto* adapter = use ? std::get_if<NetworkJTAGAdapter>(&use->route.value) : nullptr;
  if (!std::holds_alternative<JTAGProbe::Driver::JTAGVPI>(probe.driver.kind) || !adapter) return done(std::nullopt);
  board_.unlockNetworkAdapter(*adapter, {}, std::move(done));
}

// Collects what a monitor start needs without starting anything. The checks run from project to
// chip, BSDL file, pins, probe and tool, and the first one that fails is the reason reported, so
// their order decides which sentence the user sees. The BSDL file is read and parsed anew on every
// call.
std::expected<PinMonitorSetup, PinMonitorUnavailable> LivePinsModel::pinMonitorSetup() const {
  const auto& database = DeviceDatabase::shared();
  if (!context_.project.get() || !database) return std::unexpected(because(Reason::noProject));
  const auto& target = context_.project.get()->project.target;
  // Comes before the BSDL lookup: for a family without JTAG, asking for a file would send the user
  // on a useless search.
  if (ChipIdentification::familiesWithoutJTAGIdentification().contains(target.family))
    return std::unexpected(because(Reason::noJTAG));
  const auto* device = database->deviceWithID(target.family, target.device);
  // A device the database doesn't know is reported like a missing project.
  if (!device) return std::unexpected(because(Reason::noProject));
  const auto& store = bsdlStore();
  const auto entry = store.entryForDevice(*device, target.package);
  if (!entry) return std::unexpected(noBSDL(*database, *device, target));
  const auto unreadable = [](std::string sentence) {
    return std::unexpected(PinMonitorUnavailable{Reason::unreadableBSDL, std::move(sentence), false});
  };
  // Two steps can fail, reading the stored file and parsing it. Both become unreadableBSDL, each
  // with its own sentence as the detail.
  const auto bytes = readFile(store.filePath(entry->entity));
  if (!bytes) return unreadable(BSDLStore::Failure::storage(bytes.error().message()).message());
  auto bsdl = BSDLStore::parseFile(*bytes);
  if (!bsdl) return unreadable(bsdl.error().message());

  // Looks for the device data's entry that describes this very file, by entity name. BSDL is
  // written in VHDL, where letter case doesn't count, hence the comparison. The match is copied
  // because the loop runs over a temporary vector.
  std::optional<BSDLSource> source;
  for (const auto& candidate : device->bsdl.value_or(std::vector<BSDLSource>{}))
    if (equalIgnoringASCIICase(candidate.entity, bsdl->entity)) {
      source = candidate;
      break;
    }
  // The package comes from the project if it names one, then from the matching source, then from
  // the store's entry.
  auto package = target.package;
  if (!package && source) package = source->package;
  if (!package) package = entry->package;
  // A scan order given by the source replaces the standard one, and the register is read with it.
  const auto order = source && source->scanOrder ? *source->scanOrder : BoundaryRegister::ScanOrder::standard;
  auto boundaryRegister = BoundaryRegister::read(*bsdl, package, order);

  // This function doesn't make the report itself; startPinMonitor has it made first when it is
  // missing.
  if (!pins_.pinReport.get()) return std::unexpected(because(Reason::noPins));
  const auto board = board_.projectBoardEntry();
  // The board entry is optional; without one the signals are made from the report's rows and the
  // register alone.
  auto signals = pinMonitorSignals(pins_.pinReport.get()->rows, board ? &board->board : nullptr, boundaryRegister);
  if (signals.empty()) return std::unexpected(because(Reason::noPins));

  PinMonitorSetup setup;
  const auto settings = board_.effectiveProgrammerSettings();
  // A remembered network route goes before a USB board, even when one is plugged in. Without such
  // a route the USB board is used, and Wi-Fi is tried only if none is found.
  if (const auto detected = board_.hasRememberedNetworkRoute() ? std::nullopt : board_.projectUSBBoard()) {
    auto probe = JTAGProbe::forSettings(settings ? &*settings : nullptr, &detected->device);
    if (!probe) return std::unexpected(because(Reason::unsupportedProbe));
    setup.probe = *probe;
    setup.device = detected->device;
  } else {
    // The set-up's device stays empty on this path, which rules out the native USB adapter further
    // down.
    const auto wifi = wiFiProbe();
    if (wifi.kind == WiFiProbe::Kind::choose) return std::unexpected(because(Reason::chooseNetworkRoute));
    if (wifi.kind == WiFiProbe::Kind::none) return std::unexpected(because(Reason::noBoard));
    // Only Kind::probe is left here, and wiFiProbe sets it together with a probe, so there is a
    // value to take.
    setup.probe = *wifi.probe;
  }
  // A missing openocd isn't a failure yet, since a native route may do without it. The test at the
  // end decides.
  if (const auto tool = context_.makeResolver().resolve("openocd").tool) setup.openocd = tool->path;
  setup.ftdiRoute = NativeFTDI::route(context_.project.get()->project.boardId, settings ? &*settings : nullptr,
                                      setup.device ? &*setup.device : nullptr);
  setup.signals = std::move(signals);
  setup.boundaryRegister = std::move(boundaryRegister);
  // Moved only now: the boundary register was read from it above, and reachesVXJTAGNatively below
  // needs its length from the set-up.
  setup.bsdl = std::move(*bsdl);
  setup.expectedIDCODE = window_.expectedIDCODE();
  // One of three ways is enough: openocd, a native FTDI route or the native adapter.
  if (!setup.openocd && !setup.ftdiRoute && !reachesVXJTAGNatively(setup))
    return std::unexpected(because(Reason::noOpenOCD));
  return setup;
}

// Answers only whether the BSDL file is the thing to get. Other obstacles, such as no project or a
// family without JTAG, give no value, and so does a stored file, which isn't opened here.
std::optional<PinMonitorUnavailable> LivePinsModel::missingBSDL() const {
  const auto& database = DeviceDatabase::shared();
  if (!context_.project.get() || !database) return std::nullopt;
  const auto& target = context_.project.get()->project.target;
  if (ChipIdentification::familiesWithoutJTAGIdentification().contains(target.family)) return std::nullopt;
  const auto* device = database->deviceWithID(target.family, target.device);
  if (!device || bsdlStore().entryForDevice(*device, target.package)) return std::nullopt;
  return noBSDL(*database, *device, target);
}

void LivePinsModel::startPinMonitor() {
  // Programming or a closed window ends the start silently, without setting a reason.
  if (context_.isProgramming.get() || context_.isClosed()) return;
  if (!pins_.pinReport.get() && context_.project.get()) {
    // The report is made asynchronously and the start is then tried again. The callback repeats it
    // only when a report is there, otherwise it sets noPins, so a refresh that yields nothing
    // can't loop.
    pins_.refreshPinReport([weak = context_.weakly(this)] {
      if (const auto self = weak.lock(); self && self->pins_.pinReport.get()) self->startPinMonitor();
      else if (self) self->pinMonitorUnavailable.set(PinMonitorUnavailable{Reason::noPins});
    });
    return;
  }
  auto setup = pinMonitorSetup();
  if (!setup) {
    pinMonitorUnavailable.set(setup.error());
    return;
  }
  startPinMonitor(std::move(*setup));
}

void LivePinsModel::startPinMonitor(PinMonitorSetup setup) {
  // Other probes need no unlock and start right away.
  if (!std::holds_alternative<JTAGProbe::Driver::JTAGVPI>(setup.probe.driver.kind))
    return pinMonitor->start(std::move(setup));
  // Copied first, because the set-up is moved into the callback within the same call; a reference
  // to its probe would then refer to a moved-from object.
  const auto probe = setup.probe;
  unlockWiFiProbe(probe, [weak = context_.weakly(this), setup = std::move(setup)](std::optional<std::string> failure) {
    const auto self = weak.lock();
    // The unlock answers later, so the window may be gone or closed by then; the monitor isn't
    // started in that case.
    if (!self || self->context_.isClosed()) return;
    if (failure)
      self->board_.identifyNotice.set(IdentifyNotice{.title = std::string(pinsCantBeReadTitle), .message = *failure});
    else self->pinMonitor->start(setup);
  });
}

// Reads the pins for a number of seconds and answers exactly one way: a reading or a sentence. A
// running monitor is used and left running. An idle one is started, awaited, read and stopped
// again, so the agent's reading leaves the monitor as it was.
void LivePinsModel::pinsForAgent(double seconds,
                                 std::function<void(std::expected<AgentPinReading, std::string>)> done) {
  if (context_.isProgramming.get()) return done(std::unexpected(std::string(pinsProgrammingText)));
  const auto kind = pinMonitor->status->kind;
  if (kind == PinMonitorModel::Status::Kind::running) return capturePinsForAgent(seconds, false, std::move(done));
  // A start already under way is refused instead of joined; the agent gets a sentence and can ask
  // again.
  if (kind == PinMonitorModel::Status::Kind::starting) return done(std::unexpected(std::string(pinsStartingText)));
  auto setup = pinMonitorSetup();
  if (!setup) return done(std::unexpected(setup.error().agentText()));
  const auto probe = setup->probe;
  unlockWiFiProbe(probe, [weak = context_.weakly(this), setup = std::move(*setup), seconds,
                          done = std::move(done)](std::optional<std::string> failure) mutable {
    const auto self = weak.lock();
    // Unlike the user's start, which just ends here, the agent is waiting for an answer and must
    // get one.
    if (!self || self->context_.isClosed())
      return done(std::unexpected(std::string(WorkspaceContext::windowClosedText)));
    if (failure) return done(std::unexpected(*failure));
    self->pinMonitor->start(std::move(setup));
    // The deadline uses the monitor's own clock, the same one awaitPinMonitorStart compares it
    // with. It counts from after the unlock, so time spent unlocking doesn't shorten the 15
    // seconds.
    self->awaitPinMonitorStart(self->pinMonitor->clock() + std::chrono::seconds(15), seconds, std::move(done));
  });
}

void LivePinsModel::awaitPinMonitorStart(std::chrono::steady_clock::time_point deadline, double seconds,
                                         std::function<void(std::expected<AgentPinReading, std::string>)> done) {
  const auto kind = pinMonitor->status->kind;
  // Polls by posting itself again every 50 ms, which keeps the main executor free in between:
  // about 300 rounds at most in 15 seconds. A changed status, the deadline or a closed window ends
  // the waiting.
  if (kind == PinMonitorModel::Status::Kind::starting && pinMonitor->clock() < deadline && !context_.isClosed()) {
    context_.mainExecutor().postAfter(std::chrono::milliseconds(50),
                                      [weak = context_.weakly(this), deadline, seconds, done]() mutable {
                                        if (const auto self = weak.lock())
                                          self->awaitPinMonitorStart(deadline, seconds, std::move(done));
                                        else done(std::unexpected(std::string(WorkspaceContext::windowClosedText)));
                                      });
    return;
  }
  // The monitor was started for this reading, so it is stopped afterwards.
  if (kind == PinMonitorModel::Status::Kind::running) return capturePinsForAgent(seconds, true, std::move(done));
  // Reached when the start failed, took too long or the window closed. The sentence is taken
  // before the stop, and the agent hears it from the stop's continuation.
  const auto sentence = pinMonitor->agentFailure->value_or(std::string(pinsDidntStartText));
  pinMonitor->stop([done = std::move(done), sentence] { done(std::unexpected(sentence)); });
}

void LivePinsModel::capturePinsForAgent(double seconds, bool stopAfter,
                                        std::function<void(std::expected<AgentPinReading, std::string>)> done) {
  // At least 0.05 seconds are captured, so a request for 0 or a negative time still gets a short
  // reading.
  pinMonitor->captureFor(std::max(seconds, 0.05), [weak = context_.weakly(this), stopAfter, done = std::move(done)](
                                                      std::optional<PinMonitor::Capture> capture) mutable {
    const auto self = weak.lock();
    if (!self) return done(std::unexpected(std::string(WorkspaceContext::windowClosedText)));
    const auto& setup = self->pinMonitor->setup.get();
    // The signals are copied now, before a stop, so the answer doesn't depend on the monitor's
    // set-up at the time it runs.
    auto signals = setup ? setup->signals : std::vector<PinMonitor::Signal>{};
    // Shared: a stop's continuation is a std::function, which copies.
    auto answer = [self, capture = std::make_shared<std::optional<PinMonitor::Capture>>(std::move(capture)),
                   signals = std::move(signals), done = std::make_shared<decltype(done)>(std::move(done))] {
      // An empty capture means the reading ended early, and the agent gets the monitor's reason or
      // a general sentence. The capture is moved out here, so this must run only once; the two
      // branches below see to that.
      if (*capture) return (*done)(AgentPinReading{std::move(**capture), signals});
      (*done)(std::unexpected(self->pinMonitor->agentFailure->value_or(std::string(pinsStoppedEarlyText))));
    };
    if (stopAfter) return self->pinMonitor->stop(answer);
    answer();
  });
}

std::string LivePinsModel::captureStem(Date date) {
  // Uses local time and whole seconds, so two captures begun in the same second get the same stem.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
  std::tm local{};
  localtime_r(&seconds, &local);
  // The C calendar counts years from 1900 and months from 0: tm_year 126, tm_mon 2, day 5 at
  // 09:07:03 gives "capture-20260305-090703". The padding makes names sort by time.
  return fmt::format("capture-{:04}{:02}{:02}-{:02}{:02}{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec);
}


std::expected<LivePinsModel::Path, FileError> LivePinsModel::savePinCapture(const Path& projectFolder, const Path& folder,
                                                                            const PinMonitor::Capture& capture,
                                                                            Date start,
                                                                            const std::optional<std::uint32_t>& idcode) {
  // The source is written into the file only when the chip's IDCODE is known.
  const auto source = idcode ? std::optional("IDCODE " + idcodeText(*idcode)) : std::nullopt;
  const auto text = PinCaptureVCD::write(capture.names(), capture.changes, capture.scans, capture.duration, start, source);
  // The file is created through a boundary set to the project folder, and a failure comes back as
  // the FileError.
  return FolderBoundary(projectFolder).createNumberedFile(folder, captureStem(start), ".vcd", text);
}

// Captures for the window and saves the result as a file. The start date comes from the caller and
// goes into both the file name and the VCD text.
void LivePinsModel::capturePins(double seconds, Date start, std::function<void(std::optional<Path>)> done) {
  pinMonitor->captureFor(seconds, [weak = context_.weakly(this), start, done = std::move(done)](
                                      std::optional<PinMonitor::Capture> capture) {
    const auto self = weak.lock();
    // Stays empty when the window is gone, the capture has no value or saving fails, and done
    // receives it in each of these cases.
    std::optional<Path> saved;
    if (self && capture) {
      const auto file = savePinCapture(self->context_.rootURL, self->context_.rootURL / "build" / ".reports" / "pins", *capture, start,
                                       self->pinMonitor->foundIDCODE.get());
      if (!file) {
        // Only a failed save raises a notice; a capture without a value just reports no path.
        self->board_.identifyNotice.set(
            IdentifyNotice{.title = std::string(captureNotSavedTitle), .message = file.error().message()});
      } else {
        saved = *file;
        self->lastPinCapture.set(*file);
        self->context_.select(*file);
      }
    }
    // The callback may be empty, and calling an empty std::function throws.
    if (done) done(saved);
  });
}

// Asks the registered callback instead of the monitor, so it sees what other users of the probe
// holders see. A missing registration or an empty callback counts as not holding.
bool LivePinsModel::pinMonitorHoldsProbe() const {
  const auto found = context_.probeHolders().find(WorkspaceContext::ProbeInstrument::pinMonitor);
  return found != context_.probeHolders().end() && found->second.holdsProbe && found->second.holdsProbe();
}

}  // namespace quarnel
