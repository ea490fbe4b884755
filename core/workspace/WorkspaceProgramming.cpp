// The Program command and the agent's programming: one programming run at a
// time, the programmer's output and quiet-load progress in the console, and
// a run started for the agent only as the user confirmed it.

#include "workspace/WorkspaceModel.hpp"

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
#include "workspace/SerialModel.hpp"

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
  // A file that can't be read gives no hash. runProgramming then refuses the request, and the
  // check before the write sees a difference from the confirmed hash and refuses too.
  const auto bytes = NativeRun::readBitstream(folder, path, NetworkProgrammer::readLimit);
  return bytes ? std::optional(Sha256::of(*bytes)) : std::nullopt;
}

// A device is the same one when its identity and its place on the bus are.
bool sameDevice(const std::optional<USBDevice>& a, const std::optional<USBDevice>& b) {
  // Two missing devices count as the same, one missing device as a change. A run confirmed over
  // Wi-Fi, with no USB device, can therefore still match itself.
  if (!a || !b) return a.has_value() == b.has_value();
  // The place on the bus tells apart two equal boards that report no serial number. Moving a board
  // to another port therefore counts as a change.
  return a->vendorID == b->vendorID && a->productID == b->productID && a->serial == b->serial &&
         a->locationID == b->locationID;
}

// Starts with a space because the board's name is put in front of it.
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
  // The request keeps a bare pointer to the project file, so the caller has to keep that file
  // alive as long as the request. program shares ownership with the work it starts; runProgramming
  // needs the request only within one block.
  ProgrammerController::Request request;
  request.project = file;
  request.bitstream = bitstream;
  // Writing only data overrides the caller's target with flash. Otherwise an absent target is
  // passed on as absent and not filled in here.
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
  // The mutex protects no data; it exists because waiting on a condition variable needs a lock.
  // Waiting with the stop token lets the end of a run interrupt the second at once.
  QuietLoadWatch(std::shared_ptr<RunFeed> feed, std::function<void()> check)
      : thread_([this, feed = std::move(feed), check = std::move(check)](std::stop_token stop) {
          std::mutex mutex;
          std::unique_lock lock(mutex);
          std::condition_variable_any wake;
          // The predicate is constantly false, so wait_for returns false both after a full second
          // and on a stop. The second test tells them apart; without it, a stop would push one
          // more check.
          while (!wake.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; }) &&
                 !stop.stop_requested())
            feed->push(check);
        }) {}

 private:
  // Destroying a jthread requests a stop and joins, so no check is pushed after the watch is gone.
  std::jthread thread_;
};

}  // namespace

// The leading carriage return is the terminal convention for going back to the start of the line,
// so that a new count can take the place of the old one.
std::string WorkspaceModel::quietLoadLine(std::int64_t seconds) {
  return "\r" + ConsoleLine::text(Style::command, "Loading the bitstream into the FPGA\u2026 " + std::to_string(seconds) + " s");
}

ProgrammingTarget WorkspaceModel::defaultProgrammingTarget() const {
  const auto settings = projectBoard().effectiveProgrammerSettings();
  return settings && settings->target ? *settings->target : ProgrammingTarget::sram;
}

// Meant as a question before a flash write: other targets and other families answer false without
// the file being read. An unreadable file also answers false, so this check alone doesn't stop a
// run.
bool WorkspaceModel::isUncompressedMachXO2Bitstream(ProgrammingTarget target, const std::string& path) const {
  if (target != ProgrammingTarget::flash || !project.get() || project.get()->project.target.family != "machxo2")
    return false;
  const auto bytes = readFile(rootURL / path);
  return bytes && MachXO2Bitstream::isCompressed(*bytes) == false;
}

bool WorkspaceModel::canProgram() const {
  if (!project.get() || !project.get()->project.programmer || isBuilding.get() || isProgramming.get()) return false;
  if (!lastRun.get()) return false;
  // Asks for the path without the flash option. program asks again for the target it really uses
  // and can still find none, so true here doesn't promise a bitstream for flash.
  const auto path = lastRun.get()->bitstreamPath(false);
  return path && std::filesystem::is_regular_file(rootURL / *path);
}

