// The workspace's side of the live pin monitor: whether the design's pins
// can be read on the connected board and the set-up that reads them, the
// Wi-Fi JTAG probe and its unlock, the agent's timed reading, and the
// captures saved as VCD files under build/.reports/pins.

#include "workspace/WorkspaceModel.hpp"

#include "boards/ChipIdentification.hpp"
#include "devices/DeviceDatabase.hpp"
#include "jtag/VXJTAGUSBLink.hpp"
#include "support/PinCaptureVCD.hpp"
#include "support/TextCompare.hpp"
#include "workspace/PinMonitorSignals.hpp"
#include "workspace/PinsModel.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ProjectBoardModel.hpp"

#include <fmt/format.h>

#include <ctime>

namespace quarnel {

namespace {

using Reason = PinMonitorUnavailable::Reason;

// Covers the reasons that need no further data: no detail and no download. A missing or unreadable
// BSDL file does need them, so pinMonitorSetup builds those two values itself.
PinMonitorUnavailable because(Reason reason) { return {reason, std::nullopt, false}; }

// Reads setup.device and setup.bsdl, so it gives a useful answer only after pinMonitorSetup has
// filled both. Over Wi-Fi the device stays empty and the answer is false. A native adapter isn't
// enough by itself: a boundary register longer than registerLimit rules the native way out too.
bool reachesVXJTAGNatively(const PinMonitorSetup& setup) {
  const auto& device = setup.device;
  return device && VXJTAGUSBLink::isNativeAdapter(*device) &&
         setup.bsdl.boundaryLength <= NativePinSource::registerLimit;
}

}  // namespace

std::string PinMonitorUnavailable::text() const {
  // The switch has no default, so a compiler that warns about unhandled enumerators can point out
  // a new Reason here. The empty string after it serves a value outside the enumeration.
  switch (reason) {
    case Reason::noBSDL:
      return canDownload ? "The live pin view needs the chip vendor's BSDL file."
                         : "The live pin view needs the chip vendor's BSDL file. Import it in Settings \u25B8 "
                           "Packages \u25B8 Boundary-Scan Files.";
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
  return {};
}

// Same reasons as text(), but worded for an agent that can't click anything itself: several
// sentences say what the user has to do. A new Reason needs a sentence in both functions.
std::string PinMonitorUnavailable::agentText() const {
  switch (reason) {
    case Reason::noBSDL:
      return canDownload ? "The chip vendor's BSDL file isn't on this computer. Ask the user to click Monitor Pins in "
                           "the Pin Planner and then Get BSDL File."
                         : "The chip vendor's BSDL file isn't on this computer; the user can import one in Settings > "
                           "Packages > Boundary-Scan Files.";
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

// Fills in only the services that weren't supplied beforehand, so a store or a set of openers put
// in earlier stays in use.
void WorkspaceModel::setUpPinMonitor() {
  if (!services_.bsdlStore) services_.bsdlStore = BSDLStore::shared();
  if (!services_.pinSources) {
    PinMonitorModel::Openers openers;
    // In a test run the native opener stays empty, so the default openers don't lead to a USB
    // device.
    if (!*services_.isTestRun) openers.native = VXJTAGUSBLink::openDevice;
    services_.pinSources = openers;
  }
  // The closure holds its own copy of the openers, taken now. Replacing services_.pinSources later
  // has no effect on this monitor until the set-up runs again.
  pinMonitor->connect = [openers = *services_.pinSources](const PinMonitorSetup& setup, std::stop_token stop) {
    return PinMonitorModel::openSource(setup, stop, openers);
  };
  // Makes the monitor one of the instruments that takeProbeBackFrom stops before a programming
  // run. Both callbacks hold weak pointers, so the registration doesn't keep the monitor alive.
  registerProbeHolder(ProbeInstrument::pinMonitor,
                      {[weak = std::weak_ptr(pinMonitor)] {
                         // A monitor that is gone answers false. takeProbeBackFrom asks this
                         // before it calls the stop, so it then passes on to the next instrument
                         // instead of waiting for a stop to report back.
                         const auto monitor = weak.lock();
                         return monitor && monitor->isActive();
                       },
                       [weak = std::weak_ptr(pinMonitor)](std::function<void()> stopped) {
                         if (const auto monitor = weak.lock()) monitor->stop(std::move(stopped));
                       }});
}

bool WorkspaceModel::pinMonitorHoldsProbe() const {
  const auto found = probeHolders_.find(ProbeInstrument::pinMonitor);
  // A missing registration, an empty callback and an inactive monitor all answer false.
  return found != probeHolders_.end() && found->second.holdsProbe && found->second.holdsProbe();
}

// Turns the project's network route into something the pin monitor can use. A route in use counts
// only when it is a JTAG adapter that offers a VPI probe; an upload board gives the empty answer,
// since nothing can be scanned through it.
WorkspaceModel::WiFiProbe WorkspaceModel::wiFiProbe() const {
  const auto choice = projectBoard().networkRouteOptions();
  if (const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value)) {
    const auto* adapter = std::get_if<NetworkJTAGAdapter>(&use->route.value);
    if (const auto probe = adapter ? adapter->vpiProbe() : std::nullopt) return {WiFiProbe::Kind::probe, probe};
    return {};
  }
  // Asking makes sense only if some route could carry JTAG. Two upload boards give the empty
  // answer, while an upload board and an adapter give choose, which pinMonitorSetup reports as
  // chooseNetworkRoute.
  if (const auto* ask = std::get_if<NetworkRoute::Choice::Ask>(&choice.value))
    for (const auto& route : ask->routes)
      if (!route.isUploadBoard()) return {WiFiProbe::Kind::choose, std::nullopt};
  return {};
}

// Calls done with no failure at once when there is nothing to unlock: a probe that isn't driven
// over VPI, or no adapter as the current route. Otherwise done is handed to unlockNetworkAdapter
// and may run later, so callers continue inside it and check there that the workspace still
// exists.
void WorkspaceModel::unlockWiFiProbe(const JTAGProbe& probe, std::function<void(std::optional<std::string>)> done) {
  const auto choice = projectBoard().networkRouteOptions();
  const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value);
  const auto* adapter = use ? std::get_if<NetworkJTAGAdapter>(&use->route.value) : nullptr;
  if (!std::holds_alternative<JTAGProbe::Driver::JTAGVPI>(probe.driver.kind) || !adapter) return done(std::nullopt);
  // The empty stop token has no stop state, so this unlock can't be cancelled through it, unlike
  // the one in program, which passes the run's token.
  projectBoard().unlockNetworkAdapter(*adapter, {}, std::move(done));
}

// Gathers what a monitor run needs without starting anything. The order of the checks decides
// which sentence is shown, because the first obstacle wins: with a family that has no JTAG and no
// board connected, the answer is noJTAG and not noBoard.
std::expected<PinMonitorSetup, PinMonitorUnavailable> WorkspaceModel::pinMonitorSetup() const {
  const auto& database = DeviceDatabase::shared();
  if (!project.get() || !database) return std::unexpected(because(Reason::noProject));
  const auto& target = project.get()->project.target;
  if (ChipIdentification::familiesWithoutJTAGIdentification().contains(target.family))
    return std::unexpected(because(Reason::noJTAG));
  const auto* device = database->deviceWithID(target.family, target.device);
  if (!device) return std::unexpected(because(Reason::noProject));
  const auto& store = bsdlStore();
  const auto entry = store.entryForDevice(*device, target.package);
  // The last field says whether a source is known for this device and package. It picks between
  // the sentences that offer the download and those that point to importing a file.
  if (!entry)
    return std::unexpected(
        PinMonitorUnavailable{Reason::noBSDL, std::nullopt, BSDLSource::forDevice(*device, target.package).has_value()});
  // Keeps the underlying error as the detail, which text() and agentText() append to their own
  // sentence. Reading and parsing failures both end here.
  const auto unreadable = [](std::string sentence) {
    return std::unexpected(PinMonitorUnavailable{Reason::unreadableBSDL, std::move(sentence), false});
  };
  const auto bytes = readFile(store.filePath(entry->entity));
  if (!bytes) return unreadable(BSDLStore::Failure::storage(bytes.error().message()).message());
  auto bsdl = BSDLStore::parseFile(*bytes);
  if (!bsdl) return unreadable(bsdl.error().message());

  std::optional<BSDLSource> source;
  // The source is matched by the entity named inside the parsed file, ignoring ASCII case, and the
  // first match wins. Without a match, source stays empty and the fallbacks below apply.
  for (const auto& candidate : device->bsdl.value_or(std::vector<BSDLSource>{}))
    if (equalIgnoringASCIICase(candidate.entity, bsdl->entity)) {
      source = candidate;
      break;
    }
  // The project's own package comes first, then the matched source's, then the one stored with the
  // file. A design that names no package can thus still get one for reading the boundary register.
  auto package = target.package;
  if (!package && source) package = source->package;
  if (!package) package = entry->package;
  // A source may state its own scan order; without a source or a stated order, the standard one is
  // used.
  const auto order = source && source->scanOrder ? *source->scanOrder : BoundaryRegister::ScanOrder::standard;
  auto boundaryRegister = BoundaryRegister::read(*bsdl, package, order);

  // The report isn't made here. startPinMonitor refreshes it before it comes this far; other
  // callers get noPins while it is absent.
  if (!pins().pinReport.get()) return std::unexpected(because(Reason::noPins));
  const auto board = projectBoard().projectBoardEntry();
  // The board pointer refers to the local copy above and is null without a project board. The
  // register is passed here before it is moved into the setup further down, so this call has to
  // stay ahead of that move.
  auto signals = pinMonitorSignals(pins().pinReport.get()->rows, board ? &board->board : nullptr, boundaryRegister);
  if (signals.empty()) return std::unexpected(because(Reason::noPins));

  PinMonitorSetup setup;
  const auto settings = projectBoard().effectiveProgrammerSettings();
  // A remembered network route beats a board on USB: the condition then yields nothing, and the
  // Wi-Fi branch runs. Without such a route the project's USB board is used, and Wi-Fi is the
  // fallback when there is none.
  if (const auto detected = projectBoard().hasRememberedNetworkRoute() ? std::nullopt : projectBoard().projectUSBBoard()) {
    auto probe = JTAGProbe::forSettings(settings ? &*settings : nullptr, &detected->device);
    if (!probe) return std::unexpected(because(Reason::unsupportedProbe));
    setup.probe = *probe;
    setup.device = detected->device;
  } else {
    const auto wifi = wiFiProbe();
    if (wifi.kind == WiFiProbe::Kind::choose) return std::unexpected(because(Reason::chooseNetworkRoute));
    if (wifi.kind == WiFiProbe::Kind::none) return std::unexpected(because(Reason::noBoard));
    // With choose and none ruled out, wiFiProbe has answered probe, the kind it returns together
    // with a filled value. setup.device stays empty on this path.
    setup.probe = *wifi.probe;
  }
  // A missing openocd is no error yet, since two other routes may do without it. The check at the
  // end decides.
  if (const auto tool = makeResolver().resolve("openocd").tool) setup.openocd = tool->path;
  setup.ftdiRoute = NativeFTDI::route(project.get()->project.boardId, settings ? &*settings : nullptr,
                                      setup.device ? &*setup.device : nullptr);
  setup.signals = std::move(signals);
  setup.boundaryRegister = std::move(boundaryRegister);
  setup.bsdl = std::move(*bsdl);
  setup.expectedIDCODE = programming().expectedIDCODE();
  // One way to the pins is enough: openocd, an FTDI route or the native VXJTAG link. The check has
  // to follow the assignments above, because the last test reads the device and the boundary
  // length from the setup.
  if (!setup.openocd && !setup.ftdiRoute && !reachesVXJTAGNatively(setup))
    return std::unexpected(because(Reason::noOpenOCD));
  return setup;
}

void WorkspaceModel::startPinMonitor() {
  if (isProgramming.get() || closed_) return;
  // Without a report, it is refreshed first and this function is entered again from the callback.
  // That happens only once the report exists, so the two can't call each other endlessly; a
  // refresh that yields none ends as noPins.
  if (!pins().pinReport.get() && project.get()) {
    pins().refreshPinReport([weak = weak_from_this()] {
      if (const auto self = weak.lock(); self && self->pins().pinReport.get()) self->startPinMonitor();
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

// A probe driven over VPI goes through the unlock first; others start directly.
void WorkspaceModel::startPinMonitor(PinMonitorSetup setup) {
  if (!std::holds_alternative<JTAGProbe::Driver::JTAGVPI>(setup.probe.driver.kind)) return pinMonitor->start(std::move(setup));
  // Copied because the lambda below takes the setup by move. Passing setup.probe by reference in
  // the same call could hand over an emptied object.
  const auto probe = setup.probe;
  unlockWiFiProbe(probe, [weak = weak_from_this(), setup = std::move(setup)](std::optional<std::string> failure) {
    const auto self = weak.lock();
    // The unlock may finish after the workspace has gone or been closed; nothing is started or
    // shown then.
    if (!self || self->closed_) return;
    if (failure) self->projectBoard().identifyNotice.set(IdentifyNotice{.title = std::string(pinsCantBeReadTitle), .message = *failure});
    else self->pinMonitor->start(setup);
  });
}

// A running monitor is captured from and left running. One that is still starting is refused. In
// the remaining states a monitor is started for this reading and stopped after it, so the agent
// doesn't leave the probe taken.
void WorkspaceModel::pinsForAgent(double seconds, std::function<void(std::expected<AgentPinReading, std::string>)> done) {
  if (isProgramming.get()) return done(std::unexpected(std::string(pinsProgrammingText)));
  const auto kind = pinMonitor->status->kind;
  if (kind == PinMonitorModel::Status::Kind::running) return capturePinsForAgent(seconds, false, std::move(done));
  if (kind == PinMonitorModel::Status::Kind::starting) return done(std::unexpected(std::string(pinsStartingText)));
  auto setup = pinMonitorSetup();
  if (!setup) return done(std::unexpected(setup.error().agentText()));
  // A copy for the same reason as in startPinMonitor: the setup is moved into the lambda of the
  // same call.
  const auto probe = setup->probe;
  unlockWiFiProbe(probe, [weak = weak_from_this(), setup = std::move(*setup), seconds,
                          done = std::move(done)](std::optional<std::string> failure) mutable {
    const auto self = weak.lock();
    if (!self || self->closed_) return done(std::unexpected(std::string(windowClosedText)));
    if (failure) return done(std::unexpected(*failure));
    self->pinMonitor->start(std::move(setup));
    // The deadline is taken from the monitor's own clock, the one awaitPinMonitorStart compares it
    // with.
    self->awaitPinMonitorStart(self->pinMonitor->clock() + std::chrono::seconds(15), seconds, std::move(done));
  });
}

// Polls by posting itself again instead of blocking the main executor. At one look per 50 ms, the
// 15 s from pinsForAgent allow about 300 looks. Running leads to the capture; another state, the
// deadline or a closed workspace leads to the stop below.
void WorkspaceModel::awaitPinMonitorStart(std::chrono::steady_clock::time_point deadline, double seconds,
                                          std::function<void(std::expected<AgentPinReading, std::string>)> done) {
  const auto kind = pinMonitor->status->kind;
  if (kind == PinMonitorModel::Status::Kind::starting && pinMonitor->clock() < deadline && !closed_) {
    main_.postAfter(std::chrono::milliseconds(50), [weak = weak_from_this(), deadline, seconds, done]() mutable {
      if (const auto self = weak.lock()) self->awaitPinMonitorStart(deadline, seconds, std::move(done));
      else done(std::unexpected(std::string(windowClosedText)));
    });
    return;
  }
  if (kind == PinMonitorModel::Status::Kind::running) return capturePinsForAgent(seconds, true, std::move(done));
  // The sentence is copied before the stop, so the answer doesn't depend on what stopping does to
  // agentFailure. The stop also covers a monitor still starting at the deadline, which would
  // otherwise go on after the agent was told it failed.
  const auto sentence = pinMonitor->agentFailure->value_or(std::string(pinsDidntStartText));
  pinMonitor->stop([done = std::move(done), sentence] { done(std::unexpected(sentence)); });
}

void WorkspaceModel::capturePinsForAgent(double seconds, bool stopAfter,
                                         std::function<void(std::expected<AgentPinReading, std::string>)> done) {
  // A request of 0 or a negative time is raised to 0.05 s; 2.5 stays 2.5.
  pinMonitor->captureFor(std::max(seconds, 0.05), [weak = weak_from_this(), stopAfter, done = std::move(done)](
                                                      std::optional<PinMonitor::Capture> capture) mutable {
    const auto self = weak.lock();
    if (!self) return done(std::unexpected(std::string(windowClosedText)));
    // The signals are copied now, because the answer may run after a stop, when the monitor's
    // setup need not be there any more.
    const auto& setup = self->pinMonitor->setup.get();
    auto signals = setup ? setup->signals : std::vector<PinMonitor::Signal>{};
    // Shared: a stop's continuation is a std::function, which copies.
    auto answer = [self, capture = std::make_shared<std::optional<PinMonitor::Capture>>(std::move(capture)),
                   signals = std::move(signals), done = std::make_shared<decltype(done)>(std::move(done))] {
      // An empty capture means the reading ended without a result. The monitor's own failure is
      // preferred to the general sentence.
      if (*capture) return (*done)(AgentPinReading{std::move(**capture), signals});
      (*done)(std::unexpected(self->pinMonitor->agentFailure->value_or(std::string(pinsStoppedEarlyText))));
    };
    // Here the monitor was started for this reading, so the answer waits until it has stopped.
    // Otherwise it goes out at once.
    if (stopAfter) return self->pinMonitor->stop(answer);
    answer();
  });
}

// Formats local time, with the fields padded so that names sort by time. tm counts years from 1900
// and months from 0, so a tm_year of 100 and a tm_mon of 0 print as 2000 and 01. Captures begun
// within the same second share a stem.
std::string WorkspaceModel::captureStem(Date date) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
  std::tm local{};
  localtime_r(&seconds, &local);
  return fmt::format("capture-{:04}{:02}{:02}-{:02}{:02}{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec);
}


std::expected<WorkspaceModel::Path, FileError> WorkspaceModel::savePinCapture(const Path& folder,
                                                                               const PinMonitor::Capture& capture,
                                                                               Date start,
                                                                               const std::optional<std::uint32_t>& idcode) {
  std::error_code error;
  // With an error code this reports failure instead of throwing, and a folder that already exists
  // is no error.
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(FileError{folder.string(), error});
  // Without a known IDCODE the file is written with no source, rather than with a made-up one.
  const auto source = idcode ? std::optional("IDCODE " + idcodeText(*idcode)) : std::nullopt;
  const auto text = PinCaptureVCD::write(capture.names(), capture.changes, capture.scans, capture.duration, start, source);
  return createNumberedFile(folder, captureStem(start), ".vcd", text);
}

// Saves what was captured and selects the new file. done may be empty; if given, it gets the path,
// or nothing when the capture failed, the file couldn't be written or the workspace is gone.
void WorkspaceModel::capturePins(double seconds, Date start, std::function<void(std::optional<Path>)> done) {
  pinMonitor->captureFor(seconds, [weak = weak_from_this(), start, done = std::move(done)](
                                      std::optional<PinMonitor::Capture> capture) {
    const auto self = weak.lock();
    std::optional<Path> saved;
    if (self && capture) {
      const auto file = savePinCapture(self->rootURL / "build" / ".reports" / "pins", *capture, start,
                                       self->pinMonitor->foundIDCODE.get());
      // A failed save is shown as a notice and leaves lastPinCapture and the selection as they
      // were.
      if (!file) {
        self->projectBoard().identifyNotice.set(
            IdentifyNotice{.title = std::string(captureNotSavedTitle), .message = file.error().message()});
      } else {
        saved = *file;
        self->lastPinCapture.set(*file);
        self->select(*file);
      }
    }
    if (done) done(saved);
  });
}

}  // namespace quarnel
