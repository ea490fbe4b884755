// The virtual inputs: how the board's inputs are
// reached, one access (checks, route, probe of the core, write or read,
// read-back), the settings in the project file, and which design signals
// can be driven.

#include "workspace/VirtualInputsModel.hpp"

#include "devices/DeviceDatabase.hpp"
#include "flow/AgentSummary.hpp"
#include "flow/RunHistory.hpp"
#include "flow/instrumented/VirtualInputChecks.hpp"
#include "jtag/VXJTAGUSBLink.hpp"
#include "readout/VirtualInputNativeScanner.hpp"
#include "readout/VirtualInputOpenOCDScanner.hpp"
#include "workspace/LivePinsModel.hpp"
#include "workspace/LogicAnalyzerActivity.hpp"
#include "workspace/LogicAnalyzerModel.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <unordered_set>

namespace quarnel {

namespace {

using InputReason = VirtualInputUnavailable::Reason;

// Converts to an `expected` with whatever value type the caller returns, so a check can end in one
// line.
std::unexpected<VirtualInputUnavailable> unavailable(InputReason reason) {
  return std::unexpected(VirtualInputUnavailable{reason});
}

// Shifting a 64-bit value by 64 is undefined in C++, so the full width gets its own case. A width
// below zero counts as 0 and gives an empty mask; width 4 gives 0xF, width 0 gives 0.
std::uint64_t widthMask(std::int64_t width) {
  return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << std::max<std::int64_t>(width, 0)) - 1;
}

/// Not a port of the top, no memory, not inside a generate block, 1 to 64 bits.
bool isDrivable(const ModuleIndex::DesignSignal& signal) {
  // A path without a dot lies directly in the top. A port of an instance below it, such as
  // "u1.en", isn't a pin and stays drivable.
  const bool topPort = signal.isPort && signal.path.find('.') == std::string::npos;
  // An unknown width rules the signal out, and it is tested before the width is read.
  return !topPort && !signal.isMemory && !signal.block && signal.width && *signal.width >= 1 &&
         *signal.width <= VirtualInputSettings::maxInputBits;
}

}  // namespace

// The activity is made first, because the set-up in the body hands out weak pointers to it. The
// context and the other models are kept by reference and must outlive this object.
VirtualInputsModel::VirtualInputsModel(WorkspaceContext& context, ProjectBoardModel& board, LivePinsModel& livePins,
                                       LogicAnalyzerActivity& analyzer, WindowParts window)
    : virtualInputs(std::make_shared<VirtualInputActivity>()),
      context_(context),
      board_(board),
      livePins_(livePins),
      analyzer_(analyzer),
      window_(std::move(window)) {
  setUpVirtualInputs();
}

// Nothing waits for the access to end here, so the callback is empty.
void VirtualInputsModel::close() { virtualInputs->stop(context_.mainExecutor(), [] {}); }

void VirtualInputsModel::showVirtualInputsPanel() { context_.showPanel(WorkspaceContext::Panel::virtualInputs); }

void VirtualInputsModel::setUpVirtualInputs() {
  // The openers are copied into the function. An access on its own thread can then open a route
  // without touching the context or this model.
  virtualInputs->connect = [openers = *context_.services().pinSources](const VirtualInputSetup& setup,
                                                                      std::stop_token stop) {
    return VirtualInputActivity::openRoute(setup, stop, openers);
  };
  // Two functions are registered: whether the inputs hold the probe now, and how to make them let
  // go of it. Both hold the activity weakly, so the registration doesn't keep it alive.
  context_.registerProbeHolder(WorkspaceContext::ProbeInstrument::virtualInputs,
                               {[weak = std::weak_ptr(virtualInputs)] {
                                  const auto activity = weak.lock();
                                  // An activity that is gone counts as holding nothing.
                                  return activity && activity->isActive.get();
                                },
                                // Registered while the window is made, when it has no weak self yet.
                                [weak = std::weak_ptr(virtualInputs),
                                 &main = context_.mainExecutor()](std::function<void()> stopped) {
                                  const auto activity = weak.lock();
                                  // Whoever asked for the probe waits for `stopped`, so it is
                                  // called even when there is nothing left to stop.
                                  if (!activity) return stopped();
                                  activity->stop(main, std::move(stopped));
                                }});
}

