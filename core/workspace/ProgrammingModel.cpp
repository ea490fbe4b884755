// The Program command and the agent's programming: one programming run at a
// time, the programmer's output and quiet-load progress in the console, and
// a run started for the agent only as the user confirmed it.

#include "workspace/ProgrammingModel.hpp"

#include "project/VendorFlow.hpp"

#include "devices/DeviceDatabase.hpp"
#include "programmers/MachXO2Bitstream.hpp"
#include "programmers/NativeRun.hpp"
#include "support/Files.hpp"
#include "support/Sha256.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/ChainCheck.hpp"
#include "workspace/ConsoleLine.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/QuietLoadTimer.hpp"
#include "workspace/RunFeed.hpp"
#include "workspace/SerialSession.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <fmt/format.h>
#include <strings.h>

#include <condition_variable>
#include <mutex>

namespace quarnel {

using Style = ConsoleLine::Style;

namespace {

// The bitstream's path comes from a run record on disk: only a plain file
// inside the project is read.
std::optional<std::string> bitstreamSHA256(const std::filesystem::path& folder, const std::string& path) {
  const auto bytes = NativeRun::readBitstream(folder, path, NetworkProgrammer::readLimit);
  return bytes ? std::optional(Sha256::of(*bytes)) : std::nullopt;
}

// A device is the same one when its identity and its place on the bus are.
bool sameDevice(const std::optional<USBDevice>& a, const std::optional<USBDevice>& b) {
  // Two absent devices match, and an absent one never matches a present one. A run confirmed
  // through an adapter, with no USB device, is thus not the same once a USB board is used.
  if (!a || !b) return a.has_value() == b.has_value();
  return a->vendorID == b->vendorID && a->productID == b->productID && a->serial == b->serial &&
         a->locationID == b->locationID;
}

// This text and the next start with a space because the board's name is put in front of them.
constexpr std::string_view uploadTakesOnlyTheBitstreamText =
    " takes only the bitstream over Wi-Fi: connect it over USB to write its flash data.";
constexpr std::string_view uploadFlashDataForAgentText =
    " takes only the bitstream over Wi-Fi: its flash data needs the board on USB.";

// What the programmer runs: the target as the caller asked (data only:
// the flash), through the detected device or the adapter.
ProgrammerController::Request controllerRequest(const ProjectFile* file, const std::string& bitstream,
                                                std::optional<ProgrammingTarget> requested, bool dataOnly,
                                                const std::optional<DetectedBoard>& detected,
                                                const std::optional<NetworkJTAGAdapter>& adapter,
                                                const std::vector<FlashDataImage>& images) {
  ProgrammerController::Request request;
  // A plain pointer: the caller keeps the project file alive for as long as the request is used.
  request.project = file;
  request.bitstream = bitstream;
  // Outside a data-only run an unset target is passed on unset, leaving the default to the
  // settings in the project file.
  request.target = dataOnly ? std::optional(ProgrammingTarget::flash) : requested;
  if (detected) request.device = detected->device;
  request.adapter = adapter;
  request.flashData = images;
  request.dataOnly = dataOnly;
  return request;
}

// Pushes a check into the run's feed once a second until stopped, so the
// quiet-load progress is decided on the main executor beside the output.
class QuietLoadWatch {
 public:
  QuietLoadWatch(std::shared_ptr<RunFeed> feed, std::function<void()> check)
      : thread_([this, feed = std::move(feed), check = std::move(check)](std::stop_token stop) {
          // The mutex guards no data; the condition variable needs a lock to wait on.
          std::mutex mutex;
          std::unique_lock lock(mutex);
          std::condition_variable_any wake;
          // The predicate is always false, so the wait returns false both after a full second and
          // when a stop wakes it early. The second test tells the two apart, and without it a stop
          // would push one more check.
          while (!wake.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; }) &&
                 !stop.stop_requested())
            feed->push(check);
        }) {}

 private:
  // The thread's destructor requests a stop and joins, so no check is pushed once the watch goes
  // out of scope.
  std::jthread thread_;
};

}  // namespace

ProgrammingModel::ProgrammingModel(WorkspaceContext& context, ProjectBoardModel& projectBoard, SerialSession& serial,
                                   Build build)
    : context_(context), projectBoard_(projectBoard), serial_(serial), build_(std::move(build)) {}

// Wakes whoever still waits for a run to end, so that an agent's call gets its answer when the
// window closes. The list is emptied before the calls, so each waiter runs once even if one of
// them reaches this list again.
void ProgrammingModel::close() {
  for (auto& waiter : std::exchange(programWaiters_, {})) waiter();
}

void ProgrammingModel::showProgrammerPanel() { context_.showPanel(WorkspaceContext::Panel::programmer); }

