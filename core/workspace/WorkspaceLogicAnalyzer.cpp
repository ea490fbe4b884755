// The workspace's side of the logic analyzer: how the analyzer on the board
// is read, one capture (checks, freeing the port or probe, connect, arm or
// read, save, reveal), the settings in the project file, the probe actions
// and the figures the panel shows.

#include "workspace/WorkspaceModel.hpp"

#include "devices/DeviceDatabase.hpp"
#include "flow/AgentSummary.hpp"
#include "flow/RunHistory.hpp"
#include "flow/instrumented/LogicAnalyzerChecks.hpp"
#include "readout/LACapturing.hpp"
#include "readout/VCDWriter.hpp"
#include "workspace/LogicAnalyzerText.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ProjectBoardModel.hpp"

#include <algorithm>
#include <future>
#include <set>

namespace quarnel {

namespace {

using LAReason = LAUnavailable::Reason;
using AnalyzerPhase = LogicAnalyzerActivity::Phase;

std::unexpected<LAUnavailable> analyzerUnavailable(LAReason reason) { return std::unexpected(LAUnavailable{reason}); }

using LAReadBack = WorkspaceModel::AnalyzerReadBack;

// The wording comes in two forms that travel together: message is what the panel shows,
// agentMessage is the one kept for the agent.
LACaptureFailure captureText(const LACapturing::Failure& failure) {
  const auto text = LogicAnalyzerText::captureFailure(failure);
  return {text.message, text.agentMessage};
}

// Turns the callback-driven capture into a blocking call, so it belongs on a background thread.
// Without arm it returns readLast directly, and timeout plays no part.
LACapturing::Result captureThrough(LATransport& transport, const LogicAnalyzerLayout& layout, bool arm,
                                   std::chrono::milliseconds timeout, const LACapturing::Progress& progress,
                                   std::stop_token stop) {
  if (!arm) return LACapturing::readLast(transport, layout, progress, stop);
  // The callback holds this promise by reference, so the promise is declared outside the block
  // that owns the queue and outlives it. The callback has to deliver exactly one result: with none
  // the wait below never ends, and a second set_value would throw.
  std::promise<LACapturing::Result> result;
  auto ended = result.get_future();
  {
    SerialQueue polls("la-capture");
    LACapturing::capture(transport, layout, {timeout, std::chrono::milliseconds(50)}, polls,
                         [] { return std::chrono::steady_clock::now(); }, stop, progress,
                         [&result](LACapturing::Result outcome) { result.set_value(std::move(outcome)); });
    // Waiting inside the block keeps the queue alive until the outcome has arrived. Leaving the
    // wait to get() would destroy the queue while the capture still depends on it.
    ended.wait();
  }
  return ended.get();
}

// Does one whole read on the calling thread: connect, report the link's JTAG side, capture, close,
// then pair the result with the link's source text. A failed connection returns an empty source,
// because there was no link to name one. The connected callback runs before the capture starts, so
// the model can learn of a shared JTAG session while the capture is still going.
LAReadBack readAnalyzer(const LACaptureSetup& setup, const LogicAnalyzerActivity::Connect& connect, bool arm,
                        std::chrono::milliseconds timeout, const LACapturing::Progress& progress,
                        const std::function<void(std::optional<LASharedJTAG>)>& connected, std::stop_token stop) {
  // An unset connect becomes an ordinary launch failure here, since calling an empty std::function
  // would throw.
  auto link = connect ? connect(setup, stop)
                      : std::unexpected(LAConnectFailure{JTAGSession::Failure{JTAGSession::Failure::Launch{"no readout"}}});
  if (!link) return {std::unexpected(LACaptureFailure{link.error().message(), link.error().agentMessage()}), {}};
  connected(link->jtag);
  auto capture = captureThrough(*link->transport, setup.layout, arm, timeout, progress, stop);
  // The link is closed before the result is looked at, so a capture that failed or was stopped
  // releases it too. A link may come without a close function.
  if (link->close) link->close();
  if (!capture) return {std::unexpected(captureText(capture.error())), link->source};
  return {std::move(*capture), link->source};
}

// Tells a layout read through its own board pins from one read through the chip's probe; a layout
// with no JTAG part answers false. laCaptureSetup uses it to choose between a separate adapter and
// the board.
bool isJTAGPinsLayout(const LogicAnalyzerLayout& layout) {
  return layout.jtag && layout.jtag->pins == LogicAnalyzerLayout::JTAG::Pins::board;
}

// Two spellings of one existing file, for instance through a symbolic link, give the same text. A
// path that can't be resolved keeps its own spelling less one trailing slash: "/a/b/" becomes
// "/a/b", while "/" stays because of the size check.
std::string comparablePath(const std::filesystem::path& path) {
  std::error_code error;
  auto resolved = std::filesystem::canonical(path.lexically_normal(), error);
  if (!error) return resolved.string();
  auto text = path.string();
  if (text.size() >= 2 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

// Gives the activity its way to connect and registers it as a holder of the probe. The first
// function registered says whether a capture is under way; the second stops it and calls back once
// the probe is free. The pin sources are copied into the connect closure, which therefore needs
// nothing from the model when it runs on another thread.
void WorkspaceModel::setUpLogicAnalyzer() {
  logicAnalyzer->connect = [openers = *services_.pinSources](const LACaptureSetup& setup, std::stop_token stop) {
    return LogicAnalyzerActivity::openLink(setup, stop, openers);
  };
  registerProbeHolder(ProbeInstrument::logicAnalyzer,
                      {[weak = std::weak_ptr(logicAnalyzer)] {
                         const auto activity = weak.lock();
                         return activity && !activity->phase->isIdle();
                       },
                       // Registered while the model is made: it holds its activity, not itself.
                       [weak = std::weak_ptr(logicAnalyzer), &main = main_](std::function<void()> stopped) {
                         const auto activity = weak.lock();
                         // With the activity gone nothing holds the probe, so the caller is
                         // answered at once and isn't left waiting.
                         if (!activity) return stopped();
                         activity->stop(main, std::move(stopped));
                       }});
}

// Returns a copy, with defaults when there is no project or it has no analyzer section. Changing
// the result changes nothing until it goes through saveLogicAnalyzerSettings.
LogicAnalyzerSettings WorkspaceModel::logicAnalyzerSettings() const {
  const auto* loaded = project.get() ? &project.get()->project : nullptr;
  return loaded && loaded->logicAnalyzer ? *loaded->logicAnalyzer : LogicAnalyzerSettings{};
}

// The layout comes from the run history, not from the current settings: a capture has to match
// what was built, even if the settings were edited since. A record that can't be decoded counts as
// none, so laCaptureSetup reports notBuilt for both.
std::optional<LogicAnalyzerLayout> WorkspaceModel::lastAnalyzerLayout() const {
  const auto json = AgentSummary::latestAnalyzerLayout(RunHistory::forProject(rootURL));
  if (!json) return std::nullopt;
  auto layout = decodeJson<LogicAnalyzerLayout>(*json);
  return layout ? std::optional(std::move(*layout)) : std::nullopt;
}

// Works out how the analyzer is reached, or the first reason it can't be. The built layout decides
// the road: UART on its own pins uses a serial adapter, other UART the board's port; JTAG on board
// pins uses a separate adapter, other JTAG the board's programmer, or the Wi-Fi probe when no
// board is connected. The checks run in the order a user would meet them, so reordering them
// changes which reason is shown.
std::expected<LACaptureSetup, LAUnavailable> WorkspaceModel::laCaptureSetup() const {
  if (!project.get()) return analyzerUnavailable(LAReason::noProject);
  if (!logicAnalyzerSettings().enabled) return analyzerUnavailable(LAReason::notEnabled);
  auto layout = lastAnalyzerLayout();
  if (!layout) return analyzerUnavailable(LAReason::notBuilt);
  const auto board = projectBoard().detectProjectBoard();
  // The empty UART readout is a placeholder; every path that returns a setup assigns the real one
  // first.
  LACaptureSetup setup{*layout, std::nullopt, LACaptureSetup::UART{}, project.get()->project.top, std::nullopt};
  if (layout->transport == LogicAnalyzerLayout::Transport::uart) {
    // A layout that records no baud rate is read at 115200.
    const auto baud = layout->baud.value_or(115200);
    if (layout->uartPins) {
      const auto adapter = laSerialAdapter();
      if (!adapter) return std::unexpected(adapter.error());
      setup.device = adapter->device;
      setup.readout = LACaptureSetup::UART{adapter->port.path, baud};
      return setup;
    }
    if (!board) return analyzerUnavailable(LAReason::noBoardConnected);
    const auto port = serialPortForBoard(board->device, board->board);
    if (!port) return analyzerUnavailable(LAReason::noSerialPort);
    setup.device = board->device;
    setup.readout = LACaptureSetup::UART{port->path, baud};
    return setup;
  }
  JTAGProbe probe;
  // This case comes before the board check because the analyzer sits on its own pins: a separate
  // adapter can read it with no project board detected.
  if (isJTAGPinsLayout(*layout)) {
    const auto adapter = laJTAGAdapter();
    if (!adapter) return std::unexpected(adapter.error());
    probe = adapter->probe;
    setup.device = adapter->device;
  } else if (board) {
    const auto programmer = projectBoard().effectiveProgrammerSettings();
    const auto found = JTAGProbe::forSettings(programmer ? &*programmer : nullptr, &board->device);
    if (!found) return analyzerUnavailable(LAReason::unsupportedProbe);
    probe = *found;
    setup.device = board->device;
  } else {
    // No USB device goes with this road, so setup.device isn't assigned here. Several possible
    // routes and no route at all are told apart, as the user has to do something different for
    // each.
    const auto wifi = wiFiProbe();
    if (wifi.kind == WiFiProbe::Kind::choose) return analyzerUnavailable(LAReason::chooseNetworkRoute);
    if (wifi.kind == WiFiProbe::Kind::none) return analyzerUnavailable(LAReason::noBoardConnected);
    probe = *wifi.probe;
  }
  // OpenOCD is looked up after the probe, so a missing probe or board is reported ahead of a
  // missing tool.
  const auto openocd = makeResolver().resolve("openocd").tool;
  if (!openocd) return analyzerUnavailable(LAReason::noOpenOCD);
  setup.readout = LACaptureSetup::JTAG{std::move(probe), openocd->path};
  // The chip answers on its own TAP; the analyzer's own TAP has no IDCODE of the chip's.
  if (!layout->jtag || layout->jtag->tap != LogicAnalyzerLayout::JTAG::TAP::soft) setup.expectedIDCODE = programming().expectedIDCODE();
  return setup;
}

// Lists connected USB devices that have a serial port, leaving out the project's own board. Device
// and port are matched by USB location; a device with several ports is listed once, with the
// first. Other boards stay in the list but are marked, since their ports could serve as adapters
// too.
std::vector<WorkspaceModel::LASerialAdapter> WorkspaceModel::laSerialAdapters() const {
  std::set<std::uint32_t> boards;
  for (const auto& detected : projectBoard().detectedBoards()) boards.insert(detected.device.locationID);
  const auto board = projectBoard().detectProjectBoard();
  const auto ports = serialPorts();
  std::vector<LASerialAdapter> adapters;
  for (const auto& device : services_.connectedDevices ? services_.connectedDevices() : std::vector<USBDevice>{}) {
    if (board && board->device.locationID == device.locationID) continue;
    const auto port = std::ranges::find(ports, std::optional(device.locationID), &SerialPortInfo::locationID);
    if (port != ports.end()) adapters.push_back({device, *port, boards.contains(device.locationID)});
  }
  // Plain adapters come before boards, and each group keeps its order: board A, adapter B, adapter
  // C becomes B, C, A.
  std::ranges::stable_partition(adapters, [](const LASerialAdapter& adapter) { return !adapter.isBoard; });
  return adapters;
}

std::vector<WorkspaceModel::LAJTAGAdapter> WorkspaceModel::laJTAGAdapters() const {
  const auto board = projectBoard().detectProjectBoard();
  const auto devices = services_.connectedDevices ? services_.connectedDevices() : std::vector<USBDevice>{};
  std::vector<LAJTAGAdapter> adapters;
  for (auto& [device, probe] : JTAGProbe::connectedProbes(devices, board ? &board->device : nullptr))
    adapters.push_back({std::move(device), std::move(probe)});
  return adapters;
}

// Chooses in three steps: the user's pick if it is still connected, else the one adapter that
// isn't a board, else the sole candidate. One plain adapter beside two boards is taken without
// asking; a lone board is taken too; two boards and no plain adapter give chooseSerialAdapter. A
// pick that has been unplugged is passed over, not reported.
std::expected<WorkspaceModel::LASerialAdapter, LAUnavailable> WorkspaceModel::laSerialAdapter() const {
  const auto candidates = laSerialAdapters();
  if (const auto picked = logicAnalyzer->serialAdapter.get()) {
    const auto found = std::ranges::find(candidates, *picked, [](const auto& adapter) { return adapter.device.locationID; });
    if (found != candidates.end()) return *found;
  }
  const auto others = std::ranges::count(candidates, false, &LASerialAdapter::isBoard);
  if (others == 1) return *std::ranges::find(candidates, false, &LASerialAdapter::isBoard);
  if (candidates.size() == 1) return candidates.front();
  return analyzerUnavailable(candidates.empty() ? LAReason::noSerialAdapter : LAReason::chooseSerialAdapter);
}

// Works like laSerialAdapter without the preference for plain adapters: two candidates and no
// valid pick always ask the user.
std::expected<WorkspaceModel::LAJTAGAdapter, LAUnavailable> WorkspaceModel::laJTAGAdapter() const {
  const auto candidates = laJTAGAdapters();
  if (const auto picked = logicAnalyzer->adapter.get()) {
    const auto found = std::ranges::find(candidates, *picked, [](const auto& adapter) { return adapter.device.locationID; });
    if (found != candidates.end()) return *found;
  }
  if (candidates.size() == 1) return candidates.front();
  return analyzerUnavailable(candidates.empty() ? LAReason::noJTAGAdapter : LAReason::chooseJTAGAdapter);
}

// Keeps analyzerReadsUART in step with the phase, so phase changes should go through here and not
// set the phase directly. The flag is true in every phase but idle, JTAG captures included.
void WorkspaceModel::setAnalyzerPhase(LogicAnalyzerActivity::Phase phase) {
  logicAnalyzer->phase.set(phase);
  analyzerReadsUART.set(!phase.isIdle());
}

// Entry point for the panel and other callers. A refusal calls done before this function returns;
// otherwise done comes later, and not at all if the model is destroyed meanwhile. UART goes
// straight to beginAnalyzerCapture, while JTAG first passes through unlockWiFiProbe.
void WorkspaceModel::captureLogicAnalyzer(bool arm, std::chrono::milliseconds timeout, bool reveal,
                                          std::function<void(LACaptureOutcome)> done) {
  const auto refuse = [&](LAReason reason) { done(std::unexpected(LACaptureFailure::of({reason}))); };
  if (isProgramming.get()) return refuse(LAReason::programming);
  if (!logicAnalyzer->phase->isIdle() || analyzerStarting_ || virtualInputs->isActive.get() || closed_)
    return refuse(LAReason::busy);
  auto setup = laCaptureSetup();
  if (!setup) return done(std::unexpected(LACaptureFailure::of(setup.error())));
  // This points into setup, which is why the callback below captures a copy: moving setup there
  // could empty the probe handed over in the same call.
  const auto* jtag = std::get_if<LACaptureSetup::JTAG>(&setup->readout);
  if (!jtag) return beginAnalyzerCapture(std::move(*setup), arm, timeout, reveal, std::move(done));
  // Busy already while the Wi-Fi adapter unlocks: a second capture is refused.
  analyzerStarting_ = true;
  unlockWiFiProbe(jtag->probe, [weak = weak_from_this(), setup = *setup, arm, timeout, reveal,
                                done](std::optional<std::string> problem) mutable {
    const auto self = weak.lock();
    if (!self) return;
    // Cleared before the outcome is looked at, so a failed unlock doesn't leave the analyzer busy
    // for good.
    self->analyzerStarting_ = false;
    if (problem) return done(std::unexpected(LACaptureFailure{*problem, *problem}));
    // The window may have closed during the unlock, so the check made at the start is repeated.
    if (self->closed_) return done(std::unexpected(LACaptureFailure::of({LAReason::busy})));
    self->beginAnalyzerCapture(std::move(setup), arm, timeout, reveal, std::move(done));
  });
}

// Marks the analyzer busy, frees the serial port and the pin monitor, then reads off the main
// thread and hands the result to finishAnalyzerCapture. The phase leaves idle before anything that
// waits, which is what makes captureLogicAnalyzer refuse a second capture from here on.
void WorkspaceModel::beginAnalyzerCapture(LACaptureSetup setup, bool arm, std::chrono::milliseconds timeout,
                                          bool reveal, std::function<void(LACaptureOutcome)> done) {
  logicAnalyzer->failure.set(std::nullopt);
  setAnalyzerPhase(AnalyzerPhase::connecting());
  // The serial console gives way only if it is open on the very port the capture needs; on another
  // port it keeps running.
  if (const auto* uart = std::get_if<LACaptureSetup::UART>(&setup.readout))
    if (serial->state->isOpen() && serial->state->path() == uart->path) serial->suspend();
  // This may run long after the function has returned, once the pin monitor has stopped, so it
  // owns copies of everything it uses.
  auto start = [weak = weak_from_this(), setup, arm, timeout, reveal, done] {
    const auto self = weak.lock();
    if (!self) return;
    auto& main = self->main_;
    // Brings a report from the capture thread to the main thread. One that arrives after the
    // capture has ended is dropped: it would otherwise move the phase out of idle again with
    // nothing left to reset it.
    const auto onMain = [weak, &main](std::function<void(WorkspaceModel&)> work) {
      main.post([weak, work = std::move(work)] {
        const auto self = weak.lock();
        if (self && !self->logicAnalyzer->phase->isIdle()) work(*self);
      });
    };
    // A report without figures means the trigger hasn't fired yet; one with figures, say 512 and
    // 2048, shows as reading 512 of 2048.
    LACapturing::Progress progress = [onMain](std::optional<std::pair<std::int64_t, std::int64_t>> report) {
      onMain([report](WorkspaceModel& model) {
        model.setAnalyzerPhase(report ? AnalyzerPhase::reading(report->first, report->second)
                                      : AnalyzerPhase::waitingForTrigger());
      });
    };
    auto connected = [onMain](std::optional<LASharedJTAG> jtag) {
      onMain([jtag = std::move(jtag)](WorkspaceModel& model) { model.logicAnalyzer->sharedJTAG = jtag; });
    };
    self->logicAnalyzer->run(main, [weak, setup, arm, timeout, reveal, done, progress, connected,
                                    connect = self->logicAnalyzer->connect](std::stop_token stop) {
      // std::function needs a closure that can be copied, and captured values are const inside it.
      // The shared pointer meets both and still lets the samples be moved out instead of copied.
      auto read = std::make_shared<LAReadBack>(readAnalyzer(setup, connect, arm, timeout, progress, connected, stop));
      return std::function<void()>([weak, setup, read, reveal, done] {
        const auto self = weak.lock();
        if (!self) return;
        self->finishAnalyzerCapture(setup, std::move(*read), reveal, done);
      });
    });
  };
  // The pin monitor has to let go first, so the capture starts from its stop callback.
  if (pinMonitor->isActive()) return pinMonitor->stop(start);
  start();
}

// Saves the capture, updates the panel's figures and ends the activity. Failed reads and failed
// saves leave through the same end function as a success.
void WorkspaceModel::finishAnalyzerCapture(const LACaptureSetup& setup, LAReadBack read, bool reveal,
                                           const std::function<void(LACaptureOutcome)>& done) {
  logicAnalyzer->sharedJTAG.reset();
  // The console is resumed and the phase set to idle before done is called, so done finds the
  // analyzer free. A return that skipped this would leave every later capture refused as busy.
  const auto end = [&](LACaptureOutcome outcome) {
    serial->resumeAfterProgramming();
    setAnalyzerPhase(AnalyzerPhase::idle());
    done(std::move(outcome));
  };
  if (!read.capture) return end(std::unexpected(read.capture.error()));
  auto& capture = *read.capture;
  const auto file = saveLACapture(rootURL / "build" / ".reports" / "la", capture, setup.top,
                                  std::chrono::system_clock::now(), read.source);
  if (!file) {
    const auto text = file.error().message();
    return end(std::unexpected(LACaptureFailure{text, "The capture couldn't be saved: " + text}));
  }
  logicAnalyzer->lastCapture.set(*file);
  // The count is whole samples: 4096 bytes at 2 bytes each give 2048. A sample size of zero gives
  // 0 instead of a division by zero.
  logicAnalyzer->lastSampleCount.set(capture.bytesPerSample > 0 ? std::int64_t(capture.data.size()) / capture.bytesPerSample
                                                                : 0);
  // The panel closes to make room for the waveform. The file is selected by its indexed path where
  // the index has it, else by the path just written.
  if (reveal) {
    showsLogicAnalyzer.set(false);
    select(indexedSource(*file).value_or(*file));
  }
  // The samples are moved out here, so anything that reads capture has to come before this line.
  end(LACaptureResult{*file, std::move(capture)});
}

void WorkspaceModel::startLogicAnalyzerCapture(bool arm) {
  if (!logicAnalyzer->phase->isIdle() || logicAnalyzer->hasTask_) return;
  // Set before the call because a refusal runs the callback at once; set afterwards, it would undo
  // the callback's reset and block the panel's button from then on. It also covers the Wi-Fi
  // unlock, when the phase is still idle.
  logicAnalyzer->hasTask_ = true;
  captureLogicAnalyzer(arm, panelCaptureTimeout, true, [weak = std::weak_ptr(logicAnalyzer)](LACaptureOutcome outcome) {
    const auto activity = weak.lock();
    if (!activity) return;
    if (!outcome) activity->failure.set(outcome.error().message);
    activity->hasTask_ = false;
  });
}

std::expected<WorkspaceModel::Path, FileError> WorkspaceModel::saveLACapture(const Path& folder,
                                                                             const LACapture& capture,
                                                                             const std::string& top, Date date,
                                                                             const std::string& source) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(FileError{folder.string(), error});
  return createNumberedFile(folder, captureStem(date), ".vcd", VCDWriter::write(capture, top, date, source));
}

// Edits a copy of the project, so a failed save leaves the loaded one as it was. The failure text
// goes to the panel if the model still exists, and to done in either case.
void WorkspaceModel::saveLogicAnalyzerSettings(LogicAnalyzerSettings settings,
                                               std::function<void(std::optional<std::string>)> done) {
  if (!project.get()) return done(std::string(analyzerNoProjectText));
  auto changed = project.get()->project;
  changed.logicAnalyzer = std::move(settings);
  saveProject(changed, [weak = weak_from_this(), done = std::move(done)](std::expected<void, ProjectFile::Failure> saved) {
    if (saved) return done(std::nullopt);
    const auto text = projectLoadMessage(saved.error());
    if (const auto self = weak.lock()) self->logicAnalyzer->failure.set(text);
    done(text);
  });
}

// Adds the signal unless it is already captured, turns the analyzer on, saves and opens the panel.
// The panel opens after a failed save too, where the failure text is waiting.
void WorkspaceModel::probeInLogicAnalyzer(const std::string& path, std::function<void()> done) {
  auto settings = logicAnalyzerSettings();
  if (!settings.captures(path)) settings.probes.push_back({path});
  settings.enabled = true;
  const auto show = [weak = weak_from_this(), done = std::move(done)](std::optional<std::string>) {
    if (const auto self = weak.lock()) self->showLogicAnalyzer();
    if (done) done();
  };
  // With no project there is nothing to save, so the panel just opens.
  if (!project.get()) return show(std::nullopt);
  saveLogicAnalyzerSettings(std::move(settings), show);
}

std::vector<std::string> WorkspaceModel::analyzerSignalPaths(const std::string& name, const std::string& module) const {
  if (!project.get()) return {};
  std::vector<std::string> paths;
  for (const auto& signal :
       LogicAnalyzerSettings::signalsNamed(name, module, moduleIndex.get().value(), project.get()->project.top))
    paths.push_back(signal.path);
  return paths;
}

// Finds which module surrounds the given line of the file, then the signals of that name in it. A
// file the index doesn't know, or a line outside every module, gives an empty list.
std::vector<std::string> WorkspaceModel::analyzerProbeCandidates(const std::string& identifier, std::int64_t line,
                                                                 const Path& file) const {
  if (!project.get()) return {};
  const auto& files = moduleIndex.get().value().files;
  const auto wanted = comparablePath(file);
  const auto source = std::ranges::find_if(files, [&](const auto& entry) { return comparablePath(entry.first) == wanted; });
  if (source == files.end()) return {};
  const auto module = LogicAnalyzerSettings::enclosingModule(line + 1, source->second.modules);
  return module ? analyzerSignalPaths(identifier, *module) : std::vector<std::string>{};
}

// Gives a cost only when every part of it is known: a project, at least one probed bit, a device
// in the database and a memory figure for it. Otherwise there is no value, which is different from
// a cost of zero.
std::optional<WorkspaceModel::LACost> WorkspaceModel::laCost() const {
  if (!project.get()) return std::nullopt;
  const auto& loaded = project.get()->project;
  const auto settings = logicAnalyzerSettings();
  const auto bits = settings.probedBits(moduleIndex.get().value(), loaded.top);
  if (!bits || *bits < 1) return std::nullopt;
  const auto& database = DeviceDatabase::shared();
  const auto* device = database ? database->deviceWithID(loaded.target.family, loaded.target.device) : nullptr;
  if (!device) return std::nullopt;
  const auto memory = settings.memoryFigure(*bits, *device);
  if (!memory) return std::nullopt;
  return LACost{*bits, settings.depth, *memory};
}

// An empty list can also mean that nothing was checked, for want of a project or a device
// database. A missing board doesn't stop the checks; it is passed on as null.
std::vector<LogicAnalyzerSettings::Issue> WorkspaceModel::laSettingsIssues() const {
  const auto& database = DeviceDatabase::shared();
  if (!project.get() || !database) return {};
  const auto& loaded = project.get()->project;
  const auto board = projectBoard().projectBoardEntry();
  return LogicAnalyzerChecks::issues(logicAnalyzerSettings(), moduleIndex.get().value(), loaded.top,
                                     board ? &board->board : nullptr, loaded.target, &*database,
                                     loaded.programmer ? loaded.programmer->target : std::nullopt,
                                     loaded.flow.buildWith);
}

std::optional<std::vector<LogicAnalyzerOverhead::Difference>> WorkspaceModel::laOverhead() const {
  return LogicAnalyzerOverhead::compare(RunHistory::forProject(rootURL).loadRuns());
}

}  // namespace quarnel