// Looks the layout up in the run history at each call; nothing is cached, so a build that ended a
// moment ago counts at once. A stored layout that can't be decoded is treated like none:
// virtualInputSetup then answers notBuilt, and virtualInputsNeedBuild answers true.
std::optional<VirtualInputLayout> VirtualInputsModel::lastVirtualInputLayout() const {
  const auto json = AgentSummary::latestVirtualInputLayout(RunHistory::forProject(context_.rootURL));
  if (!json) return std::nullopt;
  auto layout = decodeJson<VirtualInputLayout>(*json);
  return layout ? std::optional(std::move(*layout)) : std::nullopt;
}

// The order of the checks decides which reason is told: project, settings, build, then the board.
// With the inputs turned off the answer is notEnabled, even when no board is connected either.
std::expected<VirtualInputSetup, VirtualInputUnavailable> VirtualInputsModel::virtualInputSetup() const {
  if (!context_.project.get()) return unavailable(InputReason::noProject);
  const auto& settings = context_.project.get()->project.virtualInputs;
  if (!settings || !settings->enabled) return unavailable(InputReason::notEnabled);
  auto layout = lastVirtualInputLayout();
  if (!layout) return unavailable(InputReason::notBuilt);
  // The native route is a placeholder here; both branches that return a setup put the real route
  // in its place.
  VirtualInputSetup setup{std::move(*layout), VirtualInputSetup::Native{}, window_.expectedIDCODE()};
  JTAGProbe probe;
  std::optional<USBDevice> device;
  // A board found by detection goes first. The Wi-Fi probe is asked for when there is none.
  if (const auto detected = board_.detectProjectBoard()) {
    // A native adapter is driven without openocd, so this returns before the tool is looked up and
    // works where openocd isn't installed.
    if (VXJTAGUSBLink::isNativeAdapter(detected->device)) {
      setup.route = VirtualInputSetup::Native{detected->device};
      return setup;
    }
    const auto programmer = board_.effectiveProgrammerSettings();
    // Null stands for a project without programmer settings. The settings stay in a local variable
    // because a pointer into them is passed.
    const auto found = JTAGProbe::forSettings(programmer ? &*programmer : nullptr, &detected->device);
    if (!found) return unavailable(InputReason::unsupportedProbe);
    probe = *found;
    device = detected->device;
  } else {
    // Two of the kinds carry no probe and have a reason of their own; after them the probe is
    // taken as set. `device` stays empty on this route, as no attached device belongs to it.
    const auto wifi = livePins_.wiFiProbe();
    if (wifi.kind == LivePinsModel::WiFiProbe::Kind::choose) return unavailable(InputReason::chooseNetworkRoute);
    if (wifi.kind == LivePinsModel::WiFiProbe::Kind::none) return unavailable(InputReason::noBoardConnected);
    probe = *wifi.probe;
  }
  // Both the attached probe and the Wi-Fi probe arrive here, and both need the tool.
  const auto openocd = context_.makeResolver().resolve("openocd").tool;
  if (!openocd) return unavailable(InputReason::noOpenOCD);
  setup.route = VirtualInputSetup::OpenOCD{std::move(probe), openocd->path, std::move(device)};
  return setup;
}