std::string ProgrammingModel::quietLoadLine(std::int64_t seconds) {
  // Leads with a carriage return, which by terminal convention goes back to the start of the line,
  // so that one count can take the place of the one before.
  return "\r" + ConsoleLine::text(Style::command, "Loading the bitstream into the FPGA\u2026 " + std::to_string(seconds) + " s");
}

ProgrammingTarget ProgrammingModel::defaultProgrammingTarget() const {
  const auto settings = projectBoard_.effectiveProgrammerSettings();
  return settings && settings->target ? *settings->target : ProgrammingTarget::sram;
}

// Applies to the flash of one family only. A file that can't be read answers false, so this check
// alone doesn't refuse it.
bool ProgrammingModel::isUncompressedMachXO2Bitstream(ProgrammingTarget target, const std::string& path) const {
  if (target != ProgrammingTarget::flash || !context_.project.get() || context_.project.get()->project.target.family != "machxo2")
    return false;
  const auto bytes = readFile(context_.rootURL / path);
  return bytes && MachXO2Bitstream::isCompressed(*bytes) == false;
}

bool ProgrammingModel::canProgram() const {
  const auto& file = context_.project.get();
  if (!file || !file->project.programmer || context_.isBuilding.get() || context_.isProgramming.get() ||
      context_.refusalAsJudged(ProjectTrust::Action::programming))
    return false;
  // The run record can outlive its output, for example after the build folder was removed, so the
  // file has to exist now as well. The plain bitstream is looked for here; a flash run picks its
  // preferred image later.
  const auto path = builtBitstream(false);
  return path && std::filesystem::is_regular_file(context_.rootURL / *path);
}

std::optional<std::string> ProgrammingModel::builtBitstream(bool preferFlashImage) const {
  const auto& built = context_.lastSucceededRun.get();
  return built ? built->bitstreamPath(preferFlashImage) : std::nullopt;
}

// The order matters: the project is dereferenced only after canBuild has answered true, and relies
// on that answer meaning a project is open.
bool ProgrammingModel::canBuildAndProgram() const {
  return build_.canBuild() && context_.project.get()->project.programmer && !context_.isProgramming.get();
}

// Offers a fix only where one window leads to the cause: the programmer settings for a plan that
// can't be made, the toolchains for a missing tool. Other failures carry just their message.
std::optional<ProblemFix> ProgrammingModel::programmerFailureFix(const ProgrammerController::Failure& failure) {
  using F = ProgrammerController::Failure;
  if (std::holds_alternative<F::Plan>(failure.value)) return ProblemFix{ProblemFix::Settings{ProjectSettingsTab::programmer}};
  if (std::holds_alternative<F::ToolNotFound>(failure.value)) return ProblemFix{ProblemFix::Toolchains{}};
  return std::nullopt;
}

// Not a plain question: a refusal is also recorded as the programming outcome and shown to the
// user. Callers return at once when it answers true.
bool ProgrammingModel::refusedWhileRestricted(bool byAgent) {
  const auto refusal = context_.restriction(ProjectTrust::Action::programming, byAgent);
  if (!refusal) return false;
  context_.setProgrammingOutcome(std::nullopt, *refusal, std::nullopt);
  context_.showRefusal(*refusal);
  return true;
}