bool WorkspaceModel::canBuildAndProgram() const {
  // The project is dereferenced without a test of its own, so canBuild() has to stay first and be
  // false when no project is open.
  return builds().canBuild() && project.get()->project.programmer && !isProgramming.get();
}

std::optional<ProblemFix> WorkspaceModel::programmerFailureFix(const ProgrammerController::Failure& failure) {
  using F = ProgrammerController::Failure;
  // A plan that can't be made leads to the programmer settings, a missing tool to the toolchains.
  // Other failures have no fix to offer.
  if (std::holds_alternative<F::Plan>(failure.value)) return ProblemFix{ProblemFix::Settings{ProjectSettingsTab::programmer}};
  if (std::holds_alternative<F::ToolNotFound>(failure.value)) return ProblemFix{ProblemFix::Toolchains{}};
  return std::nullopt;
}

// An empty result means that no run began; where a reason is known, it is in the console. A
// returned handle stands for a run that may not have reached the programmer yet, because the probe
// is taken back and an adapter unlocked first.
std::optional<TaskHandle> WorkspaceModel::program(std::optional<ProgrammingTarget> requested, bool dataOnly) {
  const auto settings = projectBoard().effectiveProgrammerSettings();
  // Writing only data means flash, then the caller's wish counts, then the settings, then SRAM.
  // With no request and flash in the settings, the target is flash.
  const ProgrammingTarget target =
      dataOnly ? ProgrammingTarget::flash
               : requested.value_or(settings && settings->target ? *settings->target : ProgrammingTarget::sram);
  if (!canProgram() || !settings) return std::nullopt;
  const auto bitstream = lastRun.get()->bitstreamPath(target == ProgrammingTarget::flash);
  if (!bitstream) return std::nullopt;
  // Shows the console, prints the note and yields the empty result, so a refusal above or below is
  // a single return statement.
  const auto warn = [this](std::string_view text) -> std::optional<TaskHandle> {
    isConsoleVisible.set(true);
    console.append(ConsoleLine::text(Style::note, text));
    console.flush();
    return std::nullopt;
  };
  // Writing only data doesn't touch the bitstream, so its compression doesn't matter then.
  if (!dataOnly && isUncompressedMachXO2Bitstream(target, *bitstream)) return warn(uncompressedMachXO2Text);
  const auto images = flashDataLayout(target, dataOnly);
  // The flash data is checked when some would be written. A data-only run is checked even with an
  // empty layout, since it has nothing else to write.
  if (dataOnly || !images.empty())
    if (const auto issues = checkFlashData(); !issues.empty()) return warn(flashDataProblem(issues.front()));
  std::optional<NetworkJTAGAdapter> adapter;
  // A board found on USB comes before the network routes, which aren't looked at then. An upload
  // board leaves this function here through networkProgram; an adapter is kept and goes through
  // the normal run; with no route at all, the run goes ahead and says so in the console.
  if (!projectBoard().detectProjectBoard()) {
    const auto choice = projectBoard().networkRouteOptions();
    if (const auto* ask = std::get_if<NetworkRoute::Choice::Ask>(&choice.value)) {
      warn(projectBoard().wifiAdapterNotice(ask->routes, false));
      showProgrammerPanel();
      return std::nullopt;
    }
    if (const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value)) {
      if (const auto* board = std::get_if<NetworkBoard>(&use->route.value)) {
        if (dataOnly) return warn(board->name + std::string(uploadTakesOnlyTheBitstreamText));
        return networkProgram(*board, *bitstream);
      }
      adapter = std::get<NetworkJTAGAdapter>(use->route.value);
    }
  }
  // Takes the agent's confirmation and clears it in one step, so a later run can't inherit it. For
  // a run the user starts directly it is null, and the comparisons with the confirmed state are
  // skipped.
  const auto binding = std::exchange(confirmedBinding_, nullptr);

  flushAutosave();
  setProgramming(true);
  isConsoleVisible.set(true);
  bottomTab.set(BottomTab::console);
  const std::optional<DetectedBoard> detected = projectBoard().detectProjectBoard();
  console.append(ConsoleLine::text(Style::header, dataOnly ? "Write Flash Data" : "Programming"));
  for (const auto& image : images)
    console.append(ConsoleLine::text(Style::command, fmt::format("Flash data: {} at 0x{:06X}", FlashData::imageName(image), image.offset)));
  if (adapter)
    console.append(ConsoleLine::text(
        Style::command, "Board: " + projectBoard().boardDisplayName(project.get()->project.boardId.value_or("")) + " through " +
                            adapter->name + " (Wi-Fi JTAG, " + adapter->toolHost() + ")"));
  else if (detected)
    console.append(ConsoleLine::text(Style::command, "Board: " + (detected->board ? projectBoard().boardDisplayName(*detected->board) : "") + " (" +
                                                         detected->device.label() + ")"));
  else
    console.append(ConsoleLine::text(Style::note, tryingAnywayText));

  ProgrammerController controller;
  controller.resolver = makeResolver();
  auto native = nativeLoadFor(target, detected, *bitstream, images, dataOnly);
  // An adapter rules the chain check out here; chainCheckFor adds its own conditions, among them
  // that no board was detected.
  const auto chain = adapter ? std::nullopt : chainCheckFor(detected, *settings, controller.resolver);
  if (chain) console.append(ConsoleLine::text(Style::note, chainCheckText));
  // A copy of its own for the run: the request points into it, and the work below shares its
  // ownership, so it outlives this function and doesn't follow later edits. The effective
  // programmer settings replace those in the copy.
  auto file = std::make_shared<ProjectFile>(*project.get());
  file->project.programmer = settings;
  auto request = controllerRequest(file.get(), *bitstream, requested, dataOnly, detected, adapter, images);
  request.run = lastRun.get();

  const TaskHandle task = TaskHandle::start();
  programTask = task;
  const auto feed = RunFeed::make(main_);
  // Why the last check before the write refused, read after the run.
  auto refusal = std::make_shared<std::optional<std::string>>();
  // The last gate before the write, given the command lines about to run. It tests for a stop,
  // then compares the device, the bitstream's hash and the lines with what was confirmed, then
  // checks the chain. The first reason found is kept in refusal, and false means that nothing may
  // be written.
  request.recheck = [task, binding, refusal, chain, device = request.device, bitstreamPath = *bitstream,
                     folder = rootURL](const std::string& lines) {
    if (task.token().stop_requested()) *refusal = std::string(stoppedBeforeWriteText);
    else if (binding && (!sameDevice(binding->device, device) || bitstreamSHA256(folder, bitstreamPath) != binding->sha256 ||
                         lines != binding->commandLines))
      *refusal = std::string(changedSinceConfirmedText);
    else if (chain)
      *refusal = ChainCheck::refusal(chain->expected, chain->device, chain->tool, chain->settings, folder, task.token());
    // The chain check can last long enough for a stop to arrive during it. A reason already found
    // isn't overwritten.
    if (!refusal->has_value() && task.token().stop_requested()) *refusal = std::string(stoppedBeforeWriteText);
    return !refusal->has_value();
  };
  // Made by the same function, from the same kind of arguments, as the text shown in
  // runProgramming. The check compares the two strings in full, so a difference in wording would
  // refuse a confirmed run.
  const auto nativeText = native ? nativeCommandText(*bitstream, target, images, dataOnly) : std::string();
  // Doesn't touch the model directly. Output goes through the feed, and the outcome is returned as
  // a function that is given the model later.
  auto work = [controller = std::move(controller), request = std::move(request), file, feed, refusal, binding,
               native, nativeText,
               weak = weak_from_this()](std::stop_token stop) mutable -> std::function<void(WorkspaceModel&)> {
             if (native) {
               // The native load doesn't go through the controller, so the check has to be called
               // here before it.
               if (!request.recheck(nativeText))
                 return [text = **refusal](WorkspaceModel& model) { model.finishProgramming(std::nullopt, text, std::nullopt); };
               // An empty result means that the native load didn't settle the run, and the
               // programmer tool below takes over.
               if (auto finish = loadNatively(*native, feed, weak, stop)) return std::move(*finish);
             }
             const auto timer = std::make_shared<QuietLoadTimer>();
             // A named local, so it lives until this function returns, which spans the whole
             // controller run. Its end stops the ticks.
             const QuietLoadWatch watch(feed, [weak, timer] {
               const auto self = weak.lock();
               if (!self || self->closed_) return;
               // No value means there is no progress to show at this tick.
               if (const auto seconds = timer->progressSeconds(QuietLoadTimer::Clock::now()))
                 self->console.append(quietLoadLine(*seconds));
             });
             // The text is copied because the line is handled later. Printing it and noting it in
             // the timer happen in the same pushed step, so the progress check, which comes
             // through the same feed, sees both or neither.
             const auto onLine = [feed, weak, timer](const Runner::Line& line) {
               feed->push([weak, timer, text = line.text] {
                 const auto self = weak.lock();
                 if (!self || self->closed_) return;
                 self->console.appendLine(text);
                 timer->note(text, QuietLoadTimer::Clock::now());
               });
             };
             // A tool outside the known programmers runs only when the user
             // confirmed its very line for the agent.
             const auto confirm = [binding](const std::string& line) {
               // Without a binding the answer is no. With one, the line has to occur in the
               // confirmed text, so when two lines were confirmed, each of them matches by itself.
               return binding && binding->commandLines.find(line) != std::string::npos;
             };
             auto result = controller.run(request, onLine, stop, confirm);
             if (result)
               return [run = std::move(*result)](WorkspaceModel& model) {
                 model.finishProgramming(run, std::nullopt, std::nullopt);
               };
             // A refused check also makes the controller's run fail. Its stored reason is tested
             // first, because it says more than the general failure below.
             if (*refusal)
               return [text = **refusal](WorkspaceModel& model) { model.finishProgramming(std::nullopt, text, std::nullopt); };
             return [failure = std::move(result.error())](WorkspaceModel& model) {
               model.finishProgramming(std::nullopt, failure.message(), programmerFailureFix(failure));
             };
           };
  // The instruments give up the probe before the work starts. The console already shows a running
  // state by now, so a refusal has to end in finishProgramming, which takes that state back.
  takeProbeBack([weak = weak_from_this(), task, feed, work = std::move(work), adapter]() mutable {
    const auto self = weak.lock();
    if (!self) return;
    // Without a Wi-Fi adapter there is nothing to unlock, and the work starts as soon as the probe
    // is free.
    if (!adapter) return self->startRun(task, feed, std::move(work));
    // An adapter that wants a token is unlocked before anything is sent
    // through it; a failed unlock ends the run without a write.
    self->projectBoard().unlockNetworkAdapter(*adapter, task.token(),
                               [weak, task, feed, work = std::move(work)](std::optional<std::string> failure) mutable {
                                 const auto self = weak.lock();
                                 if (!self || self->closed_) return;
                                 if (failure) return self->finishProgramming(std::nullopt, failure, std::nullopt);
                                 self->startRun(task, feed, std::move(work));
                               });
  }, [weak = weak_from_this()](std::string sentence) {
    if (const auto self = weak.lock(); self && !self->closed_) self->finishProgramming(std::nullopt, sentence, std::nullopt);
  });
  return task;
}


