// The state every capability of a project window shares: the window's
// background work, its questions, its run state and its probe holders.

#include "workspace/WorkspaceContext.hpp"

#include "flow/RunHistory.hpp"
#include "project/ClaudeFolderSettings.hpp"
#include "project/RunTrust.hpp"
#include "jtag/VXJTAGUSBLink.hpp"
#include "support/ByteCountText.hpp"
#include "support/FileContainment.hpp"
#include "support/Files.hpp"
#include "support/FreedMemory.hpp"
#include "workspace/ConsoleLine.hpp"
#include "workspace/TextEditorDocument.hpp"

#include <cstdlib>

namespace quarnel {

// Fills in each service the caller left out, so the rest of the class can call them without
// checking. Members are initialised in declaration order, so makeResolver, which reads `services`,
// has to be declared before services_, which moves from it.
WorkspaceContext::WorkspaceContext(Path root, Executor& main, WorkspaceServices services)
    : rootURL(std::move(root)),
      makeResolver(services.makeResolver ? services.makeResolver : [] { return ToolResolver{}; }),
      main_(main),
      services_(std::move(services)) {
  // Test and preview runs touch no settings and never the user's keyring.
  if (!services_.isTestRun) services_.isTestRun = std::getenv("QUARNEL_TESTING") != nullptr;
  // Has to come before the next line: a test run that was given settings keeps them as its trust
  // store, although services_.settings is then cleared.
  if (!services_.trustStore) services_.trustStore = services_.settings;
  if (*services_.isTestRun) services_.settings = nullptr;
  if (!services_.makeEditorDocument)
    services_.makeEditorDocument = [](const std::string& text, Language) {
      // The default document takes the text and ignores the language.
      return std::make_shared<TextEditorDocument>(text);
    };
  if (!services_.inotify) services_.inotify = Inotify::shared();
  if (!services_.remoteHost)
    services_.remoteHost = [settings = services_.settings]() -> std::optional<RemoteHost> {
      // `settings` was captured after the test-run line above, so in a test run it is null and
      // there is no remote host.
      return settings ? RemoteHost::load(*settings) : std::nullopt;
    };
  if (!services_.networkPasswords)
    services_.networkPasswords = *services_.isTestRun ? NetworkPasswordStore::none() : NetworkPasswordStore::keychain();
  if (!services_.makeNetworkProgrammer) services_.makeNetworkProgrammer = [] { return NetworkProgrammer{}; };
  if (!services_.makeJTAGUnlock) services_.makeJTAGUnlock = [] { return JTAGAdapterUnlock{}; };
  if (!services_.serialPorts)
    services_.serialPorts = *services_.isTestRun ? std::function<std::vector<SerialPortInfo>()>([] {
      // The cast to std::function gives the conditional a common type, as two different lambdas
      // have none.
      return std::vector<SerialPortInfo>{};
    })
                                                 : [] { return SerialPortInfo::all(); };
  if (!services_.bsdlStore) services_.bsdlStore = BSDLStore::shared();
  if (!services_.pinSources) {
    PinMonitorModel::Openers openers;
    // In a test run the opener stays unset, so no real USB adapter is opened.
    if (!*services_.isTestRun) openers.native = VXJTAGUSBLink::openDevice;
    services_.pinSources = openers;
  }
}

// The loop only asks. The waiting happens after the body, when workers_ is destroyed and each
// thread is joined. Asking all of them first lets them wind down side by side instead of one after
// another.
WorkspaceContext::~WorkspaceContext() {
  // Workers hold the window weakly; ask them to stop and wait, so none
  // posts into a window that is gone.
  for (auto& [id, worker] : workers_) worker.thread.request_stop();
}

// Works on the spelling of the paths after normalising both. With the root `/p`, `/p/src/../top.v`
// gives `top.v`, `/p` itself gives an empty string, and a path outside gives nullopt. Callers must
// tell the empty string from nullopt.
std::optional<std::string> WorkspaceContext::projectRelativePath(const Path& url) const {
  const auto relative = relativeInside(url.lexically_normal(), rootURL.lexically_normal());
  if (!relative) return std::nullopt;
  return *relative == "." ? std::string() : relative->generic_string();
}

// The way back from projectRelativePath; nullopt when safeJoin refuses the relative path.
std::optional<WorkspaceContext::Path> WorkspaceContext::projectURL(std::string_view relative) const {
  auto joined = safeJoin(rootURL.lexically_normal(), relative);
  if (!joined) return std::nullopt;
  return *joined;
}

// A second holder for the same instrument replaces the first.
void WorkspaceContext::registerProbeHolder(ProbeInstrument instrument, ProbeHolder holder) {
  probeHolders_[instrument] = std::move(holder);
}

void WorkspaceContext::releaseProbeHolder(ProbeInstrument instrument) { probeHolders_.erase(instrument); }

// Only asks. The entry stays in workers_ until the worker's result is handled or stopWorkers
// removes it. An unknown id, such as that of a finished worker, does nothing.
void WorkspaceContext::stopWorker(std::uint64_t id) {
  if (const auto worker = workers_.find(id); worker != workers_.end()) worker->second.thread.request_stop();
}

// Asks all workers to stop, then waits up to `limit`. Returns true if they all ended, which
// includes having none. Workers still running after the limit keep their entries, because erasing
// one would join its thread and block past the limit.
bool WorkspaceContext::stopWorkers(std::chrono::milliseconds limit) {
  for (auto& [id, worker] : workers_) worker.thread.request_stop();
  const auto ended = [](const auto& entry) { return entry.second.running.expired(); };
  const bool all = workerEnds_.waitUntil(limit, [&] { return std::ranges::all_of(workers_, ended); });
  // Their results stay posted; a result whose worker is gone finds no entry.
  std::erase_if(workers_, ended);
  return all;
}

// Runs `work` on a thread of its own and pushes what it returns to the feed. The window is held
// weakly, so a long run doesn't keep it alive. The mark moves into the thread's closure and so
// lets stopWorkers see when the thread has ended.
void WorkspaceContext::startRun(const TaskHandle& task, const std::shared_ptr<RunFeed>& feed,
                                std::function<std::function<void()>(std::stop_token)> work) {
  const std::uint64_t id = nextWorker_++;
  addWorker(id, [&](ThreadEnds::Mark mark) {
    return std::jthread([weak = std::weak_ptr<void>(lifetime()), this, task, feed, id, work = std::move(work),
                         mark = std::move(mark)](std::stop_token windowGone) {
      // The window's end stops the run as its task's cancel does.
      const std::stop_callback stopWithWindow(windowGone, [task] { task.cancel(); });
      // The work watches the task's token alone; the callback above passes the window's stop on to
      // it, so one token covers both ways of stopping.
      auto finish = work(task.token());
      feed->push([weak, this, id, finish = std::move(finish)] {
        // `this` may be used only once this lock has succeeded, and the lock is held until finish
        // has returned.
        const auto alive = weak.lock();
        if (!alive || closed_) return;  // nothing is written after the window closed
        // Erasing joins the thread, which has little left to do after its push. It is done before
        // finish, so that this worker no longer counts if finish starts or stops other work.
        workers_.erase(id);
        finish();
      });
      giveBackWhatAWorkerFreed();
    });
  });
}

void WorkspaceContext::setBuilding(bool building, std::optional<BuildReport::Phase> phase) {
  isBuilding.set(building);
  buildPhase.set(phase);
}

// Without a run, lastRun, lastSucceededRun and the comparison keep their earlier values, and
// lastRunIsLastBuild turns false to say that they don't belong to the latest build.
void WorkspaceContext::setBuildOutcome(std::optional<BuildRun> run, std::optional<std::string> error,
                                     std::optional<ProblemFix> fix) {
  lastActivity.set(Activity::build);
  if (run) {
    // First, so that whoever follows lastRun finds both new.
    if (run->status() == BuildReport::Status::succeeded) lastSucceededRun.set(*run);
    lastRun.set(std::move(run));
    refreshComparison();
  }
  // Still correct after the move above: an optional that was moved from keeps has_value() true,
  // and only its content is gone.
  lastRunIsLastBuild.set(run.has_value());
  const bool failed = error.has_value();
  buildError.set(std::move(error));
  // A fix without an error is dropped, so the two fields can't drift apart.
  buildErrorFix.set(failed ? std::move(fix) : std::nullopt);
}

// Compares lastRun with the earlier run that previousComparable picks from the history, or clears
// the comparison if there is none. The history is loaded on the calling thread.
void WorkspaceContext::refreshComparison() {
  if (!lastRun.get()) {
    lastComparison.set(std::nullopt);
    return;
  }
  const BuildRun& later = *lastRun.get();
  const auto runs = RunHistory::forProject(rootURL).loadRuns();  // newest first
  // Points into `runs`, so the comparison has to be made before that list goes out of scope.
  const BuildRun* earlier = later.previousComparable(runs);
  lastComparison.set(earlier ? std::optional(BuildComparison::make(*earlier, later)) : std::nullopt);
}

// As with builds, a failure without a run leaves the last simulation in place and only sets the
// error. Passing neither a run nor an error clears the error and its fix.
void WorkspaceContext::setSimulationOutcome(std::optional<SimulationRun> run, std::optional<std::string> error,
                                          std::optional<ProblemFix> fix) {
  if (run) lastSimulation.set(std::move(run));
  const bool failed = error.has_value();
  simulationError.set(std::move(error));
  simulationErrorFix.set(failed ? std::move(fix) : std::nullopt);
  lastActivity.set(Activity::simulation);
}

// Follows the same rules as setSimulationOutcome, on the programming fields.
void WorkspaceContext::setProgrammingOutcome(std::optional<BuildRun> run, std::optional<std::string> error,
                                             std::optional<ProblemFix> fix) {
  if (run) lastProgramming.set(std::move(run));
  const bool failed = error.has_value();
  programmingError.set(std::move(error));
  programmingErrorFix.set(failed ? std::move(fix) : std::nullopt);
  lastActivity.set(Activity::programming);
}

void WorkspaceContext::setProgramming(bool on) {
  isProgramming.set(on);
  // Turning it off leaves the errors alone, so a failure recorded before or after this call stays
  // visible.
  if (!on) return;
  showsNextSteps.set(false);
  // A new run's failure is its own: an earlier one's error isn't its outcome.
  programmingError.set(std::nullopt);
  programmingErrorFix.set(std::nullopt);
}

// A programming question that still waits for its answer counts as busy too, so that nothing else
// is started between the question and the confirmation.
bool WorkspaceContext::isRunBusy() const {
  return isBuilding.get() || isSimulating.get() || isProgramming.get() || programRequest.get().has_value();
}

// An attosecond is 1e-18 s, so a duration of 2.5e18 is shown as 2.5, always with one decimal.
std::string WorkspaceContext::secondsText(Attoseconds duration) { return localDecimal(double(duration) / 1e18, 1); }

// Clears the field as well, so a second call finds no task and does nothing.
void WorkspaceContext::cancel(Field<std::optional<TaskHandle>>& task) {
  if (task.get()) task->value().cancel();
  task.set(std::nullopt);
}

namespace {

// Storing the new waiter declines the one it replaces (OneShot's move);
// the request is written after, so the sheet shows the newest question.
template <class Request, class Answer>
void ask(Observed<std::optional<Request>>& requestField, OneShot<Answer>& answerField, Request request,
         std::function<void(Answer)> resume, Answer negative) {
  // `negative` is what the waiter gets if it is dropped without an answer, so a caller waiting on
  // a replaced question still hears back.
  answerField = OneShot<Answer>(std::move(resume), std::move(negative));
  requestField.set(std::move(request));
}

// The request is cleared and the waiter moved into a local before it is resumed. If resuming asks
// the next question, its request and waiter then land in empty fields and aren't wiped by this
// call.
template <class Request, class Answer>
void answer(Observed<std::optional<Request>>& requestField, OneShot<Answer>& answerField, Answer value) {
  requestField.set(std::nullopt);
  OneShot<Answer> waiting = std::move(answerField);
  waiting.resume(std::move(value));
}

}  // namespace

// An empty answer stands for a declined password.
void WorkspaceContext::askPassword(NetworkPasswordRequest request,
                                 std::function<void(std::optional<NetworkPasswordAnswer>)> resume) {
  ask(passwordRequest, passwordAnswer, std::move(request), std::move(resume), std::optional<NetworkPasswordAnswer>{});
}

void WorkspaceContext::answerPassword(std::optional<NetworkPasswordAnswer> value) {
  answer(passwordRequest, passwordAnswer, std::move(value));
}

// A dropped question counts as not confirmed.
void WorkspaceContext::askProgram(ProgramRequest request, std::function<void(bool)> resume) {
  ask(programRequest, programAnswer, std::move(request), std::move(resume), false);
}

void WorkspaceContext::answerProgram(bool confirmed) { answer(programRequest, programAnswer, confirmed); }

void WorkspaceContext::answerImport(ImportOutcome outcome) { answer(importRequest, importAnswer, std::move(outcome)); }

void WorkspaceContext::askCoreLicence(CoreLicenceRequest request, std::function<void(bool)> resume) {
  ask(coreLicenceRequest, coreLicenceAnswer, std::move(request), std::move(resume), false);
}

void WorkspaceContext::answerCoreLicence(bool accepted) { answer(coreLicenceRequest, coreLicenceAnswer, accepted); }

}  // namespace quarnel