// Starts a run from the state as it is now. An empty result means nothing was started, and where
// the user can act on the reason it was printed to the console. The checks come first, then the
// route, then the switch to the programming state; from there finishProgramming has to be reached,
// or the window would stay busy.
std::optional<TaskHandle> ProgrammingModel::program(std::optional<ProgrammingTarget> requested, bool dataOnly) {
  if (refusedWhileRestricted()) return std::nullopt;
  const auto settings = projectBoard_.effectiveProgrammerSettings();
  const ProgrammingTarget target =
      dataOnly ? ProgrammingTarget::flash
               : requested.value_or(settings && settings->target ? *settings->target : ProgrammingTarget::sram);
  if (!canProgram() || !settings) return std::nullopt;
  // The flash may have an image of its own, so the path is picked again here after canProgram
  // looked for the plain bitstream.
  const auto bitstream = builtBitstream(target == ProgrammingTarget::flash);
  if (!bitstream) return std::nullopt;
  // Prints the reason and hands back an empty result, so a check can refuse and return in one
  // statement. It runs before the programming state is set, so there is nothing to undo.
  const auto warn = [this](std::string_view text) -> std::optional<TaskHandle> {
    context_.isConsoleVisible.set(true);
    context_.console.append(ConsoleLine::text(Style::note, text));
    context_.console.flush();
    return std::nullopt;
  };
  if (!dataOnly && isUncompressedMachXO2Bitstream(target, *bitstream)) return warn(uncompressedMachXO2Text);
  const auto images = flashDataLayout(target, dataOnly);
  // A data-only run is checked even with an empty list, since it would otherwise have nothing to
  // write. A normal run without images skips the check.
  if (dataOnly || !images.empty())
    if (const auto issues = checkFlashData(); !issues.empty()) return warn(flashDataProblem(issues.front()));
  std::optional<NetworkJTAGAdapter> adapter;
  // Network routes count only when no board is detected. Several possible routes end the call and
  // open the panel where one is chosen, because picking one here could write to the wrong board.
  if (!projectBoard_.detectProjectBoard()) {
    const auto choice = projectBoard_.networkRouteOptions();
    if (const auto* ask = std::get_if<NetworkRoute::Choice::Ask>(&choice.value)) {
      warn(projectBoard_.wifiAdapterNotice(ask->routes, false));
      showProgrammerPanel();
      return std::nullopt;
    }
    if (const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value)) {
      if (const auto* board = std::get_if<NetworkBoard>(&use->route.value)) {
        if (dataOnly) return warn(board->name + std::string(uploadTakesOnlyTheBitstreamText));
        // A board with its own upload leaves this method here: the probe handling and the
        // controller below are for JTAG runs.
        return networkProgram(*board, *bitstream);
      }
      adapter = std::get<NetworkJTAGAdapter>(use->route.value);
    }
  }
  // Takes the agent's confirmation and clears it in one step, so it holds for this run alone. A
  // later run the user starts must not be compared with it.
  const auto binding = std::exchange(confirmedBinding_, nullptr);

  context_.flushAutosave();
  // From here canProgram answers false, which keeps a second run from starting while this one
  // waits for the probe or for a token.
  context_.setProgramming(true);
  context_.isConsoleVisible.set(true);
  context_.bottomTab.set(WorkspaceContext::BottomTab::console);
  const std::optional<DetectedBoard> detected = projectBoard_.detectProjectBoard();
  context_.console.append(ConsoleLine::text(Style::header, dataOnly ? "Write Flash Data" : "Programming"));
  for (const auto& image : images)
    context_.console.append(ConsoleLine::text(
        Style::command, fmt::format("Flash data: {} at 0x{:06X}", FlashData::imageName(image), image.offset)));
  if (adapter)
    context_.console.append(ConsoleLine::text(
        Style::command, "Board: " + projectBoard_.boardDisplayName(context_.project.get()->project.boardId.value_or("")) + " through " +
                            adapter->name + " (Wi-Fi JTAG, " + adapter->toolHost() + ")"));
  else if (detected)
    context_.console.append(ConsoleLine::text(Style::command, "Board: " + (detected->board ? projectBoard_.boardDisplayName(*detected->board) : "") + " (" +
                                                         detected->device.label() + ")"));
  else
    context_.console.append(ConsoleLine::text(Style::note, tryingAnywayText));

  // A separate controller belongs to this run and is moved into the work below, together with the
  // tool resolver as set up now.
  ProgrammerController controller;
  controller.resolver = context_.makeResolver();
  auto native = nativeLoadFor(target, detected, *bitstream, images, dataOnly);
  // The chain check stands in for USB detection, so a run through an adapter goes without it.
  const auto chain = adapter ? std::nullopt : chainCheckFor(detected, *settings, controller.resolver);
  if (chain) context_.console.append(ConsoleLine::text(Style::note, chainCheckText));
  // A copy with the effective programmer settings, so edits to the project during the run don't
  // reach it. The request only points at the copy, which is why the work captures the shared
  // pointer too.
  auto file = std::make_shared<ProjectFile>(*context_.project.get());
  file->project.programmer = settings;
  auto request = controllerRequest(file.get(), *bitstream, requested, dataOnly, detected, adapter, images);
  request.run = context_.lastSucceededRun.get();

  const TaskHandle task = TaskHandle::start();
  // Published before the run starts, so Stop also reaches it while instruments are still letting
  // go of the probe.
  context_.programTask = task;
  const auto feed = RunFeed::make(context_.mainExecutor());
  // Why the last check before the write refused, read after the run.
  auto refusal = std::make_shared<std::optional<std::string>>();
  // The last question before something is written, with the command lines about to run. It answers
  // false after leaving a reason in the shared refusal. A confirmed run must still have the same
  // device, the same bitstream hash and the same lines as the user saw, since each could change
  // between the question and the write.
  request.recheck = [task, binding, refusal, chain, device = request.device, bitstreamPath = *bitstream,
                     folder = context_.rootURL](const std::string& lines) {
    // A stop comes first, so a cancelled run reports the stop and not a mismatch found along the
    // way.
    if (task.token().stop_requested()) *refusal = std::string(WorkspaceContext::stoppedBeforeWriteText);
    else if (binding && (!sameDevice(binding->device, device) || bitstreamSHA256(folder, bitstreamPath) != binding->sha256 ||
                         lines != binding->commandLines))
      *refusal = std::string(changedSinceConfirmedText);
    else if (chain)
      *refusal = ChainCheck::refusal(chain->expected, chain->device, chain->tool, chain->settings, folder, task.token());
    // Reading the chain can take a while. A stop that arrives meanwhile is caught here, before the
    // write begins.
    if (!refusal->has_value() && task.token().stop_requested()) *refusal = std::string(WorkspaceContext::stoppedBeforeWriteText);
    return !refusal->has_value();
  };
  const auto nativeText = native ? nativeCommandText(*bitstream, target, images, dataOnly) : std::string();
  // The work returns its closing step instead of running it, so that the window's state isn't
  // changed from inside the work. It is mutable because the controller runs from the captured
  // copy.
  auto work = [controller = std::move(controller), request = std::move(request), file, feed, refusal, binding,
               native, nativeText,
               this, weak = context_.weakly(this)](std::stop_token stop) mutable -> std::function<void()> {
             if (native) {
               // The native load doesn't pass through the controller, so the recheck is called
               // here directly. A false answer means the refusal holds a text, which makes the
               // double dereference valid.
               if (!request.recheck(nativeText))
                 return [this, text = **refusal] { finishProgramming(std::nullopt, text, std::nullopt); };
               // A native load that gives no closing step hasn't settled the run, which then goes
               // on with the controller below.
               if (auto finish = loadNatively(*native, feed, weak, stop)) return std::move(*finish);
             }
             // Shared by the output handler and the watch. Both touch it only in functions pushed
             // to the feed, so it needs no lock, and a late push still finds it alive.
             const auto timer = std::make_shared<QuietLoadTimer>();
             // Lives until the work returns, so the ticks last just as long as the tool runs. The
             // model is held weakly, because the window can close while ticks are still queued.
             const QuietLoadWatch watch(feed, [weak, timer] {
               const auto self = weak.lock();
               if (!self || self->context_.isClosed()) return;
               if (const auto seconds = timer->progressSeconds(QuietLoadTimer::Clock::now()))
                 self->context_.console.append(quietLoadLine(*seconds));
             });
             const auto onLine = [feed, weak, timer](const Runner::Line& line) {
               // The text is copied because the line belongs to the caller and the push runs
               // later. Noting it after the output is shown tells the timer when the tool last
               // spoke.
               feed->push([weak, timer, text = line.text] {
                 const auto self = weak.lock();
                 if (!self || self->context_.isClosed()) return;
                 self->context_.console.appendLine(text);
                 timer->note(text, QuietLoadTimer::Clock::now());
               });
             };
             // A tool outside the known programmers runs only when the user
             // confirmed its very line for the agent.
             const auto confirm = [binding](const std::string& line) {
               // A run the user started has no binding, so the answer is no there.
               return binding && binding->commandLines.find(line) != std::string::npos;
             };
             auto result = controller.run(request, onLine, stop, confirm);
             if (result)
               return [this, run = std::move(*result)] { finishProgramming(run, std::nullopt, std::nullopt); };
             // Comes before the general failure: when the recheck stopped the run, its sentence
             // says why, and the controller's error would be less exact.
             if (*refusal) return [this, text = **refusal] { finishProgramming(std::nullopt, text, std::nullopt); };
             return [this, failure = std::move(result.error())] {
               finishProgramming(std::nullopt, failure.message(), programmerFailureFix(failure));
             };
           };
  // Nothing starts until the instruments have released the probe. The second function receives the
  // sentence of one that kept it and ends the run through finishProgramming, which also gives back
  // the busy state.
  takeProbeBack([weak = context_.weakly(this), task, feed, work = std::move(work), adapter]() mutable {
    const auto self = weak.lock();
    if (!self) return;
    if (!adapter) return self->context_.startRun(task, feed, std::move(work));
    // An adapter that wants a token is unlocked before anything is sent
    // through it; a failed unlock ends the run without a write.
    self->projectBoard_.unlockNetworkAdapter(*adapter, task.token(),
                               [weak, task, feed, work = std::move(work)](std::optional<std::string> failure) mutable {
                                 // Unlocking may wait on the network or on the user, so the model
                                 // is looked up again and a window closed meanwhile ends here.
                                 const auto self = weak.lock();
                                 if (!self || self->context_.isClosed()) return;
                                 if (failure) return self->finishProgramming(std::nullopt, failure, std::nullopt);
                                 self->context_.startRun(task, feed, std::move(work));
                               });
  }, [weak = context_.weakly(this)](std::string sentence) {
    if (const auto self = weak.lock(); self && !self->context_.isClosed()) self->finishProgramming(std::nullopt, sentence, std::nullopt);
  });
  // The handle is returned while the run may still be waiting for the probe or the token. Callers
  // learn of the end through the recorded outcome or a waiter.
  return task;
}