// A refusal calls `done` before this returns; otherwise `done` gets the result later, through
// finishVirtualInputAccess. If the window goes away in between, `done` isn't called. There are
// three ways to the board: the analyzer's openocd session, the pin monitor's client, or a
// connection of the access's own.
void VirtualInputsModel::accessVirtualInputs(std::optional<VirtualInputValues> values,
                                             std::optional<std::set<std::string>> pulses,
                                             std::function<void(VirtualInputResult)> done) {
  const auto refuse = [&](InputReason reason) { done(std::unexpected(VirtualInputFailure::of({reason}))); };
  if (context_.isProgramming.get()) return refuse(InputReason::programming);
  if (virtualInputs->isActive.get() || context_.isClosed()) return refuse(InputReason::busy);
  // A JTAG capture that waits for its trigger lends its openocd session; in
  // any other phase the analyzer holds the board.
  const auto& analyzer = analyzer_.phase.get();
  // Waiting for the trigger isn't enough: the capture must also have a session to lend. Without
  // one the analyzer counts as busy below.
  const bool borrowsAnalyzer = analyzer.kind == LogicAnalyzerActivity::Phase::Kind::waitingForTrigger &&
                               analyzer_.sharedJTAG.has_value();
  // A capture that is still starting is asked about separately, since the phase may be idle while
  // the capture already lays claim to the board.
  if ((!analyzer.isIdle() || window_.analyzerStarting()) && !borrowsAnalyzer) return refuse(InputReason::busy);
  // Worked out before anything is marked active, so a failure here leaves the activity as it was.
  auto setup = virtualInputSetup();
  if (!setup) return done(std::unexpected(VirtualInputFailure::of(setup.error())));
  // Set before any work is started, so a second access is refused from here on, also while a Wi-Fi
  // probe is being unlocked or the pin monitor is stopping. finishVirtualInputAccess takes it
  // back.
  virtualInputs->isActive.set(true);
  virtualInputs->failure.set(std::nullopt);
  // This way skips the unlocking and the stopping of the pin monitor below, because the session is
  // already open. The setup and the shared session are copied in, so the work doesn't read
  // `analyzer_` from its thread.
  if (borrowsAnalyzer) {
    return virtualInputs->run(context_.mainExecutor(), [weak = context_.weakly(this), setup = *setup,
                                                        shared = *analyzer_.sharedJTAG, values = std::move(values),
                                                        pulses = std::move(pulses), done](std::stop_token stop) {
      // The analyzer's polls wait while the scans and its instruction go in.
      const std::scoped_lock hold(*shared.lock);
      // Stands in for opening a route: it wraps the analyzer's session in a scanner. The close
      // function is empty because the session belongs to the capture, which goes on with it. The
      // reference to `shared` holds because `lent` is used only inside this work.
      const VirtualInputActivity::Connect lent = [&shared](const VirtualInputSetup& setup, std::stop_token) {
        return std::expected<VirtualInputConnection, VirtualInputConnectFailure>(VirtualInputConnection{
            std::make_shared<VirtualInputOpenOCDScanner>(setup.layout.instruction, shared.instruction, shared.run),
            [] {}});
      };
      // The null client makes runVirtualInputAccess connect through `lent`.
      auto result = runVirtualInputAccess(setup, lent, nullptr, values, pulses, stop);
      // The access doesn't touch the model itself. It hands back a function that does, and that
      // function finds out first whether the model is still there.
      return std::function<void()>([weak, result = std::move(result), done] {
        if (const auto self = weak.lock()) self->finishVirtualInputAccess(result, done);
      });
    });
  }

  // The pin monitor's vxJTAG client serves a native access while it samples.
  const auto& monitor = *livePins_.pinMonitor;
  // The client can be null although the monitor samples on a native route. The access then opens
  // its own connection, and the monitor is stopped for it below.
  const auto borrowed = std::holds_alternative<VirtualInputSetup::Native>(setup->route) && monitor.isActive()
                            ? monitor.nativeClient()
                            : nullptr;
  // Takes the text of a failed unlock, or nothing when the probe was unlocked or needed no
  // unlocking. It may run after the window has closed, so it begins by asking for the model.
  auto access = [weak = context_.weakly(this), setup = *setup, borrowed, values = std::move(values),
                 pulses = std::move(pulses), done](std::optional<std::string> unlockProblem) mutable {
    const auto self = weak.lock();
    if (!self) return;
    // A failed unlock also ends through finishVirtualInputAccess; otherwise the activity would
    // stay active and refuse all later accesses.
    if (unlockProblem)
      return self->finishVirtualInputAccess(std::unexpected(VirtualInputFailure{*unlockProblem, *unlockProblem}), done);
    // Kept as a function because the pin monitor may call it later, once it has stopped. It
    // therefore holds copies of what it needs and looks for the model again.
    const auto start = [weak, setup, borrowed, values, pulses, done] {
      const auto self = weak.lock();
      if (!self) return;
      // `connect` is copied here, so the thread uses its own copy and doesn't reach into the
      // activity.
      self->virtualInputs->run(self->context_.mainExecutor(), [weak, setup, borrowed, values, pulses, done,
                                                               connect = self->virtualInputs->connect](std::stop_token stop) {
        auto result = runVirtualInputAccess(setup, connect, borrowed, values, pulses, stop);
        return std::function<void()>([weak, result = std::move(result), done] {
          if (const auto self = weak.lock()) self->finishVirtualInputAccess(result, done);
        });
      });
    };
    // An access that opens its own path first takes the probe from the pin monitor.
    if (!borrowed && self->livePins_.pinMonitor->isActive()) return self->livePins_.pinMonitor->stop(start);
    // Reached with a borrowed client, which the monitor keeps, or when no monitor is running.
    start();
  };
  // `access` took a copy of the setup, not the setup itself, because the route is still read here.
  // Only a probe driven over JTAG VPI goes through the unlocking; the others start at once.
  const auto* openocd = std::get_if<VirtualInputSetup::OpenOCD>(&setup->route);
  if (openocd && std::holds_alternative<JTAGProbe::Driver::JTAGVPI>(openocd->probe.driver.kind))
    return livePins_.unlockWiFiProbe(openocd->probe, std::move(access));
  access(std::nullopt);
}