void WorkspaceModel::takeProbeBack(std::function<void()> then, std::function<void(std::string)> refused) {
  takeProbeBackFrom(0, std::move(then), std::move(refused));
}

// One instrument after the other, each once the one before has stopped:
// a stop may end on a later turn of the main executor. An instrument that
// still holds the probe after its stop keeps it: programming through the
// same probe would interleave with its scans.
void WorkspaceModel::takeProbeBackFrom(std::size_t step, std::function<void()> then,
                                       std::function<void(std::string)> refused) {
  // Once the workspace is closed the sequence ends here, and neither callback is called.
  if (closed_) return;
  // Copies both callbacks instead of moving them, because refused is also needed by the stop of
  // the current step.
  const auto next = [weak = weak_from_this(), step, then, refused] {
    if (const auto self = weak.lock()) self->takeProbeBackFrom(step + 1, then, refused);
  };
  // Captures by reference, which holds because it is called only before this function returns. The
  // continuation given to stopHolder may run later and so captures copies.
  const auto stop = [&](ProbeInstrument instrument, std::optional<std::string_view> line,
                        std::optional<std::string_view> stillHolds) {
    const auto found = probeHolders_.find(instrument);
    // An instrument that isn't registered, doesn't hold the probe or can't be stopped is passed
    // over at once, without a console line.
    if (found == probeHolders_.end() || !found->second.holdsProbe || !found->second.holdsProbe() ||
        !found->second.stop)
      return next();
    if (line) console.append(ConsoleLine::text(Style::command, *line));
    const auto stopHolder = found->second.stop;  // the stop may release the registration
    const auto holds = found->second.holdsProbe;
    stopHolder([next, holds, refused, stillHolds] {
      // Only an instrument with a sentence for this case can block the run. The pin monitor has
      // none, so the sequence goes on after its stop without asking again.
      if (stillHolds && holds()) {
        if (refused) refused(std::string(*stillHolds));
        return;
      }
      next();
    });
  };
  // The steps run in this order, and the step after the last case calls then. A new instrument
  // needs the next free number, since a gap would reach default and start the run early.
  switch (step) {
    case 0: return stop(ProbeInstrument::pinMonitor, pinMonitorStopText, std::nullopt);
    case 1: return stop(ProbeInstrument::virtualInputs, std::nullopt, virtualInputsStillHoldText);
    // The serial port is suspended in place, with no stop to wait for. finishProgramming resumes
    // it, also when a later step refuses.
    case 2: serialModel().serial->suspend(); return next();
    case 3: return stop(ProbeInstrument::logicAnalyzer, logicAnalyzerStopText, logicAnalyzerStillHoldsText);
    default: then();
  }
}