void ProgrammingModel::takeProbeBack(std::function<void()> then, std::function<void(std::string)> refused) {
  takeProbeBackFrom(0, std::move(then), std::move(refused));
}

// One instrument after the other, each once the one before has stopped:
// a stop may end on a later turn of the main executor. An instrument that
// still holds the probe after its stop keeps it: programming through the
// same probe would interleave with its scans.
void ProgrammingModel::takeProbeBackFrom(std::size_t step, std::function<void()> then,
                                       std::function<void(std::string)> refused) {
  // A closed window calls neither function, so the run doesn't start.
  if (context_.isClosed()) return;
  // Holds its own copies of both functions, because the stop it is handed to may finish after this
  // call has returned.
  const auto next = [weak = context_.weakly(this), step, then, refused] {
    if (const auto self = weak.lock()) self->takeProbeBackFrom(step + 1, then, refused);
  };
  const auto stop = [&](WorkspaceContext::ProbeInstrument instrument, std::optional<std::string_view> line,
                        std::optional<std::string_view> stillHolds) {
    // An instrument that isn't registered, doesn't hold the probe or has no way to stop is passed
    // over at once, without a console line.
    const auto found = context_.probeHolders().find(instrument);
    if (found == context_.probeHolders().end() || !found->second.holdsProbe || !found->second.holdsProbe() ||
        !found->second.stop)
      return next();
    if (line) context_.console.append(ConsoleLine::text(Style::command, *line));
    const auto stopHolder = found->second.stop;  // the stop may release the registration
    // Copied for the same reason as the stop: it is asked again afterwards, when the registration
    // may be gone.
    const auto holds = found->second.holdsProbe;
    stopHolder([next, holds, refused, stillHolds] {
      // Only instruments given a sentence for it can refuse. The pin monitor passes none, so the
      // sequence goes on after its stop whatever it holds.
      if (stillHolds && holds()) {
        if (refused) refused(std::string(*stillHolds));
        return;
      }
      next();
    });
  };
  // The step number is the whole state: pin monitor, virtual inputs, serial port, logic analyzer,
  // then the run itself. A new instrument needs its own number before the default, which is what
  // calls the run.
  switch (step) {
    case 0: return stop(WorkspaceContext::ProbeInstrument::pinMonitor, pinMonitorStopText, std::nullopt);
    case 1: return stop(WorkspaceContext::ProbeInstrument::virtualInputs, std::nullopt, virtualInputsStillHoldText);
    // The port is only suspended. finishProgramming resumes it, and that includes a run refused at
    // the next step, because the refusal ends there too.
    case 2: serial_.suspend(); return next();
    case 3: return stop(WorkspaceContext::ProbeInstrument::logicAnalyzer, logicAnalyzerStopText, logicAnalyzerStillHoldsText);
    default: then();
  }
}