// Static, with all it needs passed in, so the thread can't reach the model's state. Once a
// connection is made, each way out goes through `ended`, which closes it.
VirtualInputsModel::VirtualInputResult VirtualInputsModel::runVirtualInputAccess(
    const VirtualInputSetup& setup, const VirtualInputActivity::Connect& connect,
    std::shared_ptr<VXJTAGClient> borrowed, std::optional<VirtualInputValues> values,
    std::optional<std::set<std::string>> pulses, std::stop_token stop) {
  std::optional<VirtualInputConnection> connection;
  if (borrowed) {
    // Nothing to close: the client belongs to the pin monitor.
    connection = VirtualInputConnection{
        std::make_shared<VirtualInputNativeScanner>(borrowed, setup.layout.irLength, setup.layout.instruction), [] {}};
  } else {
    // Calling an empty function would throw, so a missing `connect` becomes an ordinary connection
    // failure.
    auto opened = connect ? connect(setup, stop)
                          : std::unexpected(VirtualInputConnectFailure{PinSourceFailure{JTAGSession::Failure{
                                JTAGSession::Failure::Launch{"no JTAG route"}}}});
    // Nothing is open yet, so this returns without `ended`.
    if (!opened) return std::unexpected(VirtualInputFailure{opened.error().message(), opened.error().agentMessage()});
    connection = std::move(*opened);
  }
  auto& scanner = *connection->scanner;
  // Closes after the result has been made, while the scanner is still alive. The function may be
  // empty, so it is tested before the call.
  const auto ended = [&](VirtualInputResult result) {
    if (connection->close) connection->close();
    return result;
  };
  // A core that fails the check ends the access before a value is read or written.
  if (auto probed = VirtualInputAccess::check(scanner, setup.layout); !probed)
    return ended(std::unexpected(VirtualInputFailure::accessText(probed.error())));
  // Without values the access only reads, and `pulses` is ignored.
  if (!values) {
    auto read = VirtualInputAccess::read(scanner, setup.layout);
    if (!read) return ended(std::unexpected(VirtualInputFailure::accessText(read.error())));
    return ended(*read);
  }
  // Missing pulses count as an empty set: the values are written and nothing is pulsed.
  auto written = VirtualInputAccess::write(scanner, setup.layout, *values, pulses.value_or(std::set<std::string>{}), 10,
                                           VirtualInputAccess::pause);
  if (!written) return ended(std::unexpected(VirtualInputFailure::accessText(written.error().failure)));
  return ended(*written);
}