std::optional<WorkspaceModel::ChainExpectation> WorkspaceModel::chainCheckFor(const std::optional<DetectedBoard>& detected,
                                                                               const ProgrammerSettings& settings,
                                                                               const ToolResolver& resolver) const {
  const auto& database = DeviceDatabase::shared();
  // The check is for a run that goes ahead although no board was detected, and only with
  // openFPGALoader. A detected board has already been identified by its device.
  if (detected || settings.tool != "openFPGALoader" || !database || !project.get()) return std::nullopt;
  const auto& target = project.get()->project.target;
  const auto expected = ChainCheck::expectedIDCODE(target, *database);
  const auto tool = resolver.resolve("openFPGALoader").tool;
  // Without an IDCODE to compare or the tool to read it, there is no check; the run isn't refused
  // for that.
  if (!expected || !tool) return std::nullopt;
  const auto* device = database->deviceWithID(target.family, target.device);
  // The device's plain name from the project stands in when the database has no entry to take a
  // display name from.
  return ChainExpectation{*expected, device ? device->displayName : target.device, tool->path, settings};
}

// The common end of a run, whether it finished, failed or was refused. The running state is
// cleared first and the waiters are called last, so a waiter finds lastRun and the build error up
// to date and may start another run.
void WorkspaceModel::finishProgramming(std::optional<BuildRun> run, std::optional<std::string> error,
                                       std::optional<ProblemFix> fix) {
  setProgramming(false);
  programTask.reset();
  // A serial port given up for the run is taken back.
  serialModel().serial->resumeAfterProgramming();
  if (run) setBuildOutcome(run, std::nullopt, std::nullopt);
  if (error) {
    // The outcome is set with no run, so a refusal doesn't replace the last run with one that
    // never took place.
    setBuildOutcome(std::nullopt, error, fix);
    console.append(ConsoleLine::text(Style::failed, *error));
    bottomTab.set(BottomTab::problems);
  } else if (const auto report = run ? run->reportForPhase(BuildReport::Phase::program) : std::nullopt) {
    switch (report->status) {
      case BuildReport::Status::succeeded:
        console.append(ConsoleLine::text(Style::succeeded, "Programming succeeded in " + BuildModel::secondsText(report->duration) + " s"));
        break;
      case BuildReport::Status::failed:
        console.append(ConsoleLine::text(Style::failed, "Programming failed"));
        bottomTab.set(BottomTab::problems);
        break;
      case BuildReport::Status::cancelled:
        console.append(ConsoleLine::text(Style::cancelled, "Programming cancelled"));
        break;
    }
    // The next steps are shown after a success and hidden after a failed or cancelled run. An
    // error without a report leaves them as they are.
    showsNextSteps.set(report->status == BuildReport::Status::succeeded);
  }
  console.flush();
  // The list is emptied before the calls. A waiter that starts a new run and adds another waiter
  // therefore doesn't change the list being walked, and the new one waits for its own run.
  for (auto& waiter : std::exchange(programWaiters_, {})) waiter();
}