namespace quarnel {

// ---- Trust ------------------------------------------------------------------

std::function<ProjectTrust::Judgement()> WorkspaceContext::trustJudgement() const {
  // A folder without a readable project file can still carry Claude Code settings.
  return [store = services_.trustStore, loaded = project.get(), root = rootURL, windowTrust = windowTrust_] {
    // The returned function uses only what it captured by value, because refreshTrust runs it in
    // the background, where the window's fields must not be read.
    const ProjectTrust trust(store);
    auto judgement = loaded ? trust.judge(loaded->file.url, loaded->project) : trust.judge(root);
    // Without a store the trust holds for this window only, and only for what it was given to.
    if (!store && windowTrust && *windowTrust == ProjectTrust::digest(judgement.untrusted)) judgement.untrusted.clear();
    return judgement;
  };
}

// Each request takes a new number, and a result counts only while its number is the latest. `done`
// is called even when the result was outdated, so it means that this judgement has finished, not
// that it was the one used.
void WorkspaceContext::refreshTrust(std::function<void()> done) {
  const auto generation = ++trustAskedFor_;
  inBackground([judge = trustJudgement()](std::stop_token) { return judge(); },
               [this, generation, done = std::move(done)](ProjectTrust::Judgement judgement) {
                 settleTrust(generation, std::move(judgement));
                 if (done) done();
               });
}

void WorkspaceContext::settleTrust(std::uint64_t generation, ProjectTrust::Judgement judgement) {
  // If judgement 4 is still running when judgeTrustNow takes number 5, the late result of 4 is
  // dropped here and can't overwrite the newer one.
  if (generation != trustAskedFor_) return;
  trustSettled_ = generation;
  trustCovered_ = std::move(judgement.covered);
  // What can't be trusted gets a new fingerprint at every judgement: the
  // banner shows it once.
  if (!ClaudeFolderSettings::showSame(untrustedSettings.get(), judgement.untrusted))
    setUntrusted(std::move(judgement.untrusted));
}

// Tells whether a batch of file events could change the trust judgement. True for anything in the
// `.claude` folder, for a covered path or one beneath it, and for new entries outside the
// project's own output folders.
bool WorkspaceContext::touchesTrust(const std::vector<FolderWatcher::Event>& batch, bool addsEntries) const {
  const auto root = canonicalPath(rootURL);
  const auto claude = root + "/.claude";
  const auto beneath = [](const std::string& path, const std::string& folder) {
    // The added slash keeps a sibling such as `/p/.claude2` from counting as part of `/p/.claude`.
    return path == folder || path.starts_with(folder + "/");
  };
  const auto covered = [&](const std::string& path) {
    // Tries the path itself, then each parent: for `/p/a/b.v` these are `/p/a` and `/p`. The loop
    // ends before the leading slash, which also keeps `at - 1` from wrapping around.
    if (trustCovered_.contains(path)) return true;
    // Within a covered folder: a file added to what a setting holds whole.
    for (auto at = path.rfind('/'); at != std::string::npos && at > 0; at = path.rfind('/', at - 1))
      if (trustCovered_.contains(path.substr(0, at))) return true;
    return false;
  };
  std::vector<std::string> paths;
  paths.reserve(batch.size());
  for (const auto& event : batch) paths.push_back(canonicalPath(event.path));
  // Every build and simulation adds entries to Quarnel's own outputs: no
  // setting's pattern matches there but what the trust lists already.
  const auto own = [&, build = root + "/" + std::string(ProjectLayout::buildFolderName),
                    state = root + "/" + std::string(ProjectLayout::stateFolderName)](const std::string& path) {
    return beneath(path, build) || beneath(path, state);
  };
  // A new file may match a setting's pattern without being listed yet, so one entry outside the
  // own folders is enough. A covered file inside those folders is still caught by the next line.
  if (addsEntries && !trustCovered_.empty() && !std::ranges::all_of(paths, own)) return true;
  return std::ranges::any_of(paths, [&](const std::string& path) { return beneath(path, claude) || covered(path); });
}

std::vector<WorkspaceContext::Path> WorkspaceContext::trustedBuildInputs() const {
  // The trailing slash leaves out the build folder itself and siblings whose names merely begin
  // the same way.
  const auto build = canonicalPath(rootURL / ProjectLayout::buildFolderName) + "/";
  std::vector<Path> inputs;
  for (const auto& path : trustCovered_)
    if (path.starts_with(build)) inputs.emplace_back(path);
  return inputs;
}

// Judges on the calling thread and returns with the result in place. The new number makes any
// judgement still under way in the background outdated.
void WorkspaceContext::judgeTrustNow() {
  const auto generation = ++trustAskedFor_;
  settleTrust(generation, trustJudgement()());
}

// Judges on the spot only if a requested judgement hasn't settled yet; otherwise the last result
// stands. The reference points into untrustedSettings and shouldn't be kept across a later
// judgement.
const std::vector<ProjectTrust::Setting>& WorkspaceContext::currentUntrusted() {
  if (trustSettled_ != trustAskedFor_) settleTrust(trustAskedFor_, trustJudgement()());
  return untrustedSettings.get();
}

// Once the project is no longer restricted, errors that were only refusals are taken away. An
// error is matched by its exact text against shownRefusals_, so a tool's own failure stays.
void WorkspaceContext::setUntrusted(std::vector<ProjectTrust::Setting> settings) {
  untrustedSettings.set(std::move(settings));
  if (isRestricted() || shownRefusals_.empty()) return;
  const auto clear = [this](Field<std::optional<std::string>>& error, Field<std::optional<ProblemFix>>& fix) {
    if (error.get() && shownRefusals_.contains(*error.get())) {
      error.set(std::nullopt);
      fix.set(std::nullopt);
    }
  };
  clear(buildError, buildErrorFix);
  clear(simulationError, simulationErrorFix);
  clear(programmingError, programmingErrorFix);
  shownRefusals_.clear();
}

void WorkspaceContext::trustProject() {
  // A copy, because the judgement at the end replaces the field. What gets trusted is the list as
  // it was last shown, so settings that have changed since aren't covered by the window's digest.
  const auto shown = untrustedSettings.get();
  if (shown.empty() || !ProjectTrust::canTrust(shown)) return;
  const auto& loaded = project.get();
  if (services_.trustStore)
    ProjectTrust(services_.trustStore).trust(loaded ? loaded->file.url : rootURL, shown);
  else
    windowTrust_ = ProjectTrust::digest(shown);
  // Judged again at once, as the user waits on it.
  judgeTrustNow();
}

// Keyed by the project file if one was read and by the folder otherwise, just as trustProject and
// isKeptRestricted do, so the three find the same record.
void WorkspaceContext::keepRestricted() {
  const auto& loaded = project.get();
  ProjectTrust(services_.trustStore).keepRestricted(loaded ? loaded->file.url : rootURL, untrustedSettings.get());
}

bool WorkspaceContext::isKeptRestricted() const {
  const auto& loaded = project.get();
  return ProjectTrust(services_.trustStore).isKeptRestricted(loaded ? loaded->file.url : rootURL, untrustedSettings.get());
}

void WorkspaceContext::openNamedFile(const Path& file) {
  // Marked before the file is selected, so that whatever select sets off already finds it among
  // the read-only files.
  if (!isInsideOnDisk(file, rootURL)) readOnlyFiles.insert(file);
  select(file);
}

// Judges again at each call, so a setting changed just before the action counts. nullopt means the
// action may go ahead; otherwise the text says why not.
std::optional<std::string> WorkspaceContext::restriction(ProjectTrust::Action action, bool byAgent) {
  judgeTrustNow();
  if (!isRestricted()) return std::nullopt;
  return ProjectTrust::refusal(action, untrustedSettings.get(), byAgent);
}

// Same steps as restriction, with the wording meant for the agent's own action.
std::optional<std::string> WorkspaceContext::agentRestriction(ProjectTrust::Action action) {
  judgeTrustNow();
  if (!isRestricted()) return std::nullopt;
  return ProjectTrust::agentRefusal(action, untrustedSettings.get());
}

// Uses the last settled list without judging again, so it is cheap but may lag behind the files.
// Use restriction before actually running something.
std::optional<std::string> WorkspaceContext::refusalAsJudged(ProjectTrust::Action action) const {
  if (untrustedSettings.get().empty()) return std::nullopt;
  return ProjectTrust::refusal(action, untrustedSettings.get());
}

// Without a loaded project there is nothing to judge, and the answer is no.
WriteWall::Trusted WorkspaceContext::runTrust(RunTrust::Run run) {
  const auto& loaded = project.get();
  if (!loaded) return WriteWall::Trusted::no;
  return RunTrust::judge(run, loaded->project, currentUntrusted());
}

void WorkspaceContext::showRefusal(const std::string& refusal) {
  // Remembered so that setUntrusted can recognise this text among the errors and clear it once the
  // project is trusted.
  shownRefusals_.insert(refusal);
  console.append(ConsoleLine::text(ConsoleLine::Style::failed, refusal));
  console.flush();
  isConsoleVisible.set(true);
  bottomTab.set(BottomTab::problems);
  trustAsked.set(true);
}

std::optional<std::string> WorkspaceContext::withheldAgentSettings() {
  const auto& untrusted = currentUntrusted();
  if (untrusted.empty()) return std::nullopt;
  return ProjectTrust::withheldAgentSettings(untrusted);
}

void WorkspaceContext::saveProjectByUser(const Project& changed,
                                         std::function<void(std::expected<void, ProjectFile::Failure>)> done) {
  // Trusted before the write, so that the reload after it finds the
  // project trusted and the banner never flickers.
  if (const auto& loaded = project.get(); loaded && !isRestricted())
    ProjectTrust(services_.trustStore).trustChange(loaded->file.url, loaded->project, changed);
  saveProject(changed, std::move(done));
}

}  // namespace quarnel