// The one place where an access that was started ends, with a result or a failure. A failure
// leaves the last values and writes as they were.
void VirtualInputsModel::finishVirtualInputAccess(VirtualInputResult result,
                                                  std::function<void(VirtualInputResult)> done) {
  if (result) {
    virtualInputs->values.set(result->values);
    virtualInputs->writes.set(result->writes);
  }
  // Cleared after the values are set, so a view that sees the access end finds the new values.
  // Cleared before `done`, so that `done` can start the next access.
  virtualInputs->isActive.set(false);
  done(std::move(result));
}

void VirtualInputsModel::writeVirtualInputs(std::optional<VirtualInputValues> values,
                                            std::optional<std::set<std::string>> pulses) {
  // Returns without a word. accessVirtualInputs would refuse with a busy failure, which would then
  // be shown as the activity's failure.
  if (virtualInputs->isActive.get()) return;
  // A refusal arrives here as well, so the panel also shows why an access didn't start.
  accessVirtualInputs(std::move(values), std::move(pulses),
                      [weak = std::weak_ptr(virtualInputs)](VirtualInputResult result) {
                        const auto activity = weak.lock();
                        if (activity && !result) activity->failure.set(result.error().message);
                      });
}

// Replaces the settings as a whole: an input or clock that isn't passed is gone. The change is
// made on a copy of the project, so a failed save leaves the open one unchanged here.
void VirtualInputsModel::setVirtualInputSettings(bool enabled, std::vector<VirtualInputSettings::Input> inputs,
                                                 std::optional<std::string> clock,
                                                 std::function<void(std::optional<std::string>)> done) {
  if (!context_.project.get()) return done(std::string(virtualInputsNoProjectText));
  auto changed = context_.project.get()->project;
  changed.virtualInputs = VirtualInputSettings{enabled, std::move(inputs), std::move(clock)};
  // `done` is called even if the window has closed meanwhile; the activity's failure is set only
  // while the model still exists.
  context_.saveProject(changed, [weak = context_.weakly(this),
                                 done = std::move(done)](std::expected<void, ProjectFile::Failure> saved) {
    if (saved) return done(std::nullopt);
    const auto text = saved.error().message();
    if (const auto self = weak.lock()) self->virtualInputs->failure.set(text);
    done(text);
  });
}

std::optional<std::string> VirtualInputsModel::unavailableReason() const {
  if (!context_.project.get()) return std::nullopt;
  const auto& database = DeviceDatabase::shared();
  // A missing device database is passed as null; the check still runs.
  const auto issue = VirtualInputChecks::partIssue(context_.project.get()->project, database ? &*database : nullptr);
  return issue ? std::optional(issue->message()) : std::nullopt;
}

void VirtualInputsModel::addVirtualInput(const std::string& path, std::function<void()> done) {
  // A part that can't have them gets none: the panel says why.
  if (unavailableReason()) {
    // The settings stay untouched here, and `done` is called as on the other way out.
    showVirtualInputsPanel();
    if (done) done();
    return;
  }
  const auto* loaded = context_.project.get() ? &context_.project.get()->project : nullptr;
  // The conditional makes a copy of the settings, or an empty optional without a project; the
  // reference keeps that temporary alive to the end of the function.
  const auto& settings = loaded ? loaded->virtualInputs : std::nullopt;
  auto inputs = settings ? settings->inputs : std::vector<VirtualInputSettings::Input>{};
  // A new input starts without a default value. The inputs already there keep theirs, and the
  // clock is passed on unchanged.
  if (!containsVirtualInput(inputs, path)) inputs.push_back({path, std::nullopt});
  // The settings are saved with the inputs enabled even when the path was in the list already. The
  // panel opens and `done` runs whether or not the save worked.
  setVirtualInputSettings(true, std::move(inputs), settings ? settings->clock : std::nullopt,
                          [weak = context_.weakly(this), done = std::move(done)](std::optional<std::string>) {
                            if (const auto self = weak.lock()) self->showVirtualInputsPanel();
                            if (done) done();
                          });
}