void WorkspaceModel::stopProgramming() {
  // Asks for the end and doesn't wait for it. Between runs programTask is empty and the call does
  // nothing.
  if (programTask) programTask->cancel();
}

// Builds a string that is only compared, so that a change of board, device or port shows up as a
// different text. Board b with IDs 0x1a and 0x2b, serial S1 and location 0x100 gives "b 001a:002b
// S1 at 00000100".
std::string WorkspaceModel::programmingRoute() const {
  std::string route = project.get() ? project.get()->project.boardId.value_or("") : "";
  const auto detected = projectBoard().detectProjectBoard();
  if (!detected) {
    // A flash confirmed through one adapter doesn't hold for another.
    const auto choice = projectBoard().networkRouteOptions();
    if (const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value)) return route + " " + use->route.identifier();
    return route + " (not detected)";
  }
  const auto& device = detected->device;
  return route + fmt::format(" {:04x}:{:04x} {} at {:08x}", device.vendorID, device.productID,
                             device.serial.value_or(""), device.locationID);
}

void WorkspaceModel::forgetFlashConfirmationOnNewRoute() {
  // A confirmation counts for the route it was given on. On another one it is dropped, and the
  // next flash write asks again.
  if (flashConfirmed && programmingRoute() != flashConfirmedRoute_) flashConfirmed = false;
}