// Prepares the comparison of the chip on the chain with the project's part, for the case where no
// USB board was identified. It gives nothing for another tool, without the device database, or
// when the part has no known IDCODE; the run then goes on without the check.
std::optional<ProgrammingModel::ChainExpectation> ProgrammingModel::chainCheckFor(const std::optional<DetectedBoard>& detected,
                                                                               const ProgrammerSettings& settings,
                                                                               const ToolResolver& resolver) const {
  const auto& database = DeviceDatabase::shared();
  if (detected || settings.tool != "openFPGALoader" || !database || !context_.project.get()) return std::nullopt;
  const auto& target = context_.project.get()->project.target;
  const auto expected = ChainCheck::expectedIDCODE(target, *database);
  const auto tool = resolver.resolve("openFPGALoader").tool;
  if (!expected || !tool) return std::nullopt;
  // Only the name shown to the user depends on this lookup, so an unknown device falls back to its
  // plain id.
  const auto* device = database->deviceWithID(target.family, target.device);
  return ChainExpectation{*expected, device ? device->displayName : target.device, tool->path, settings};
}

// The common end of a run, with either a run record or an error. It first frees the busy state and
// the serial port, then records and prints the outcome, and wakes the waiters last.
void ProgrammingModel::finishProgramming(std::optional<BuildRun> run, std::optional<std::string> error,
                                       std::optional<ProblemFix> fix) {
  context_.setProgramming(false);
  context_.programTask.reset();
  // A serial port given up for the run is taken back.
  serial_.resumeAfterProgramming();
  if (run) context_.setProgrammingOutcome(run, std::nullopt, std::nullopt);
  // An error means there is no run to show, so it replaces the outcome and brings up the problems
  // tab. A fix, when there is one, is recorded with it.
  if (error) {
    context_.setProgrammingOutcome(std::nullopt, error, fix);
    context_.console.append(ConsoleLine::text(Style::failed, *error));
    context_.bottomTab.set(WorkspaceContext::BottomTab::problems);
  } else if (const auto report = run ? run->reportForPhase(BuildReport::Phase::program) : std::nullopt) {
    switch (report->status) {
      case BuildReport::Status::succeeded:
        context_.console.append(ConsoleLine::text(
            Style::succeeded, "Programming succeeded in " + WorkspaceContext::secondsText(report->duration) + " s"));
        break;
      case BuildReport::Status::failed:
        context_.console.append(ConsoleLine::text(Style::failed, "Programming failed"));
        context_.bottomTab.set(WorkspaceContext::BottomTab::problems);
        break;
      // The user asked for this, so the console stays in front instead of the problems tab.
      case BuildReport::Status::cancelled:
        context_.console.append(ConsoleLine::text(Style::cancelled, "Programming cancelled"));
        break;
    }
    // Set to false as well, which takes the hints of an earlier success away after a failed or
    // cancelled run. An error without a report leaves them as they were.
    context_.showsNextSteps.set(report->status == BuildReport::Status::succeeded);
  }
  context_.console.flush();
  // Waiters read the recorded outcome and error, so they must run after both are set. Swapping the
  // list out first lets a waiter start another run and register again without disturbing this
  // loop.
  for (auto& waiter : std::exchange(programWaiters_, {})) waiter();
}