bool VirtualInputsModel::virtualInputsNeedBuild() const {
  if (!context_.project.get()) return false;
  const auto& settings = context_.project.get()->project.virtualInputs;
  // Settings without inputs ask for no build, even when the newest build has some.
  if (!settings || !settings->enabled || settings->inputs.empty()) return false;
  const auto layout = lastVirtualInputLayout();
  if (!layout) return true;
  // Compares the paths in order: a build with inputs a, b needs a new one when the settings list
  // b, a.
  if (!std::ranges::equal(layout->inputs, settings->inputs, {}, &VirtualInputLayout::Input::path,
                          &VirtualInputSettings::Input::path))
    return true;
  // Without a clock in the settings, whichever clock the build used is accepted.
  if (settings->clock && *settings->clock != layout->clock) return true;
  for (const auto& input : settings->inputs) {
    // An input without a default can't differ from the built one.
    if (!input.defaultValue) continue;
    const auto built = VirtualInputLayout::input(layout->inputs, input.path);
    // The default is cut to the built width before it is compared. For a 4-bit input, 0x1F becomes
    // 0xF, so a build with default 0xF still fits. Uncut, it would ask for a build each time.
    if (built && built->defaultValue != (*input.defaultValue & widthMask(built->width))) return true;
  }
  return false;
}

std::vector<VirtualInputSettings::Issue> VirtualInputsModel::virtualInputIssues() const {
  const auto& database = DeviceDatabase::shared();
  // An empty list can therefore also mean that nothing was checked.
  if (!context_.project.get() || !database) return {};
  const auto& loaded = context_.project.get()->project;
  const auto board = board_.designBoard();
  // A project without virtual input settings is checked with default ones.
  return VirtualInputChecks::projectIssues(loaded.virtualInputs.value_or(VirtualInputSettings{}), loaded,
                                           context_.moduleIndex.get().value(), board ? &*board : nullptr, &*database);
}

// Walks the design from its top at each call, down to the depth limit, and then drops what
// isDrivable rejects.
std::vector<ModuleIndex::DesignSignal> VirtualInputsModel::drivableSignals() const {
  if (!context_.project.get()) return {};
  const auto declarations = context_.moduleIndex.get().value().declarationsByModule();
  auto signals = ModuleIndex::collectSignals(context_.project.get()->project.top, "", 0, {}, ModuleIndex::signalDepthLimit,
                                             declarations);
  std::erase_if(signals, [](const auto& signal) { return !isDrivable(signal); });
  return signals;
}

std::vector<std::string> VirtualInputsModel::driveCandidates(const std::vector<std::string>& paths) const {
  if (unavailableReason()) return {};
  // Collected into a set once, so the design isn't walked again for each path.
  std::unordered_set<std::string> drivable;
  for (const auto& signal : drivableSignals()) drivable.insert(signal.path);
  const auto& settings = context_.project.get() ? context_.project.get()->project.virtualInputs : std::nullopt;
  std::vector<std::string> candidates;
  // A path given twice comes out twice; repeats aren't removed here.
  for (const auto& path : paths)
    if (drivable.contains(path) && !(settings && containsVirtualInput(settings->inputs, path)))
      candidates.push_back(path);
  return candidates;
}

// Tells the first reason that applies, in the order of the tests below. What isDrivable accepts
// never gets a text.
std::optional<std::string> VirtualInputsModel::virtualInputSignalProblem(const std::string& path) const {
  if (!context_.project.get()) return std::nullopt;
  const auto signal = context_.moduleIndex.get().value().findSignals(path, context_.project.get()->project.top);
  if (!signal || isDrivable(*signal)) return std::nullopt;
  // Holds only the opening quotation mark; each text below adds the closing one.
  const auto quoted = "\u201C" + path;
  if (signal->isPort && path.find('.') == std::string::npos)
    return quoted + "\u201D is a pin of the top module: Virtual Inputs drive signals inside the design";
  if (signal->isMemory) return quoted + "\u201D is a memory: Virtual Inputs drive single signals";
  if (signal->block) return quoted + "\u201D is declared in a generate block: Virtual Inputs can't drive it yet";
  if (signal->width && *signal->width > VirtualInputSettings::maxInputBits)
    return quoted + "\u201D has " + std::to_string(*signal->width) + " bits: Virtual Inputs drive at most 64";
  // Left for a width that is unknown or below 1.
  return "Quarnel can't work out the width of \u201C" + path + "\u201D, so Virtual Inputs can't drive it";
}

}  // namespace quarnel