void WorkspaceModel::programOrBuildAndProgram(std::optional<ProgrammingTarget> target, bool build) {
  // Has to come before the test below, or a confirmation given for another board would let this
  // write through. The request keeps the build flag, so answerFlashRequest can continue with what
  // was asked for.
  if (target == ProgrammingTarget::flash) forgetFlashConfirmationOnNewRoute();
  if (target == ProgrammingTarget::flash && !flashConfirmed) {
    flashRequest.set(FlashRequest{.build = build, .dataOnly = false});
    return;
  }
  if (build) programAfterBuild(target);
  else program(target, false);
}

void WorkspaceModel::writeFlashData() {
  // Same order as for the bitstream: a confirmation for another route is dropped first, and then
  // the question is asked if none is left.
  forgetFlashConfirmationOnNewRoute();
  if (!flashConfirmed) flashRequest.set(FlashRequest{.build = false, .dataOnly = true});
  else program(ProgrammingTarget::flash, true);
}

void WorkspaceModel::answerFlashRequest(bool confirmed) {
  const auto request = flashRequest.get();
  if (!request) return;
  // Cleared before anything is started, so a second answer finds no request and does nothing.
  flashRequest.set(std::nullopt);
  if (!confirmed) return;
  flashConfirmed = true;
  // The route has to be recorded before the run is called: programOrBuildAndProgram compares it
  // with the current one and would otherwise ask the same question again.
  flashConfirmedRoute_ = programmingRoute();
  if (request->dataOnly) program(ProgrammingTarget::flash, true);
  else programOrBuildAndProgram(ProgrammingTarget::flash, request->build);
}