// Only asks for the stop. The task stays in place until finishProgramming clears it, so the window
// counts as programming until the run has really ended.
void ProgrammingModel::stopProgramming() {
  if (context_.programTask) context_.programTask->cancel();
}

// Names the way to the board as text, for comparison only. With board id "demo" and device
// 1234:00ab, serial S7, at location 0x100000 it reads "demo 1234:00ab S7 at 00100000". The
// location is part of it, so moving the cable to another port makes a different route.
std::string ProgrammingModel::programmingRoute() const {
  std::string route = context_.project.get() ? context_.project.get()->project.boardId.value_or("") : "";
  const auto detected = projectBoard_.detectProjectBoard();
  if (!detected) {
    // A flash confirmed through one adapter doesn't hold for another.
    const auto choice = projectBoard_.networkRouteOptions();
    if (const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value)) return route + " " + use->route.identifier();
    // Also the answer while several network routes are open to choice, so choosing one changes the
    // route.
    return route + " (not detected)";
  }
  const auto& device = detected->device;
  return route + fmt::format(" {:04x}:{:04x} {} at {:08x}", device.vendorID, device.productID,
                             device.serial.value_or(""), device.locationID);
}

// A yes to the flash question holds for further runs, but only along the route it was given for.
// Call this before reading flashConfirmed, or a yes for one board would count for the next.
void ProgrammingModel::forgetFlashConfirmationOnNewRoute() {
  if (flashConfirmed && programmingRoute() != flashConfirmedRoute_) flashConfirmed = false;
}

void ProgrammingModel::programOrBuildAndProgram(std::optional<ProgrammingTarget> target, bool build) {
  // Refused before the flash question: no answer to it would program.
  if (refusedWhileRestricted()) return;
  if (target == ProgrammingTarget::flash) forgetFlashConfirmationOnNewRoute();
  if (target == ProgrammingTarget::flash && !flashConfirmed) {
    // Parks the request instead of running it. Both flags are kept so that answerFlashRequest can
    // go on with exactly what was asked.
    flashRequest.set(FlashRequest{.build = build, .dataOnly = false});
    return;
  }
  if (build) programAfterBuild(target);
  else program(target, false);
}

// The data-only counterpart: it shares the confirmation with a normal flash run, so a yes to one
// covers the other on the same route.
void ProgrammingModel::writeFlashData() {
  if (refusedWhileRestricted()) return;
  forgetFlashConfirmationOnNewRoute();
  if (!flashConfirmed) flashRequest.set(FlashRequest{.build = false, .dataOnly = true});
  else program(ProgrammingTarget::flash, true);
}

void ProgrammingModel::answerFlashRequest(bool confirmed) {
  const auto request = flashRequest.get();
  if (!request) return;
  // Cleared before anything runs, so a second answer finds no request and does nothing.
  flashRequest.set(std::nullopt);
  if (!confirmed) return;
  flashConfirmed = true;
  // Stored together with the yes, because the call below compares the route again and would
  // otherwise ask the same question once more.
  flashConfirmedRoute_ = programmingRoute();
  if (request->dataOnly) program(ProgrammingTarget::flash, true);
  else programOrBuildAndProgram(ProgrammingTarget::flash, request->build);
}

void ProgrammingModel::programAfterBuild(std::optional<ProgrammingTarget> target) {
  if (!canBuildAndProgram()) return;
  // The target travels with the callback, so the program step gets the one asked for even though
  // the build ends later. The program step repeats its own checks then.
  build_.buildThen([weak = context_.weakly(this), target] {
    if (const auto self = weak.lock()) self->program(target, false);
  });
}

