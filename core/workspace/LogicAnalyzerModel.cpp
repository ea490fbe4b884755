// How the analyzer on the board is read, one capture (checks, freeing the
// port or probe, connect, arm or read, save, reveal), the settings in the
// project file, the probe actions and the figures the panel shows.

#include "workspace/LogicAnalyzerModel.hpp"

#include "devices/DeviceDatabase.hpp"
#include "flow/AgentSummary.hpp"
#include "flow/RunHistory.hpp"
#include "flow/instrumented/LogicAnalyzerChecks.hpp"
#include "programmers/SerialPortChoice.hpp"
#include "readout/LACapturing.hpp"
#include "readout/VCDWriter.hpp"
#include "support/SerialQueue.hpp"
#include "workspace/LivePinsModel.hpp"
#include "workspace/LogicAnalyzerText.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/SerialSession.hpp"
#include "workspace/VirtualInputActivity.hpp"
#include "workspace/WorkspaceContext.hpp"
#include "support/FolderBoundary.hpp"

#include <algorithm>
#include <future>
#include <set>

namespace quarnel {

namespace {

using LAReason = LAUnavailable::Reason;
using AnalyzerPhase = LogicAnalyzerActivity::Phase;

// Wraps a reason so that functions with different success types can return it directly: it
// converts to any std::expected whose error is LAUnavailable.
std::unexpected<LAUnavailable> analyzerUnavailable(LAReason reason) { return std::unexpected(LAUnavailable{reason}); }

using LAReadBack = LogicAnalyzerModel::AnalyzerReadBack;

// Keeps two wordings of one failure: the message the panel shows and the one meant for the agent.
LACaptureFailure captureText(const LACapturing::Failure& failure) {
  const auto text = LogicAnalyzerText::captureFailure(failure);
  return {text.message, text.agentMessage};
}

// Turns both ways of reading into one blocking call. Reading the last capture already returns its
// result; an armed capture reports through a callback, so the calling thread waits here until that
// callback has delivered. It must not be called on the main executor, which would stand still for
// the whole wait.
LACapturing::Result captureThrough(LATransport& transport, const LogicAnalyzerLayout& layout, bool arm,
                                   std::chrono::milliseconds timeout, const LACapturing::Progress& progress,
                                   std::stop_token stop) {
  if (!arm) return LACapturing::readLast(transport, layout, progress, stop);
  std::promise<LACapturing::Result> result;
  auto ended = result.get_future();
  {
    // The queue is declared after the promise and in its own scope, so it is destroyed first; the
    // callback holds the promise by reference. The wait inside the scope keeps the queue alive
    // until there is an outcome. The wait has no time limit of its own and relies on the callback
    // coming for every ending, a timeout or a stop included.
    SerialQueue polls("la-capture");
    LACapturing::capture(transport, layout, {timeout, std::chrono::milliseconds(50)}, polls,
                         [] { return std::chrono::steady_clock::now(); }, stop, progress,
                         [&result](LACapturing::Result outcome) { result.set_value(std::move(outcome)); });
    ended.wait();
  }
  return ended.get();
}

// The part of a capture that runs away from the main executor: open the link, report its shared
// JTAG, read, close. It touches no model state and gets everything as arguments. A failed connect
// comes back with an empty source, a failed read with the source of the link it used.
LAReadBack readAnalyzer(const LACaptureSetup& setup, const LogicAnalyzerActivity::Connect& connect, bool arm,
                        std::chrono::milliseconds timeout, const LACapturing::Progress& progress,
                        const std::function<void(std::optional<LASharedJTAG>)>& connected, std::stop_token stop) {
  // An empty `connect` is turned into a launch failure, so it takes the same path as a link that
  // couldn't be opened.
  auto link = connect ? connect(setup, stop)
                      : std::unexpected(LAConnectFailure{JTAGSession::Failure{JTAGSession::Failure::Launch{"no readout"}}});
  if (!link) return {std::unexpected(LACaptureFailure{link.error().message(), link.error().agentMessage()}), {}};
  connected(link->jtag);
  auto capture = captureThrough(*link->transport, setup.layout, arm, timeout, progress, stop);
  // Closed before the result is looked at, so a failed or stopped read gives up its link as well.
  // Some links have nothing to close and leave the function empty.
  if (link->close) link->close();
  if (!capture) return {std::unexpected(captureText(capture.error())), link->source};
  return {std::move(*capture), link->source};
}

// Separates a JTAG analyzer wired to pins of the board, which needs an adapter of its own, from
// one reached through the board's or the Wi-Fi probe. A layout without a JTAG part counts as the
// latter.
bool isJTAGPinsLayout(const LogicAnalyzerLayout& layout) {
  return layout.jtag && layout.jtag->pins == LogicAnalyzerLayout::JTAG::Pins::board;
}

// Makes two spellings of one file compare equal by resolving links and relative parts. Resolving
// fails for a file that doesn't exist; the path then stays as given, less one trailing slash:
// "/a/b/" becomes "/a/b", while "/" keeps its only character.
std::string comparablePath(const std::filesystem::path& path) {
  std::error_code error;
  auto resolved = std::filesystem::canonical(path.lexically_normal(), error);
  if (!error) return resolved.string();
  auto text = path.string();
  if (text.size() >= 2 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

// The activity is made before the setup runs, because the setup hands weak pointers to it. The
// context, the board model and the references inside `instruments` are kept, not owned, so they
// must outlive this model.
LogicAnalyzerModel::LogicAnalyzerModel(WorkspaceContext& context, ProjectBoardModel& board, Instruments instruments)
    : logicAnalyzer(std::make_shared<LogicAnalyzerActivity>()),
      context_(context),
      board_(board),
      instruments_(std::move(instruments)) {
  setUpLogicAnalyzer();
}

void LogicAnalyzerModel::setUpLogicAnalyzer() {
  // The openers are copied into the closure, so a capture's thread can connect without reaching
  // into the context.
  logicAnalyzer->connect = [openers = *context_.services().pinSources](const LACaptureSetup& setup,
                                                                        std::stop_token stop) {
    return LogicAnalyzerActivity::openLink(setup, stop, openers);
  };
  // Lets the context ask whether the analyzer holds the probe and make it let go. Both callbacks
  // hold the activity weakly, so the registration doesn't keep it alive.
  context_.registerProbeHolder(WorkspaceContext::ProbeInstrument::logicAnalyzer,
                               {[weak = std::weak_ptr(logicAnalyzer)] {
                                  const auto activity = weak.lock();
                                  return activity && !activity->phase->isIdle();
                                },
                                // Registered while the model is made: it holds its activity, not itself.
                                [weak = std::weak_ptr(logicAnalyzer),
                                 &main = context_.mainExecutor()](std::function<void()> stopped) {
                                  const auto activity = weak.lock();
                                  // With the activity gone there is nothing to stop, but the
                                  // caller still waits for `stopped` and has to be told.
                                  if (!activity) return stopped();
                                  activity->stop(main, std::move(stopped));
                                }});
}

// Returns a copy, so changing it has no effect until it is saved. Defaults also come back when no
// project is open; callers that must tell the two apart check the project themselves.
LogicAnalyzerSettings LogicAnalyzerModel::logicAnalyzerSettings() const {
  const auto* loaded = context_.project.get() ? &context_.project.get()->project : nullptr;
  return loaded && loaded->logicAnalyzer ? *loaded->logicAnalyzer : LogicAnalyzerSettings{};
}

// A layout that is missing and one that can't be decoded both give none, which laCaptureSetup()
// reports as not built.
std::optional<LogicAnalyzerLayout> LogicAnalyzerModel::lastAnalyzerLayout() const {
  const auto json = AgentSummary::latestAnalyzerLayout(RunHistory::forProject(context_.rootURL));
  if (!json) return std::nullopt;
  auto layout = decodeJson<LogicAnalyzerLayout>(*json);
  return layout ? std::optional(std::move(*layout)) : std::nullopt;
}

// The order of the checks decides which reason the user sees: project, enabled, built, then the
// device for the layout's transport. It follows the layout of the last build rather than the
// current settings, since that is what the analyzer on the board was built with.
std::expected<LACaptureSetup, LAUnavailable> LogicAnalyzerModel::laCaptureSetup() const {
  if (!context_.project.get()) return analyzerUnavailable(LAReason::noProject);
  if (!logicAnalyzerSettings().enabled) return analyzerUnavailable(LAReason::notEnabled);
  auto layout = lastAnalyzerLayout();
  if (!layout) return analyzerUnavailable(LAReason::notBuilt);
  const auto board = board_.detectProjectBoard();
  // Starts with a default UART as a placeholder; each path that returns a setup replaces the
  // readout first.
  LACaptureSetup setup{*layout, std::nullopt, LACaptureSetup::UART{}, context_.project.get()->project.top,
                       std::nullopt};
  if (layout->transport == LogicAnalyzerLayout::Transport::uart) {
    // A layout that names no baud is read at 115200.
    const auto baud = layout->baud.value_or(115200);
    // With UART pins in the layout the data comes through a separate serial adapter, so the
    // project's board needn't be on USB. Without them it comes through the board's own serial port
    // and the board must be found.
    if (layout->uartPins) {
      const auto adapter = laSerialAdapter();
      if (!adapter) return std::unexpected(adapter.error());
      setup.device = adapter->device;
      setup.readout = LACaptureSetup::UART{adapter->port.path, baud};
      return setup;
    }
    if (!board) return analyzerUnavailable(LAReason::noBoardOnUSB);
    const auto port = instruments_.boardSerialPort(board->device, board->board);
    if (!port) return analyzerUnavailable(LAReason::noSerialPort);
    setup.device = board->device;
    setup.readout = LACaptureSetup::UART{port->path, baud};
    return setup;
  }
  JTAGProbe probe;
  // Three sources for the probe, in this order: a separate adapter when the analyzer sits on board
  // pins, the project's board on USB with its programmer settings, and the Wi-Fi probe when no
  // board is found. Only the last leaves `setup.device` empty.
  if (isJTAGPinsLayout(*layout)) {
    const auto adapter = laJTAGAdapter();
    if (!adapter) return std::unexpected(adapter.error());
    probe = adapter->probe;
    setup.device = adapter->device;
  } else if (board) {
    const auto programmer = board_.effectiveProgrammerSettings();
    const auto found = JTAGProbe::forSettings(programmer ? &*programmer : nullptr, &board->device);
    if (!found) return analyzerUnavailable(LAReason::unsupportedProbe);
    probe = *found;
    setup.device = board->device;
  } else {
    const auto wifi = instruments_.wiFiProbe();
    if (!wifi) return analyzerUnavailable(wifi.error());
    probe = *wifi;
  }
  // Looked up after the probe, so a missing adapter is reported before a missing tool. The UART
  // paths have returned by now and never need OpenOCD.
  const auto openocd = context_.makeResolver().resolve("openocd").tool;
  if (!openocd) return analyzerUnavailable(LAReason::noOpenOCD);
  setup.readout = LACaptureSetup::JTAG{std::move(probe), openocd->path};
  // The chip answers on its own TAP; the analyzer's own TAP has no IDCODE of the chip's.
  if (!layout->jtag || layout->jtag->tap != LogicAnalyzerLayout::JTAG::TAP::soft)
    setup.expectedIDCODE = instruments_.expectedIDCODE();
  return setup;
}

// Lists connected devices that have a serial port, without the project's board. Other recognised
// boards stay in the list but are marked, because laSerialAdapter() prefers devices that aren't
// boards.
std::vector<LogicAnalyzerModel::LASerialAdapter> LogicAnalyzerModel::laSerialAdapters() const {
  std::set<std::uint32_t> boards;
  for (const auto& detected : board_.detectedBoards()) boards.insert(detected.device.locationID);
  const auto board = board_.detectProjectBoard();
  const auto ports = instruments_.serialPorts();
  std::vector<LASerialAdapter> adapters;
  const auto& services = context_.services();
  for (const auto& device : services.connectedDevices ? services.connectedDevices() : std::vector<USBDevice>{}) {
    // Matched by USB location, so a second board of the same model in another socket remains a
    // candidate.
    if (board && board->device.locationID == device.locationID) continue;
    // The port a board's UART would use on the same chip: the Serial
    // Monitor and the analyzer then open the same channel of a
    // two-channel adapter.
    if (auto port = SerialPortChoice::preferred(device, ports))
      adapters.push_back({device, std::move(*port), boards.contains(device.locationID)});
  }
  // Stable, so devices keep their order within each group: board A, adapter B, board C, adapter D
  // become B, D, A, C.
  std::ranges::stable_partition(adapters, [](const LASerialAdapter& adapter) { return !adapter.isBoard; });
  return adapters;
}

std::vector<LogicAnalyzerModel::LAJTAGAdapter> LogicAnalyzerModel::laJTAGAdapters() const {
  const auto board = board_.detectProjectBoard();
  const auto& services = context_.services();
  const auto devices = services.connectedDevices ? services.connectedDevices() : std::vector<USBDevice>{};
  std::vector<LAJTAGAdapter> adapters;
  // The project's board is passed along so that its own probe isn't offered as a separate adapter.
  // The pairs belong to a temporary list, so their contents can be moved out.
  for (auto& [device, probe] : JTAGProbe::connectedProbes(devices, board ? &board->device : nullptr))
    adapters.push_back({std::move(device), std::move(probe)});
  return adapters;
}

// Tries the user's pick, then the only device that isn't a board, then the only candidate of any
// kind. One adapter beside two boards is chosen without asking; two boards alone give
// `chooseSerialAdapter`.
std::expected<LogicAnalyzerModel::LASerialAdapter, LAUnavailable> LogicAnalyzerModel::laSerialAdapter() const {
  const auto candidates = laSerialAdapters();
  // The pick is a USB location. When nothing is connected there any more it is ignored rather than
  // reported, and the automatic choice below applies.
  if (const auto picked = logicAnalyzer->serialAdapter.get()) {
    const auto found = std::ranges::find(candidates, *picked, [](const auto& adapter) { return adapter.device.locationID; });
    if (found != candidates.end()) return *found;
  }
  const auto others = std::ranges::count(candidates, false, &LASerialAdapter::isBoard);
  if (others == 1) return *std::ranges::find(candidates, false, &LASerialAdapter::isBoard);
  if (candidates.size() == 1) return candidates.front();
  return analyzerUnavailable(candidates.empty() ? LAReason::noSerialAdapter : LAReason::chooseSerialAdapter);
}

// Like laSerialAdapter(), but without a preference for devices that aren't boards: two candidates
// and no valid pick always need a choice.
std::expected<LogicAnalyzerModel::LAJTAGAdapter, LAUnavailable> LogicAnalyzerModel::laJTAGAdapter() const {
  const auto candidates = laJTAGAdapters();
  if (const auto picked = logicAnalyzer->adapter.get()) {
    const auto found = std::ranges::find(candidates, *picked, [](const auto& adapter) { return adapter.device.locationID; });
    if (found != candidates.end()) return *found;
  }
  if (candidates.size() == 1) return candidates.front();
  return analyzerUnavailable(candidates.empty() ? LAReason::noJTAGAdapter : LAReason::chooseJTAGAdapter);
}

// Sets the phase and the serial monitor's flag together so they can't drift apart; phase changes
// in this model should go through here. The flag is raised for JTAG captures too, not just for
// those over the UART.
void LogicAnalyzerModel::setAnalyzerPhase(LogicAnalyzerActivity::Phase phase) {
  logicAnalyzer->phase.set(phase);
  instruments_.analyzerReadsUART.set(!phase.isIdle());
}

// Checks and prepares, then hands over to beginAnalyzerCapture(). A refusal calls `done` before
// this function returns, so callers must have their own state ready first. If the model is
// destroyed during the unlock, `done` isn't called.
void LogicAnalyzerModel::captureLogicAnalyzer(bool arm, std::chrono::milliseconds timeout, bool reveal,
                                              std::function<void(LACaptureOutcome)> done) {
  const auto refuse = [&](LAReason reason) { done(std::unexpected(LACaptureFailure::of({reason}))); };
  if (context_.isProgramming.get()) return refuse(LAReason::programming);
  if (isBusy() || instruments_.virtualInputsActive() || context_.isClosed()) return refuse(LAReason::busy);
  auto setup = laCaptureSetup();
  if (!setup) return done(std::unexpected(LACaptureFailure::of(setup.error())));
  const auto* jtag = std::get_if<LACaptureSetup::JTAG>(&setup->readout);
  // A UART readout has no probe to unlock and starts at once.
  if (!jtag) return beginAnalyzerCapture(std::move(*setup), arm, timeout, reveal, std::move(done));
  // Busy already while the Wi-Fi adapter unlocks: a second capture is refused.
  analyzerStarting_ = true;
  // Each JTAG probe passes through here, whether Wi-Fi or not. The answer may come later, so the
  // closure keeps copies of the setup and of `done`, and holds the model weakly.
  instruments_.unlockWiFiProbe(jtag->probe, [weak = context_.weakly(this), setup = *setup, arm, timeout, reveal,
                                             done](std::optional<std::string> problem) mutable {
    const auto self = weak.lock();
    if (!self) return;
    // Cleared first, so that every way out below leaves the model free again.
    // beginAnalyzerCapture() sets the phase in the same call, which keeps isBusy() true for a
    // capture that goes on.
    self->analyzerStarting_ = false;
    if (problem) return done(std::unexpected(LACaptureFailure{*problem, *problem}));
    // The window may have closed during the unlock, so the check made at the start is repeated.
    if (self->context_.isClosed()) return done(std::unexpected(LACaptureFailure::of({LAReason::busy})));
    self->beginAnalyzerCapture(std::move(setup), arm, timeout, reveal, std::move(done));
  });
}

// Frees what the capture needs, then starts the activity's task. By now the checks are done; from
// here each finished capture goes through finishAnalyzerCapture(), which undoes the phase and the
// serial suspension.
void LogicAnalyzerModel::beginAnalyzerCapture(LACaptureSetup setup, bool arm, std::chrono::milliseconds timeout,
                                              bool reveal, std::function<void(LACaptureOutcome)> done) {
  logicAnalyzer->failure.set(std::nullopt);
  // Must come before the pin monitor is stopped and the task runs: it keeps a second capture out
  // meanwhile, and updates posted by the task are dropped while the phase is idle.
  setAnalyzerPhase(AnalyzerPhase::connecting());
  // The serial monitor is suspended only when it has the very port this capture reads; one open on
  // another port carries on.
  if (const auto* uart = std::get_if<LACaptureSetup::UART>(&setup.readout))
    if (auto& serial = instruments_.serial; serial.state->isOpen() && serial.state->path() == uart->path)
      serial.suspend();
  // Holds copies and a weak pointer because it may run only after the pin monitor has stopped,
  // when this call has long returned.
  auto start = [weak = context_.weakly(this), setup, arm, timeout, reveal, done] {
    const auto self = weak.lock();
    if (!self) return;
    auto& main = self->context_.mainExecutor();
    // Brings updates from the capture's thread to the main executor. An update that arrives after
    // the capture has finished finds the phase idle and is dropped; otherwise it would mark the
    // analyzer busy again with nothing left to reset it.
    const auto onMain = [weak, &main](std::function<void(LogicAnalyzerModel&)> work) {
      main.post([weak, work = std::move(work)] {
        const auto self = weak.lock();
        if (self && !self->logicAnalyzer->phase->isIdle()) work(*self);
      });
    };
    // No numbers mean the analyzer still waits for its trigger; a pair means the samples are being
    // read.
    LACapturing::Progress progress = [onMain](std::optional<std::pair<std::int64_t, std::int64_t>> report) {
      onMain([report](LogicAnalyzerModel& model) {
        model.setAnalyzerPhase(report ? AnalyzerPhase::reading(report->first, report->second)
                                      : AnalyzerPhase::waitingForTrigger());
      });
    };
    auto connected = [onMain](std::optional<LASharedJTAG> jtag) {
      onMain([jtag = std::move(jtag)](LogicAnalyzerModel& model) { model.logicAnalyzer->sharedJTAG = jtag; });
    };
    // The outer function does the slow reading and returns a closure that finishes the capture.
    // Only that closure touches the model, and only if it still exists. `connect` is copied here
    // so the reading doesn't go back to the activity for it.
    self->logicAnalyzer->run(main, [weak, setup, arm, timeout, reveal, done, progress, connected,
                                    connect = self->logicAnalyzer->connect](std::stop_token stop) {
      // Held by a shared pointer because std::function copies its closure: copies then share one
      // set of samples, which is moved out once at the end.
      auto read = std::make_shared<LAReadBack>(readAnalyzer(setup, connect, arm, timeout, progress, connected, stop));
      return std::function<void()>([weak, setup, read, reveal, done] {
        const auto self = weak.lock();
        if (!self) return;
        self->finishAnalyzerCapture(setup, std::move(*read), reveal, done);
      });
    });
  };
  // The pin monitor holds the probe until it has stopped, so the capture starts from its callback;
  // with no monitor active it starts directly.
  if (instruments_.pinMonitor.isActive()) return instruments_.pinMonitor.stop(start);
  start();
}

// Ends a capture in one of three ways: the read failed, the save failed, or both worked. All of
// them leave through `end`, so the serial monitor and the phase are restored each time.
void LogicAnalyzerModel::finishAnalyzerCapture(const LACaptureSetup& setup, LAReadBack read, bool reveal,
                                               const std::function<void(LACaptureOutcome)>& done) {
  logicAnalyzer->sharedJTAG.reset();
  // `done` comes last: the serial monitor has been resumed and the phase is idle by the time the
  // caller hears of the outcome.
  const auto end = [&](LACaptureOutcome outcome) {
    instruments_.serial.resumeAfterProgramming();
    setAnalyzerPhase(AnalyzerPhase::idle());
    done(std::move(outcome));
  };
  if (!read.capture) return end(std::unexpected(read.capture.error()));
  auto& capture = *read.capture;
  const auto file = saveLACapture(context_.rootURL, context_.rootURL / "build" / ".reports" / "la", capture, setup.top,
                                  std::chrono::system_clock::now(), read.source);
  // A capture that was read but couldn't be saved counts as failed. `lastCapture` and the sample
  // count then keep the values of the capture before.
  if (!file) {
    const auto text = file.error().message();
    return end(std::unexpected(LACaptureFailure{text, "The capture couldn't be saved: " + text}));
  }
  logicAnalyzer->lastCapture.set(*file);
  // Counts whole samples: 4096 bytes at 4 bytes each are 1024. A sample size of zero gives 0
  // instead of a division by zero. This has to be read before the capture is moved into the result
  // below.
  logicAnalyzer->lastSampleCount.set(capture.bytesPerSample > 0 ? std::int64_t(capture.data.size()) / capture.bytesPerSample
                                                                : 0);
  if (reveal) {
    context_.showsLogicAnalyzer.set(false);
    // A file just written may not be in the project's index yet; its plain path is selected then.
    context_.select(context_.indexedSource(*file).value_or(*file));
  }
  end(LACaptureResult{*file, std::move(capture)});
}

void LogicAnalyzerModel::startLogicAnalyzerCapture(bool arm) {
  // The phase alone isn't enough, as it stays idle while a Wi-Fi adapter unlocks; `hasTask_`
  // covers that gap.
  if (!logicAnalyzer->phase->isIdle() || logicAnalyzer->hasTask_) return;
  // Set before the call, because a refusal runs the callback at once and clears it. Set
  // afterwards, it would stay true and block every later capture.
  logicAnalyzer->hasTask_ = true;
  captureLogicAnalyzer(arm, panelCaptureTimeout, true, [weak = std::weak_ptr(logicAnalyzer)](LACaptureOutcome outcome) {
    const auto activity = weak.lock();
    if (!activity) return;
    // Refusals arrive here as well as failed captures, so the panel shows why nothing started.
    if (!outcome) activity->failure.set(outcome.error().message);
    activity->hasTask_ = false;
  });
}

std::expected<LogicAnalyzerModel::Path, FileError> LogicAnalyzerModel::saveLACapture(const Path& projectFolder,
                                                                                     const Path& folder,
                                                                                     const LACapture& capture,
                                                                                     const std::string& top,
                                                                                     Date date,
                                                                                     const std::string& source) {
  // The same date goes into the file name and into the VCD, and the name's stem is shared with the
  // pin monitor's captures.
  return FolderBoundary(projectFolder)
      .createNumberedFile(folder, LivePinsModel::captureStem(date), ".vcd", VCDWriter::write(capture, top, date, source));
}

// Without a project `done` gets the text at once and the activity's `failure` stays as it was; a
// failed save sets both.
void LogicAnalyzerModel::saveLogicAnalyzerSettings(LogicAnalyzerSettings settings,
                                                   std::function<void(std::optional<std::string>)> done) {
  if (!context_.project.get()) return done(std::string(analyzerNoProjectText));
  // A copy, so the loaded project isn't changed by a save that fails.
  auto changed = context_.project.get()->project;
  changed.logicAnalyzer = std::move(settings);
  context_.saveProject(changed, [weak = context_.weakly(this),
                                 done = std::move(done)](std::expected<void, ProjectFile::Failure> saved) {
    if (saved) return done(std::nullopt);
    const auto text = WorkspaceContext::projectLoadMessage(saved.error());
    // Only the activity's text needs the model; `done` is called even when the model is gone.
    if (const auto self = weak.lock()) self->logicAnalyzer->failure.set(text);
    done(text);
  });
}

// Works on a copy of the settings. A path that is already captured isn't added twice, but the
// analyzer is still enabled and the settings saved.
void LogicAnalyzerModel::probeInLogicAnalyzer(const std::string& path, std::function<void()> done) {
  auto settings = logicAnalyzerSettings();
  if (!settings.captures(path)) settings.probes.push_back({path});
  settings.enabled = true;
  // Ignores whether the save worked: the panel opens either way, and saveLogicAnalyzerSettings()
  // has already put a failure's text in the activity.
  const auto show = [weak = context_.weakly(this), done = std::move(done)](std::optional<std::string>) {
    if (const auto self = weak.lock()) self->showLogicAnalyzer();
    if (done) done();
  };
  if (!context_.project.get()) return show(std::nullopt);
  saveLogicAnalyzerSettings(std::move(settings), show);
}

// Instances are looked up from the project's top module, so a module used twice gives two paths
// for one signal.
std::vector<std::string> LogicAnalyzerModel::analyzerSignalPaths(const std::string& name,
                                                                 const std::string& module) const {
  if (!context_.project.get()) return {};
  std::vector<std::string> paths;
  for (const auto& signal :
       LogicAnalyzerSettings::signalsNamed(name, module, context_.moduleIndex.get().value(),
                                           context_.project.get()->project.top))
    paths.push_back(signal.path);
  return paths;
}

// Goes from file to module to signal paths. A file that isn't in the module index, or a line
// outside every module, gives an empty list.
std::vector<std::string> LogicAnalyzerModel::analyzerProbeCandidates(const std::string& identifier,
                                                                     std::int64_t line, const Path& file) const {
  if (!context_.project.get()) return {};
  const auto& files = context_.moduleIndex.get().value().files;
  const auto wanted = comparablePath(file);
  // Both sides are resolved, so a file opened through a link still matches its entry in the index.
  const auto source = std::ranges::find_if(files, [&](const auto& entry) { return comparablePath(entry.first) == wanted; });
  if (source == files.end()) return {};
  const auto module = LogicAnalyzerSettings::enclosingModule(line + 1, source->second.modules);
  return module ? analyzerSignalPaths(identifier, *module) : std::vector<std::string>{};
}

// Gives a figure only when every part of it is known; an unknown width, no probed bits, an unknown
// device or no memory figure gives none rather than a zero cost.
std::optional<LogicAnalyzerModel::LACost> LogicAnalyzerModel::laCost() const {
  if (!context_.project.get()) return std::nullopt;
  const auto& loaded = context_.project.get()->project;
  const auto settings = logicAnalyzerSettings();
  const auto bits = settings.probedBits(context_.moduleIndex.get().value(), loaded.top);
  if (!bits || *bits < 1) return std::nullopt;
  const auto& database = DeviceDatabase::shared();
  const auto* device = database ? database->deviceWithID(loaded.target.family, loaded.target.device) : nullptr;
  if (!device) return std::nullopt;
  const auto memory = settings.memoryFigure(*bits, *device);
  if (!memory) return std::nullopt;
  return LACost{*bits, settings.depth, *memory};
}

// An empty list can also mean that nothing was checked, since it is returned without a project or
// a device database too.
std::vector<LogicAnalyzerSettings::Issue> LogicAnalyzerModel::laSettingsIssues() const {
  const auto& database = DeviceDatabase::shared();
  if (!context_.project.get() || !database) return {};
  const auto& loaded = context_.project.get()->project;
  const auto board = board_.designBoard();
  return LogicAnalyzerChecks::projectIssues(logicAnalyzerSettings(), loaded, context_.moduleIndex.get().value(),
                                            board ? &*board : nullptr, &*database, board_.constrainedPins());
}

// Builds on laSettingsIssues(), so the same problems the panel lists decide whether other pins are
// proposed.
std::optional<LogicAnalyzerSettings> LogicAnalyzerModel::laFreePinsSettings() const {
  if (!context_.project.get()) return std::nullopt;
  const auto board = board_.designBoard();
  const auto declarations = context_.moduleIndex.get().value().declarationsByModule();
  const auto found = declarations.find(context_.project.get()->project.top);
  // Points into the local `declarations`, which must live until the call below returns. When a
  // name is declared more than once the first one is used; a top that isn't found is passed as
  // null.
  const auto* top = found != declarations.end() && !found->second.empty() ? &found->second.front().module : nullptr;
  return LogicAnalyzerChecks::freePinsSettings(logicAnalyzerSettings(), laSettingsIssues(), board ? &*board : nullptr,
                                               top, board_.constrainedPins());
}

std::optional<ProblemFix> LogicAnalyzerModel::laFreePinsFix() const {
  const auto moved = laFreePinsSettings();
  return moved ? std::optional(laFreePinsFix(*moved)) : std::nullopt;
}

// The second value is true only when the fix changes the transport to UART pins: from another
// transport it is true, from UART pins to other UART pins false, and for JTAG pins false. It is
// compared with the current settings, so it must be built before the moved ones are saved.
ProblemFix LogicAnalyzerModel::laFreePinsFix(const LogicAnalyzerSettings& moved) const {
  using Transport = LogicAnalyzerSettings::Transport;
  const bool jtag = moved.transport == Transport::jtagPins;
  return ProblemFix{ProblemFix::FreePins{(jtag ? moved.jtagPins : moved.uartPins).value_or(std::vector<std::string>{}),
                                         !jtag && logicAnalyzerSettings().transport != Transport::uartPins}};
}

std::optional<std::vector<LogicAnalyzerOverhead::Difference>> LogicAnalyzerModel::laOverhead() const {
  return LogicAnalyzerOverhead::compare(RunHistory::forProject(context_.rootURL).loadRuns());
}

void LogicAnalyzerModel::showLogicAnalyzer() { context_.showPanel(WorkspaceContext::Panel::logicAnalyzer); }

// The second part covers the time a Wi-Fi adapter unlocks, when the phase is still idle.
bool LogicAnalyzerModel::isBusy() const { return !logicAnalyzer->phase->isIdle() || analyzerStarting_; }

// Cancels the activity's task. A capture still waiting for its unlock has no task yet; the
// callback in captureLogicAnalyzer() turns it away once the context is closed.
void LogicAnalyzerModel::close() { logicAnalyzer->cancel(); }

}  // namespace quarnel