void WorkspaceModel::programAfterBuild(std::optional<ProgrammingTarget> target) {
  if (!canBuildAndProgram()) return;
  // Set before the build starts, so that a build can't finish without it. The weak pointer keeps
  // the callback from holding the workspace.
  builds().afterSuccessfulBuild = [weak = weak_from_this(), target] {
    if (const auto self = weak.lock()) self->program(target, false);
  };
  // If the build doesn't start, the callback is removed. Left in place, it would program the board
  // after some later build.
  if (!builds().build()) builds().afterSuccessfulBuild = nullptr;
}

// Makes the same checks as program, but gives the reason to the caller instead of the console, and
// runs nothing until the user has agreed. The returned handle is that of the call, not of the
// programming run; cancelling it withdraws an open question.
TaskHandle WorkspaceModel::runProgramming(std::optional<ProgrammingTarget> requested, bool dataOnly,
                                          std::string requester, ProgramAnswer answer) {
  const TaskHandle call = TaskHandle::start();
  // Answers at once and still returns the handle, so callers get one whether or not a question
  // follows.
  const auto fail = [&](std::string_view text) {
    answer(ProgramOutcome{ProgramOutcome::Failed{std::string(text)}});
    return call;
  };
  const auto settings = projectBoard().effectiveProgrammerSettings();
  if (!settings) return fail(noProgrammerText);
  if (isRunBusy()) return fail(runBusyText);
  const ProgrammingTarget target =
      dataOnly ? ProgrammingTarget::flash : requested.value_or(settings->target.value_or(ProgrammingTarget::sram));
  const auto bitstream = lastRun.get() ? lastRun.get()->bitstreamPath(target == ProgrammingTarget::flash) : std::nullopt;
  // Hashed now, so that the question and the later write refer to the same bytes. The check before
  // the write hashes the file again.
  const auto sha256 = bitstream ? bitstreamSHA256(rootURL, *bitstream) : std::nullopt;
  // A hash exists only if there was a path, so the dereference after it is reached only with one.
  if (!sha256 || !std::filesystem::is_regular_file(rootURL / *bitstream)) return fail(noBitstreamText);
  if (!dataOnly && isUncompressedMachXO2Bitstream(target, *bitstream)) return fail(uncompressedMachXO2Text);
  const auto images = flashDataLayout(target, dataOnly);
  if (dataOnly || !images.empty())
    if (const auto issues = checkFlashData(); !issues.empty()) return fail(issues.front().message());
  const auto detected = projectBoard().detectProjectBoard();
  std::optional<NetworkJTAGAdapter> adapter;
  std::optional<NetworkBoard> uploadBoard;
  // As in program, a board on USB comes first. Here a missing route is an error, while program
  // would go ahead without one.
  if (!detected) {
    const auto choice = projectBoard().networkRouteOptions();
    if (const auto* ask = std::get_if<NetworkRoute::Choice::Ask>(&choice.value))
      return fail(projectBoard().wifiAdapterNotice(ask->routes, true));
    const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value);
    if (!use) return fail(notDetectedText);
    if (const auto* board = std::get_if<NetworkBoard>(&use->route.value)) {
      // An upload board takes no flash data, so a request that would bring some is refused before
      // the user is asked.
      if (dataOnly || !images.empty()) return fail(board->name + std::string(uploadFlashDataForAgentText));
      uploadBoard = *board;
    } else {
      adapter = std::get<NetworkJTAGAdapter>(use->route.value);
    }
  }

  ProgramRequest request;
  request.requester = std::move(requester);
  request.bitstream = *bitstream;
  request.built = lastRun.get()->started;
  request.target = target;
  request.dataOnly = dataOnly;
  // What starts the run once the user said yes.
  std::function<std::optional<TaskHandle>(WorkspaceModel&)> start;
  if (uploadBoard) {
    request.board = projectBoard().networkBoardDisplayName(*uploadBoard);
    request.device = uploadBoard->name + " on Wi-Fi, " + uploadBoard->displayHost();
    request.commandLine = uploadCommandLine(*uploadBoard);
    request.overNetwork = true;
    // Time passes while the question is open, so whether programming is possible is tested again
    // at the start.
    start = [board = *uploadBoard, path = *bitstream](WorkspaceModel& model) -> std::optional<TaskHandle> {
      if (!model.canProgram()) return std::nullopt;
      return model.networkProgram(board, path);
    };
  } else {
    ProgrammerController controller;
    controller.resolver = makeResolver();
    // The plan points into this local copy. That holds because the plan is used only within this
    // block; what outlives it is copied into the request.
    ProjectFile file = *project.get();
    file.project.programmer = settings;
    const auto plan = controllerRequest(&file, *bitstream, requested, dataOnly, detected, adapter, images);
    // The text has to match what the run will really do, since it is compared again before the
    // write. A Wi-Fi adapter rules the native load out.
    const auto lines = !adapter && loadsNatively(target, detected, plan.flashData, dataOnly)
                           ? std::expected<std::string, ProgrammerController::Failure>(
                                 nativeCommandText(*bitstream, target, plan.flashData, dataOnly))
                           : controller.commandLines(plan);
    if (!lines) return fail(lines.error().message());
    if (adapter) {
      request.board = projectBoard().boardDisplayName(project.get()->project.boardId.value_or(""));
      request.device = adapter->name + ", Wi-Fi JTAG at " + adapter->toolHost();
    } else {
      request.board = detected->board ? projectBoard().boardDisplayName(*detected->board) : "";
      request.device = detected->device.label();
    }
    request.commandLine = *lines;
    request.flashData = plan.flashData;
    // Passes the target worked out above, so a change of the default in the settings while the
    // question is open doesn't send the run elsewhere.
    start = [target, dataOnly](WorkspaceModel& model) { return model.program(target, dataOnly); };
  }
  // What the user agrees to, held for comparison: the USB device if there is one, the path, the
  // hash and the exact command lines.
  auto binding = std::make_shared<ProgramBinding>(ProgramBinding{
      detected ? std::optional(detected->device) : std::nullopt, *bitstream, *sha256, request.commandLine});

  askProgram(request, [weak = weak_from_this(), request, binding, start, answer](bool allowed) {
    const auto self = weak.lock();
    // The question is settled, so cancelling the call no longer withdraws anything.
    if (self) self->programQuestionCancel_.reset();
    if (!allowed || !self || self->closed_) return answer(ProgramOutcome{ProgramOutcome::Declined{}});
    // Set only for the duration of the start. program takes it out itself; an upload over the
    // network doesn't, so it is cleared again afterwards and can't pass to another run.
    self->confirmedBinding_ = binding;
    // Remembered before the start, so the waiter can tell a newly recorded run from the old one.
    const auto before = self->lastRun.get();
    const bool started = start(*self).has_value();
    self->confirmedBinding_ = nullptr;
    if (!started) return answer(self->programOutcome(request, false));
    // The waiter is stored in the workspace itself, so it holds a plain pointer: a shared one
    // would make the workspace keep itself alive.
    self->programWaiters_.push_back([self = self.get(), request, answer, before] {
      // A run that ended without recording anything (a password question
      // cancelled) must not pass off the earlier run as this one.
      if (self->lastRun.get() == before && !self->buildError.get())
        return answer(ProgramOutcome{ProgramOutcome::Failed{std::string(programNotStartedText)}});
      answer(self->programOutcome(request, true));
    });
  });
  // Cancelling the agent's call while the question is open withdraws it.
  programQuestionCancel_ = std::make_unique<std::stop_callback<std::function<void()>>>(
      call.token(), std::function<void()>([weak = weak_from_this(), id = request.id, &main = main_] {
        // A stop callback runs on the thread that requests the stop, so the answer is posted to
        // the main executor.
        main.post([weak, id] {
          const auto self = weak.lock();
          // By the time this runs, the question may have been answered or replaced. Comparing the
          // id keeps a late cancel from declining a different request.
          if (self && self->programRequest.get() && self->programRequest.get()->id == id) self->answerProgram(false);
        });
      }));
  return call;
}

// ---- Project board -----------------------------------------------------------

}  // namespace quarnel