// The agent's way to a run: it makes the same checks as program, shows the user the exact command
// lines, and starts only after a yes. The outcome goes to the answer function, which on an early
// refusal is called before this method returns.
TaskHandle ProgrammingModel::runProgramming(std::optional<ProgrammingTarget> requested, bool dataOnly,
                                          std::string requester, ProgramAnswer answer) {
  // Stands for the agent's call, not for the programming run, which gets a task of its own.
  // Cancelling it withdraws an open question; once that is answered, the run is stopped through
  // stopProgramming instead.
  const TaskHandle call = TaskHandle::start();
  const auto fail = [&](std::string_view text) {
    answer(ProgramOutcome{ProgramOutcome::Failed{std::string(text)}});
    return call;
  };
  if (const auto refused = context_.agentRestriction(ProjectTrust::Action::programming)) {
    // Called for its effect, so that the user sees the refusal too and not only the agent.
    refusedWhileRestricted(true);
    return fail(*refused);
  }
  const auto settings = projectBoard_.effectiveProgrammerSettings();
  if (!settings) return fail(noProgrammerText);
  if (context_.isRunBusy()) return fail(WorkspaceContext::runBusyText);
  const ProgrammingTarget target =
      dataOnly ? ProgrammingTarget::flash : requested.value_or(settings->target.value_or(ProgrammingTarget::sram));
  const auto bitstream = builtBitstream(target == ProgrammingTarget::flash);
  // The hash is taken before the question, so it describes the file the user is asked about. The
  // recheck hashes the file again just before the write.
  const auto sha256 = bitstream ? bitstreamSHA256(context_.rootURL, *bitstream) : std::nullopt;
  // A hash exists only when there was a path, so the path can be dereferenced in the second test.
  if (!sha256 || !std::filesystem::is_regular_file(context_.rootURL / *bitstream)) return fail(noBitstreamText);
  if (!dataOnly && isUncompressedMachXO2Bitstream(target, *bitstream)) return fail(uncompressedMachXO2Text);
  const auto images = flashDataLayout(target, dataOnly);
  if (dataOnly || !images.empty())
    if (const auto issues = checkFlashData(); !issues.empty()) return fail(issues.front().message());
  const auto detected = projectBoard_.detectProjectBoard();
  std::optional<NetworkJTAGAdapter> adapter;
  std::optional<NetworkBoard> uploadBoard;
  if (!detected) {
    const auto choice = projectBoard_.networkRouteOptions();
    if (const auto* ask = std::get_if<NetworkRoute::Choice::Ask>(&choice.value))
      return fail(projectBoard_.wifiAdapterNotice(ask->routes, true));
    const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value);
    // Stricter than program, which goes on without a detected board and says so in the console. A
    // confirmation needs a board it can name.
    if (!use) return fail(notDetectedText);
    if (const auto* board = std::get_if<NetworkBoard>(&use->route.value)) {
      // An upload can't carry flash data, so a flash run whose settings add images is refused here
      // as well, not just a data-only one.
      if (dataOnly || !images.empty()) return fail(board->name + std::string(uploadFlashDataForAgentText));
      uploadBoard = *board;
    } else {
      adapter = std::get<NetworkJTAGAdapter>(use->route.value);
    }
  }

  ProgramRequest request;
  request.requester = std::move(requester);
  request.bitstream = *bitstream;
  // The path came from the last successful run, so that run is present here.
  request.built = context_.lastSucceededRun.get()->started;
  request.target = target;
  request.dataOnly = dataOnly;
  // What starts the run once the user said yes.
  std::function<std::optional<TaskHandle>(ProgrammingModel&)> start;
  if (uploadBoard) {
    request.board = projectBoard_.networkBoardDisplayName(*uploadBoard);
    request.device = uploadBoard->name + " on Wi-Fi, " + uploadBoard->displayHost();
    request.commandLine = uploadCommandLine(*uploadBoard);
    request.overNetwork = true;
    start = [board = *uploadBoard, path = *bitstream](ProgrammingModel& model) -> std::optional<TaskHandle> {
      // The question can stay open for a long time, so the conditions are tested again at the
      // moment of the yes.
      if (!model.canProgram()) return std::nullopt;
      return model.networkProgram(board, path);
    };
  } else {
    ProgrammerController controller;
    controller.resolver = context_.makeResolver();
    ProjectFile file = *context_.project.get();
    file.project.programmer = settings;
    // Points at the local file copy, so the plan is used only inside this block and isn't captured
    // by the start function.
    const auto plan = controllerRequest(&file, *bitstream, requested, dataOnly, detected, adapter, images);
    // The lines are made the same way the run will make them, native or through the controller.
    // The recheck compares them as text, so a change to one path has to be made in the other, or
    // confirmed runs would be refused as changed.
    const auto lines = !adapter && loadsNatively(target, detected, plan.flashData, dataOnly)
                           ? std::expected<std::string, ProgrammerController::Failure>(
                                 nativeCommandText(*bitstream, target, plan.flashData, dataOnly))
                           : controller.commandLines(plan);
    if (!lines) return fail(lines.error().message());
    if (adapter) {
      request.board = projectBoard_.boardDisplayName(context_.project.get()->project.boardId.value_or(""));
      request.device = adapter->name + ", Wi-Fi JTAG at " + adapter->toolHost();
    } else {
      request.board = detected->board ? projectBoard_.boardDisplayName(*detected->board) : "";
      request.device = detected->device.label();
    }
    request.commandLine = *lines;
    request.flashData = plan.flashData;
    // Passes the target settled above, not the one requested, so a new default chosen while the
    // question is open can't turn a confirmed SRAM run into a flash run.
    start = [target, dataOnly](ProgrammingModel& model) { return model.program(target, dataOnly); };
  }
  // What the yes is bound to: the USB device if there is one, the bitstream's path and hash, and
  // the lines as shown. It is shared because the question's callback and the later run both hold
  // it.
  auto binding = std::make_shared<ProgramBinding>(ProgramBinding{
      detected ? std::optional(detected->device) : std::nullopt, *bitstream, *sha256, request.commandLine});

  context_.askProgram(request, [weak = context_.weakly(this), request, binding, start, answer](bool allowed) {
    const auto self = weak.lock();
    if (self) self->programQuestionCancel_.reset();
    // A closed window counts as declined, so the agent still gets an answer.
    if (!allowed || !self || self->context_.isClosed()) return answer(ProgramOutcome{ProgramOutcome::Declined{}});
    // Set just around the start, where program takes it. Clearing it afterwards covers a start
    // that returned before taking it, which would otherwise leave the binding for the user's next
    // run.
    self->confirmedBinding_ = binding;
    // Remembered before the start, so that the waiter can tell a new record from the one already
    // there.
    const auto before = self->context_.lastProgramming.get();
    const bool started = start(*self).has_value();
    self->confirmedBinding_ = nullptr;
    if (!started) return answer(self->programOutcome(request, false));
    // The waiter is held by the model's own list, so a plain pointer to the model stays valid for
    // as long as the waiter can run. The weak reference has done its work by then.
    self->programWaiters_.push_back([self = self.get(), request, answer, before] {
      // A run that ended without recording anything (a password question
      // cancelled) must not pass off the earlier run as this one.
      if (self->context_.lastProgramming.get() == before && !self->context_.programmingError.get())
        return answer(ProgramOutcome{ProgramOutcome::Failed{std::string(programNotStartedText)}});
      answer(self->programOutcome(request, true));
    });
  });
  // Cancelling the agent's call while the question is open withdraws it.
  programQuestionCancel_ = std::make_unique<std::stop_callback<std::function<void()>>>(
      call.token(), std::function<void()>([weak = context_.weakly(this), id = request.id, &main = context_.mainExecutor()] {
        // A stop callback runs on whichever thread cancels, while the question belongs to the main
        // executor, so the answer is posted there. The id is compared because another question may
        // be open by the time the post runs.
        main.post([weak, id] {
          const auto self = weak.lock();
          if (self && self->context_.programRequest.get() && self->context_.programRequest.get()->id == id)
            self->context_.answerProgram(false);
        });
      }));
  return call;
}

// A reason that rules the target out whatever the window is doing, so a busy window isn't reported
// here.
std::optional<std::string> ProgrammingModel::programBlockReason(ProgrammingTarget target) const {
  if (!projectBoard_.effectiveProgrammerSettings()) return std::string(noProgrammerText);
  return programmerRefusal(target);
}

// An open flash question blocks a new start, which would otherwise replace the parked request
// while the user is answering it.
bool ProgrammingModel::canStartProgram() const { return canProgram() && !flashRequest.get(); }

void ProgrammingModel::requestProgram(ProgrammingTarget target, bool buildFirst) {
  if (programBlockReason(target)) return;
  // Building first needs different conditions, because no bitstream has to exist yet. A request
  // that doesn't qualify is dropped without a message.
  if (buildFirst ? !canBuildAndProgram() : !canStartProgram()) return;
  // Remembered only after the checks, so a dropped request doesn't change it. It is set even if
  // the user then says no to the flash question.
  lastProgramTarget = target;
  programOrBuildAndProgram(target, buildFirst);
}

void ProgrammingModel::requestFlashData() {
  if (!canStartProgram()) return;
  lastProgramTarget = ProgrammingTarget::flash;
  writeFlashData();
}

// Programmed means that the tool ran and left a report, not that the write succeeded: a failed or
// cancelled report is passed on inside the run for the agent to read. An error, or a run without a
// program report, becomes Failed.
ProgrammingModel::ProgramOutcome ProgrammingModel::programOutcome(const ProgramRequest& request, bool started) const {
  const std::string notStarted(programNotStartedText);
  if (!started) return {ProgramOutcome::Failed{notStarted}};
  const auto& run = context_.lastProgramming.get();
  if (run && run->reportForPhase(BuildReport::Phase::program) && !context_.programmingError.get())
    return {ProgramOutcome::Programmed{*run, request}};
  // Without a recorded error the general sentence is used, so a failure always carries a text.
  return {ProgramOutcome::Failed{context_.programmingError.get().value_or(notStarted)}};
}

}  // namespace quarnel
