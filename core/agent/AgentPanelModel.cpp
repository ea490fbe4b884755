/*
 * Runs one project's agent conversation: it takes a message, checkpoints the files, keeps a CLI
 * process going, and turns that process's events into a transcript, approvals, stored sessions and
 * reverts. A message goes from send to a background checkpoint, then through continueSend and
 * startSession to the CLI; pumpEvents reads the answers on a thread of their own and posts them to
 * handle. State changes on the main executor, while slow work runs elsewhere on copies and comes
 * back through weak references. The status, with sending_ and reverting_, keeps messages and
 * reverts from overlapping, and isCurrent drops what a replaced CLI still reports.
 */
#include "agent/AgentPanelModel.hpp"

#include "agent/AgentText.hpp"
#include "support/TextLines.hpp"
#include "agent/ClaudeInvocation.hpp"
#include "support/Failure.hpp"
#include "support/UserFolders.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <ranges>

namespace quarnel {

namespace {

namespace fs = std::filesystem;
using Status = AgentPanelModel::Status;

constexpr std::string_view notReady = "The agent isn\u2019t ready. See Settings \u2192 Agent.";
// The limit given to contextText when resumeSession retells a conversation that the CLI has no
// record of.
constexpr std::size_t contextLimit = 12000;

// A CLI without the option is never run with the project's settings instead, which would run their hooks.
constexpr std::string_view cannotWithholdSettings =
    "This Claude Code can\u2019t start without the project\u2019s own settings, hooks among them, so the agent "
    "doesn\u2019t run here until you choose Trust Project in the banner at the top of the window.";

std::string couldNotStart(std::string_view error) { return fmt::format("The agent couldn\u2019t be started: {}", error); }

// Picks out the images, which go to the CLI as data beside the prompt; other attachments reach it
// through promptSuffix alone.
std::vector<AgentEvent::Image> imagesOf(const std::vector<AgentAttachment>& attachments) {
  std::vector<AgentEvent::Image> images;
  for (const auto& attachment : attachments)
    if (const auto* image = std::get_if<AgentAttachment::Image>(&attachment.kind))
      images.push_back({image->mediaType, image->data});
  return images;
}

std::size_t imageCount(const std::vector<AgentAttachment>& attachments) {
  return static_cast<std::size_t>(std::ranges::count_if(
      attachments, [](const auto& a) { return std::holds_alternative<AgentAttachment::Image>(a.kind); }));
}

std::string tooManyImages() { return fmt::format("At most {} images per message.", AgentPanelModel::maximumImages); }

}  // namespace

// The model has to be owned by a shared_ptr: its background work holds weak_from_this, which is
// empty for an object without such an owner, and results would then be dropped.
std::shared_ptr<AgentPanelModel> AgentPanelModel::create(fs::path root, Services services,
                                                         std::weak_ptr<Workspace> workspace) {
  return std::shared_ptr<AgentPanelModel>(new AgentPanelModel(std::move(root), std::move(services), std::move(workspace)));
}

// Brings back the last opened conversation for display but starts no CLI. Because current is then
// set, the first message resumes that conversation instead of opening a new one.
AgentPanelModel::AgentPanelModel(fs::path root, Services services, std::weak_ptr<Workspace> workspace)
    : root_(std::move(root)), services_(std::move(services)), workspace_(std::move(workspace)) {
  store_.root = root_;
  checkpoints_.root = root_;
  sessions.set(store_.sessions());
  if (auto last = store_.lastOpenedSession()) {
    transcript.set(store_.loadTranscript(last->id));
    current.set(std::move(last));
  }
  withheldSettings.set(services_.withheldSettings());
}

AgentPanelModel::~AgentPanelModel() {
  // End the CLI first, then the pumps: they stop waiting at once instead
  // of when the CLI's output closes, which a stuck CLI may never do.
  stop();
  for (auto& pump : pumps_) pump.thread.request_stop();
  // Clearing joins the threads. A pump asked to stop hands its session to a detached thread, so
  // the join doesn't wait for the CLI's process to end.
  pumps_.clear();
}

// The change gives the index of the first turn it touched. At generation 7, a change to turn index
// 3 is noted as {8, 3}; firstChangedTurn answers 3 while the generation is 8 and 0 once another
// write moves it on.
void AgentPanelModel::changeTranscript(const std::function<std::size_t(AgentTranscript&)>& change) {
  transcript.modify([&](AgentTranscript& t) {
    // Stamped with the generation the write is about to reach, so that a
    // later whole `set` is never taken for this change.
    changedTurns_ = {transcript.generation() + 1, change(t)};
  });
}

// Falling back to 0 means that everything may have changed, so a reader that missed the note
// redraws too much rather than too little.
std::size_t AgentPanelModel::firstChangedTurn() const {
  return changedTurns_.first == transcript.generation() ? changedTurns_.second : 0;
}

// busySince marks the moment the status left idle and is kept through starting, running and
// stopping, so a change between busy states doesn't restart the clock.
void AgentPanelModel::setStatus(Status next) {
  status.set(next);
  if (next == Status::idle) busySince.set(std::nullopt);
  else if (!busySince.get()) busySince.set(services_.now());
}

Date AgentPanelModel::nowRounded() const {
  return std::chrono::floor<std::chrono::seconds>(services_.now());
}

// Sending ---------------------------------------------------------------

std::set<std::string> AgentPanelModel::checkpointPaths() {
  // Gives the design files under the root as relative paths. The slash in the prefix keeps sibling
  // folders out: with root /work/chip, /work/chip/src/top.v becomes src/top.v, while
  // /work/chip2/top.v is passed over. Without a workspace the set is empty.
  std::set<std::string> paths;
  auto workspace = workspace_.lock();
  if (!workspace) return paths;
  const auto prefix = root_.string() + "/";
  for (const auto& file : workspace->designFiles())
    if (file.string().starts_with(prefix)) paths.insert(file.string().substr(prefix.size()));
  return paths;
}

// Checks the message, then has a checkpoint taken in the background; continueSend does the rest.
// `done` gets false for a message that is refused or dropped, and the reason is in notice where
// there is one to tell.
void AgentPanelModel::send(std::string text, std::vector<AgentAttachment> attached, std::function<void(bool)> done) {
  const auto finish = [&done](bool sent) {
    if (done) done(sent);
  };
  text = trimmedOfSpace(text);
  // A send already between its checks and its write, or a revert still
  // writing files, keeps the panel from taking another message.
  if ((text.empty() && attached.empty()) || status.get() != Status::idle || sending_ || reverting_)
    return finish(false);
  if (text.empty()) text = attachmentsOnlyText;
  auto installation = services_.readiness ? services_.readiness() : std::nullopt;
  if (!installation) {
    notice.set(std::string(notReady));
    return finish(false);
  }
  // The open document is flushed before the checkpoint is posted, because the checkpoint and the
  // agent work from the files on disk. A conflict or failed save ends the send here, before any
  // state has changed.
  if (auto workspace = workspace_.lock()) {
    const auto state = workspace->flushOpenDocument();
    if (state.hasConflict) {
      notice.set("The open file was changed on disk. Resolve the conflict before sending.");
      return finish(false);
    }
    if (state.saveError) {
      notice.set(fmt::format("The open file couldn\u2019t be saved: {}", *state.saveError));
      return finish(false);
    }
  }
  notice.set(std::nullopt);
  setStatus(Status::starting);
  // sending_ outlives the status: Stop can bring the status back to idle while the checkpoint is
  // still being taken. Without this flag a second message could then set starting again, and the
  // first one's continuation would take that for its own.
  sending_ = true;
  // The captures are evaluated here, so checkpointPaths reads the workspace on the calling thread,
  // and the background task works on copies of the store and the paths.
  services_.background->post([weak = weak_from_this(), store = checkpoints_, paths = checkpointPaths(),
                              date = services_.now(), main = services_.main, text = std::move(text),
                              attached = std::move(attached), installation = std::move(*installation),
                              done = std::move(done)]() mutable {
    auto checkpoint = store.create(paths, date);
    main->post([weak, text = std::move(text), attached = std::move(attached), installation = std::move(installation),
                checkpoint = std::move(checkpoint), done = std::move(done)]() mutable {
      if (auto self = weak.lock())
        self->continueSend(std::move(text), std::move(attached), std::move(installation), std::move(checkpoint),
                           std::move(done));
      else if (done)
        done(false);
    });
  });
}

// The second half of send, back on the main executor. The session starts before the turn is opened
// and recorded: a failed start thus leaves no turn behind, and recordTurn finds the record that
// startSession makes for a new conversation.
void AgentPanelModel::continueSend(std::string text, std::vector<AgentAttachment> attached, Installation installation,
                                   std::expected<CheckpointStore::Manifest, CheckpointStore::Failure> checkpoint,
                                   std::function<void(bool)> done) {
  const auto finish = [&](bool sent) {
    sending_ = false;
    if (done) done(sent);
  };
  // Stop, a new conversation or a closed window while the checkpoint was
  // taken: the message does not go out.
  if (status.get() != Status::starting) {
    setStatus(Status::idle);
    return finish(false);
  }
  if (auto started = startSession(installation); !started) {
    setStatus(Status::idle);
    notice.set(couldNotStart(started.error()));
    return finish(false);
  }
  const auto display = AgentAttachment::listText(text, attached);
  changeTranscript([&](AgentTranscript& t) {
    t.openTurn(display);
    return t.turns.size() - 1;
  });
  // A failed checkpoint leaves the turn without a number, and checkpointForTurn then gives nothing
  // for it, so no revert can be requested.
  const auto number = checkpoint ? std::optional(checkpoint->number) : std::nullopt;
  recordTurn(display, number);
  turnCheckpoint_ = number;
  // Without a checkpoint this turn cannot be undone: say so, and let no
  // edit of it through unasked.
  turnUncheckpointed_ = !checkpoint;
  setStatus(Status::running);
  auto prompt = AgentAttachment::promptSuffix(text, attached);
  // The note about a revert is handed over once, ahead of the user's text, and isn't part of the
  // displayed turn. lastMessage_ keeps the prompt with the note in it, so a restart by
  // sessionEnded doesn't lose it.
  if (revertNote_) prompt = fmt::format("{}\n\n{}", *std::exchange(revertNote_, std::nullopt), prompt);
  auto images = imagesOf(attached);
  lastMessage_ = {prompt, images};
  if (!checkpoint)
    notice.set(fmt::format("No checkpoint could be taken, so this message can\u2019t be reverted ({}). Edits are "
                           "asked about until it ends.",
                           checkpoint.error().message()));
  // A failed write means the CLI no longer reads its input. For a resumed session, or one without
  // the project's settings, that may be the early exit sessionEnded deals with, so the message
  // counts as sent and the status stays running until that end arrives.
  if (auto written = session_->sendLine(AgentEvent::userMessageLine(prompt, images)); !written) {
    if (sessionResumed_ || !sessionLoadsProject_) return finish(true);  // the CLI's end restarts it or says why
    setStatus(Status::idle);
    notice.set(couldNotStart(written.error().message()));
    return finish(false);
  }
  finish(true);
}

// The draft and attachments are cleared once the message has really gone out; a refused send
// leaves them for another try.
void AgentPanelModel::sendDraft(std::function<void(bool)> done) {
  send(draft.get(), attachments.get(), [weak = weak_from_this(), done = std::move(done)](bool sent) {
    if (auto self = weak.lock(); self && sent) {
      self->draft.set({});
      self->attachments.set({});
    }
    if (done) done(sent);
  });
}

// Adds images up to the limit and files without one, images first. If the limit were 5 with 4
// images attached, three loaded images would find one free place, and the last two would be
// dropped with a notice.
void AgentPanelModel::addAttachments(std::vector<AgentAttachment> loaded, const std::vector<std::string>& failures) {
  const auto present = imageCount(attachments.get());
  // The comparison comes first because the counts are unsigned: taking a larger count from the
  // limit would wrap round to a huge number of free places.
  const auto free = present >= maximumImages ? 0 : maximumImages - present;
  std::vector<AgentAttachment> images, files;
  for (auto& attachment : loaded)
    (std::holds_alternative<AgentAttachment::Image>(attachment.kind) ? images : files).push_back(std::move(attachment));
  const bool dropped = images.size() > free;
  if (dropped) images.resize(free);
  attachments.modify([&](auto& list) {
    std::ranges::move(images, std::back_inserter(list));
    std::ranges::move(files, std::back_inserter(list));
  });
  // One notice is shown, and a load failure goes before the message about dropped images; of
  // several failures the first is told.
  if (!failures.empty()) notice.set(failures.front());
  else if (dropped) notice.set(tooManyImages());
}

// Loads the files in the background and adds them on the main executor. Without an image codec
// every file, an image too, is attached as a plain file. `done` runs even if the model is gone by
// then.
void AgentPanelModel::attach(std::vector<fs::path> files, std::function<void()> done) {
  services_.background->post([weak = weak_from_this(), codec = services_.imageCodec, files = std::move(files),
                              main = services_.main, done = std::move(done)]() mutable {
    AgentAttachmentLoader::Loaded loaded;
    if (codec) loaded = AgentAttachmentLoader::load(*codec, files);
    else
      for (const auto& file : files)
        loaded.attachments.push_back({.url = file, .name = file.filename().string(), .kind = AgentAttachment::File{}});
    main->post([weak, loaded = std::move(loaded), done = std::move(done)]() mutable {
      if (auto self = weak.lock()) {
        std::vector<std::string> failures;
        for (const auto& failure : loaded.failures) failures.push_back(failure.message());
        self->addAttachments(std::move(loaded.attachments), failures);
      }
      if (done) done();
    });
  });
}

void AgentPanelModel::pasteImage(std::optional<std::string> png, std::optional<std::string> tiff,
                                 std::function<void()> done) {
  services_.background->post([weak = weak_from_this(), codec = services_.imageCodec, png = std::move(png),
                              tiff = std::move(tiff), main = services_.main, done = std::move(done)]() mutable {
    // The result has three outcomes: nothing at all, which is passed over silently, an error,
    // which becomes the notice, or an image. The image limit is checked when the result lands, as
    // the list may have grown in the meantime.
    auto pasted = codec ? AgentAttachmentLoader::pastedImage(*codec, png, tiff) : std::nullopt;
    main->post([weak, pasted = std::move(pasted), done = std::move(done)]() mutable {
      auto self = weak.lock();
      if (self && pasted && !*pasted) self->notice.set(pasted->error().message());
      else if (self && pasted && imageCount(self->attachments.get()) >= maximumImages) self->notice.set(tooManyImages());
      else if (self && pasted) self->attachments.modify([&](auto& list) { list.push_back(std::move(**pasted)); });
      if (done) done();
    });
  });
}

void AgentPanelModel::removeAttachment(const Uuid& id) {
  auto list = attachments.get();
  std::erase_if(list, [&](const auto& a) { return a.id == id; });
  attachments.set(std::move(list));
}

// The CLI session --------------------------------------------------------

std::expected<void, std::string> AgentPanelModel::startSession(const Installation& installation) {
  // Makes sure a CLI that fits the current modes is running: keeps the present one when plan mode
  // and project settings are unchanged, otherwise ends it and starts another. A changed model,
  // effort or search path alone doesn't restart it and takes effect at the next start.
  withheldSettings.set(services_.withheldSettings());
  const bool loadsProject = !withheldSettings.get();
  // A change of either starts the CLI again, resuming the conversation.
  if (session_ && sessionPlanMode_ == isPlanMode.get() && sessionLoadsProject_ == loadsProject) return {};
  // stop also sets the status to idle, so callers set running after this method returns.
  stop();
  const auto id = current.get() ? current.get()->id : Uuid::random().lowerText();
  const auto bridge = services_.vintropTools();
  // A conversation that already has a record is resumed under its id. With startsFresh set, which
  // sessionEnded does when the CLI doesn't know the conversation, the same id is used for a new
  // one instead.
  const bool resume = current.get().has_value() && !startsFresh;
  const auto settings = services_.settings();
  ClaudeInvocation invocation;
  invocation.executable = installation.executable;
  invocation.projectRoot = root_;
  if (resume) invocation.start = ClaudeInvocation::Resume{id};
  else invocation.start = ClaudeInvocation::New{Uuid::parse(id).value_or(Uuid::random())};
  if (bridge) {
    invocation.bridge = bridge->url;
    invocation.allowedVintropTools = bridge->toolNames;
  }
  invocation.systemPrompt = services_.systemPrompt;
  invocation.planMode = isPlanMode.get();
  invocation.loadsProjectSettings = loadsProject;
  invocation.model = settings.model;
  invocation.effort = settings.effort;
  // The folders are joined as a search path, for example /usr/bin and /opt/bin as
  // "/usr/bin:/opt/bin"; with no folders loginShellPath keeps its default.
  if (const auto folders = services_.pathFolders(); !folders.empty()) {
    std::vector<std::string> texts;
    for (const auto& folder : folders) texts.push_back(folder.string());
    invocation.loginShellPath = fmt::format("{}", fmt::join(texts, ":"));
  }
  invocation.disablesAutoUpdater = installation.isManaged;
  invocation.pythonCaches = UserFolders::fromEnvironment().cache / "python";

  // The callback owns copies of the store and the id rather than a reference to the model, so
  // logging doesn't depend on the model's life. Stream deltas are left out of the log, and a
  // failed append doesn't disturb the session.
  auto started = AgentSession::start(invocation.request(), [store = store_, id](const AgentEvent& event,
                                                                                 const std::string& line) {
    if (!std::holds_alternative<AgentEvent::StreamDelta>(event.value)) (void)store.appendLog({line}, id);
  });
  if (!started) return std::unexpected(started.error().message());
  std::shared_ptr<AgentSession> session(std::move(*started));
  // A resumed CLI that does not know the conversation, or one that can't
  // leave the project's settings out, exits at once, and may do so before
  // this first line reaches it; the end of its process restarts the
  // conversation or says why, as for a failed prompt write.
  const bool endTellsWhy = resume || !loadsProject;
  if (auto sent = session->sendControlRequest({{"subtype", JSONValue("initialize")}, {"hooks", JSONValue(nullptr)}});
      !sent && !endTellsWhy)
    return std::unexpected(sent.error().message());
  // The record of a new conversation is made after the CLI has started and taken its first line,
  // so a failed start leaves no empty conversation as the current one.
  if (!current.get()) {
    const auto now = nowRounded();
    SessionStore::Session record;
    record.id = id;
    record.created = record.updated = now;
    current.set(std::move(record));
  }
  // Besides the session, the modes it was started with are kept: the next call compares them with
  // the wanted ones, and sessionEnded uses them to tell why a CLI ended early.
  session_ = session;
  sessionPlanMode_ = isPlanMode.get();
  sessionLoadsProject_ = loadsProject;
  sessionResumed_ = resume;
  pumpEvents(std::move(session));
  return {};
}

// Gives the session a thread that waits for its events and posts each one to the main executor,
// followed by its end. Pumps that have finished are removed first; joining them takes no real
// time, as setting the flag is the last thing they do.
void AgentPanelModel::pumpEvents(std::shared_ptr<AgentSession> session) {
  std::erase_if(pumps_, [](const Pump& pump) { return pump.finished->load(); });
  auto finished = std::make_shared<std::atomic<bool>>(false);
  // Only weak references travel to the main executor: events after the
  // model's end are dropped, and a queued event never keeps a CLI alive.
  auto pump = [weak = weak_from_this(), session, main = services_.main, finished](std::stop_token stop) mutable {
    // Posted tasks carry this weak reference as the session's identity, so that isCurrent can
    // still tell an ended session from the present one.
    const std::weak_ptr<AgentSession> which = session;
    while (auto event = session->nextEvent(stop))
      main->post([weak, which, event = std::move(*event)] {
        if (auto self = weak.lock(); self && self->isCurrent(which)) self->handle(event);
      });
    if (!stop.stop_requested()) {
      // The exit is fetched on this thread, before the post, and is posted after the last event,
      // so the main executor isn't kept waiting for the process.
      main->post([weak, which, exit = session->exit()] {
        if (auto self = weak.lock()) self->sessionEnded(which, exit);
      });
      session.reset();
    } else {
      // The model is going away and has stopped the CLI: its end (SIGKILL
      // after the grace period) is waited for without holding anyone up.
      std::thread([session = std::move(session)]() mutable { session.reset(); }).detach();
    }
    finished->store(true);
  };
  pumps_.push_back(Pump{std::jthread(std::move(pump)), std::move(finished)});
}

bool AgentPanelModel::isCurrent(const std::weak_ptr<AgentSession>& session) const {
  // Comparing owners in both directions tests for the same shared object without locking, which
  // also works when the weak reference has expired. With no current session the answer is false.
  return session_ && !session.owner_before(session_) && !session_.owner_before(session);
}

// The event goes into the transcript before anything reacts to it, so that respond finds the tool
// call there when it marks a request as allowed.
void AgentPanelModel::handle(const AgentEvent& event) {
  changeTranscript([&](AgentTranscript& t) { return t.apply(event); });
  std::visit(Overloaded{[&](const AgentEvent::Result&) { finishTurn(); },
                        [&](const AgentUsageLimits& limits) {
                          if (services_.usage) services_.usage->load(limits);
                        },
                        [&](const AgentEvent::ControlRequest& request) {
                          const auto* call = std::get_if<AgentEvent::CanUseTool>(&request.kind);
                          // An empty answer from decide means that nobody has to be asked, and the
                          // call is allowed at once with its input unchanged. Otherwise it stays
                          // pending in the transcript until approve, deny or answer is called.
                          if (call && !policy().decide(call->toolName, call->input))
                            respond(request.requestID, true, call->input, {});
                        },
                        [](const auto&) {}},
             event.value);
}

// Ends the turn after the CLI's result. Without a checkpoint the record is saved and the status
// goes idle at once; with one, both wait for the background task, and the status keeps new
// messages and reverts out until then.
void AgentPanelModel::finishTurn() {
  const auto saveCurrent = [this] {
    setStatus(Status::idle);
    if (auto record = current.get()) {
      record->updated = nowRounded();
      record->costUSD = transcript->costUSD;
      saveSession(std::move(*record));
    }
  };
  // Taking the number out leaves none behind, so a later result can't record the after state of
  // this checkpoint a second time.
  const auto number = std::exchange(turnCheckpoint_, std::nullopt);
  turnUncheckpointed_ = false;
  if (!number) return saveCurrent();
  // The state after the turn is recorded before the turn counts as
  // finished, so that no revert plan is made without it.
  services_.background->post([weak = weak_from_this(), store = checkpoints_, n = *number, main = services_.main] {
    (void)store.recordAfter(n);
    main->post([weak] {
      if (auto self = weak.lock()) {
        self->setStatus(Status::idle);
        if (auto record = self->current.get()) {
          record->updated = self->nowRounded();
          record->costUSD = self->transcript->costUSD;
          self->saveSession(std::move(*record));
        }
      }
    });
  });
}

// Handles the end of a CLI that the model still counts as its own. stop and a second interrupt let
// go of the session first, so an end they caused returns at the first check and raises no notice.
void AgentPanelModel::sessionEnded(const std::weak_ptr<AgentSession>& session, const AgentSession::Exit& exit) {
  if (!isCurrent(session)) return;
  session_.reset();
  const auto& result = exit.result;
  const auto* exited = std::get_if<Runner::Exited>(&result.termination);
  // An end is abnormal if it wasn't cancelled and the process died by a signal, timed out or gave
  // a status other than 0. Status 0 without a timeout just brings the panel back to idle; status 1
  // goes on to the checks below.
  const bool abnormal = !result.wasCancelled && (!exited || exited->status != 0 || result.timedOut);
  if (abnormal && sessionResumed_ && !startsFresh && lastMessage_ && ClaudeInvocation::isUnknownSession(exit.errorOutput)) {
    // Setting startsFresh makes this a single retry, because the next start isn't a resumed one
    // and fails this condition. The status and turnCheckpoint_ are left alone, so the repeated
    // message still belongs to the turn already open.
    startsFresh = true;
    services_.main->post([weak = weak_from_this(), message = *lastMessage_] {
      if (auto self = weak.lock()) self->resumeSession(message.first, message.second);
    });
    return;
  }
  if (abnormal && !sessionLoadsProject_ && ClaudeInvocation::isUnknownOption(exit.errorOutput, "--setting-sources")) {
    notice.set(std::string(cannotWithholdSettings));
  } else if (abnormal) {
    const auto detail = exited ? std::to_string(exited->status)
                               : fmt::format("signal {}", std::get<Runner::Signaled>(result.termination).signal);
    const auto& lines = exit.errorOutput;
    // Keeps the last five lines of the error output, or all of them when there are fewer: of 12
    // lines the last 5, of 3 lines all 3. The min keeps the start from falling before the
    // beginning.
    const auto tail = std::vector<std::string>(lines.end() - std::min<std::ptrdiff_t>(5, std::ssize(lines)), lines.end());
    notice.set(tail.empty() ? fmt::format("The agent stopped unexpectedly (exit {}).", detail)
                            : fmt::format("The agent stopped unexpectedly (exit {}):\n{}", detail, fmt::join(tail, "\n")));
  }
  turnCheckpoint_.reset();
  setStatus(Status::idle);
}

// Sends the last message again to a new CLI session, with the conversation so far put before it.
// It opens and records no turn, since continueSend has already done so for this message.
void AgentPanelModel::resumeSession(std::string text, std::vector<AgentEvent::Image> images) {
  auto installation = services_.readiness ? services_.readiness() : std::nullopt;
  if (!installation) {
    setStatus(Status::idle);
    notice.set(std::string(notReady));
    return;
  }
  setStatus(Status::starting);
  const auto context = transcript->contextText(contextLimit);
  const auto prompt =
      context.empty()
          ? text
          : fmt::format("(Quarnel: this session continues a conversation from another Mac or an earlier location of "
                        "this project. Claude Code has no record of it here, so this is what was said so far, from "
                        "Quarnel\u2019s log. The project\u2019s files are current; read them again rather than "
                        "trusting file contents described below.)\n\n{}\n\n---\n\n{}",
                        context, text);
  // A failed restart also drops the checkpoint number, so it isn't carried into the next turn's
  // end.
  const auto fail = [this](std::string_view error) {
    setStatus(Status::idle);
    turnCheckpoint_.reset();
    notice.set(couldNotStart(error));
  };
  // sessionEnded has let go of the old session and set startsFresh, so this starts a new CLI
  // session under the id of the current record.
  if (auto started = startSession(*installation); !started) return fail(started.error());
  setStatus(Status::running);
  if (auto written = session_->sendLine(AgentEvent::userMessageLine(prompt, images)); !written)
    return fail(written.error().message());
  notice.set("Claude Code had no record of this conversation on this Mac, so Quarnel started a new one and gave it "
             "the conversation so far.");
}

// Stored sessions ---------------------------------------------------------

void AgentPanelModel::recordTurn(const std::string& displayText, std::optional<std::int64_t> checkpoint) {
  // Adds the message to the stored record, where its position is what checkpointForTurn looks up.
  // The title comes from the first message and is left alone once there is one.
  auto record = current.get();
  if (!record) return;
  if (record->title.empty()) record->title = SessionStore::title(displayText);
  const auto now = nowRounded();
  record->turns.push_back({displayText, now, checkpoint});
  record->updated = now;
  (void)store_.appendLog({SessionStore::promptLine(displayText)}, record->id);
  saveSession(std::move(*record));
}

void AgentPanelModel::saveSession(SessionStore::Session session) {
  (void)store_.upsertSession(session);
  (void)store_.setLastOpened(session.id);
  // The record is moved into current, so this has to follow the store calls that still read it.
  current.set(std::move(session));
  reloadSessions();
}

void AgentPanelModel::reloadSessions() { sessions.set(store_.sessions()); }

// Stopping comes first, so that late events of the old CLI no longer count as current and can't
// write into the empty transcript. Grants, a waiting revert and its note belong to the old
// conversation and go with it; the draft and attachments stay.
void AgentPanelModel::newSession() {
  stop();
  pendingRevert.set(std::nullopt);
  revertNote_.reset();
  current.set(std::nullopt);
  transcript.set(AgentTranscript{});
  grants.set({});
  notice.set(std::nullopt);
  (void)store_.setLastOpened(std::nullopt);
}

// Shows a stored conversation without starting a CLI. With current set and startsFresh cleared,
// the next message resumes it.
void AgentPanelModel::openSession(const SessionStore::Session& session) {
  newSession();
  startsFresh = false;
  current.set(session);
  transcript.set(store_.loadTranscript(session.id));
  (void)store_.setLastOpened(session.id);
}

void AgentPanelModel::renameSession(const SessionStore::Session& session, std::string_view title) {
  (void)store_.rename(session.id, title);
  reloadSessions();
  if (current.get() && current.get()->id == session.id) {
    // The current record is taken again from the reloaded list, so it carries the title as stored.
    // If the list no longer has it, there is no current conversation.
    const auto& list = sessions.get();
    const auto found = std::ranges::find(list, session.id, &SessionStore::Session::id);
    current.set(found == list.end() ? std::nullopt : std::optional(*found));
  }
}

void AgentPanelModel::deleteSession(const SessionStore::Session& session) {
  // An open conversation is closed first, which stops its CLI before the stored data is deleted.
  if (current.get() && current.get()->id == session.id) newSession();
  (void)store_.deleteSession(session.id);
  reloadSessions();
}

std::string AgentPanelModel::shownTitle(const SessionStore::Session& session) {
  return session.title.empty() ? "Untitled Session" : session.title;
}

// Gives the first `count` sessions in the list's own order; the min lets a list of 3 answer a
// request for 5 with all 3.
std::vector<SessionStore::Session> AgentPanelModel::recentSessions(const std::vector<SessionStore::Session>& sessions,
                                                                   std::size_t count) {
  return {sessions.begin(), sessions.begin() + static_cast<std::ptrdiff_t>(std::min(count, sessions.size()))};
}

// Finds the sessions in which each search word occurs, ignoring case, somewhere in the title or
// the prompts. "timing fix" thus matches a session titled "Fix the clock" with the prompt "Check
// timing". Words match inside longer ones, and an empty search matches every session.
std::vector<SessionStore::Session> AgentPanelModel::matchingSessions(const std::vector<SessionStore::Session>& sessions,
                                                                     std::string_view search) {
  std::vector<std::string> words;
  for (auto word : lowerCased(search) | std::views::split(' '))
    if (!std::ranges::empty(word)) words.emplace_back(std::ranges::begin(word), std::ranges::end(word));
  std::vector<SessionStore::Session> matching;
  for (const auto& session : sessions) {
    auto text = session.title;
    for (const auto& turn : session.turns) text += " " + turn.prompt;
    text = lowerCased(text);
    if (std::ranges::all_of(words, [&](const auto& word) { return text.find(word) != std::string::npos; }))
      matching.push_back(session);
  }
  return matching;
}

// Approvals ---------------------------------------------------------------

std::optional<AgentPanelModel::Approval> AgentPanelModel::pendingApproval() const {
  const auto pending = transcript->pendingApprovals();
  if (pending.empty()) return std::nullopt;
  return Approval{pending.front().first, pending.front().second};
}

bool AgentPanelModel::allowsEverything() const {
  return grants->contains(PermissionPolicy::Grant{PermissionPolicy::Grant::Everything{}});
}

// Built anew for each decision, so changed settings and grants count from the next call on. While
// a turn has no checkpoint, its edit policy is ask, whatever the settings say.
PermissionPolicy AgentPanelModel::policy() const {
  const auto settings = services_.settings();
  const auto edits = turnUncheckpointed_ ? AgentSettings::EditPolicy::ask : settings.editPolicy;
  return PermissionPolicy{root_, edits, settings.bashAllowlist, grants.get()};
}

// Marks the answer in the transcript, then sends it to the CLI. With no session left the mark is
// all that happens; if the line can't be written, a notice says so.
void AgentPanelModel::respond(const std::string& requestID, bool allow, const JSONValue& input,
                              const std::string& message) {
  changeTranscript([&](AgentTranscript& t) {
    t.setApproval(requestID, allow ? AgentTranscript::ToolCall::Approval{AgentTranscript::ToolCall::Allowed{}}
                                   : AgentTranscript::ToolCall::Approval{AgentTranscript::ToolCall::Denied{message}});
    // Reports the last turn as the changed one. The check for no turns keeps the unsigned
    // subtraction from wrapping.
    return t.turns.empty() ? 0 : t.turns.size() - 1;
  });
  if (!session_) return;
  const auto line = allow ? AgentEvent::allowResponse(requestID, input) : AgentEvent::denyResponse(requestID, message, false);
  if (!session_->sendLine(line)) notice.set("The answer couldn\u2019t be sent: the agent has stopped.");
}

// Run after a new grant: calls that were waiting when it was given are tested again, and those the
// policy now lets through are answered without another question.
void AgentPanelModel::allowWaitingCalls() {
  for (const auto& [requestID, call] : transcript->pendingApprovals())
    if (!policy().decide(call.name, call.input)) respond(requestID, true, call.input, {});
}

// Allows one waiting call; a request that is no longer pending is ignored, so a second click does
// nothing. For the session, the grant is stored before the other waiting calls are tested, as the
// policy reads it from there.
void AgentPanelModel::approve(const std::string& requestID, bool forSession) {
  const auto pending = transcript->pendingApprovals();
  const auto found = std::ranges::find(pending, requestID, &std::pair<std::string, AgentTranscript::ToolCall>::first);
  if (found == pending.end()) return;
  // The call is copied because respond changes the transcript it came from.
  const auto call = found->second;
  if (forSession) grants.modify([&](auto& set) { set.insert(PermissionPolicy::grant(call.name, call.input)); });
  respond(requestID, true, call.input, {});
  if (forSession) allowWaitingCalls();
}

// The grant is stored even if this request has been answered already. The named call is approved
// without a grant of its own, since this one covers the session.
void AgentPanelModel::allowEverything(const std::string& requestID) {
  grants.modify([](auto& set) { set.insert(PermissionPolicy::Grant{PermissionPolicy::Grant::Everything{}}); });
  approve(requestID, false);
  allowWaitingCalls();
}

// Takes back this one grant and leaves the narrower ones. Calls already allowed aren't recalled;
// later ones are decided without it.
void AgentPanelModel::revokeEverything() {
  auto set = grants.get();
  set.erase(PermissionPolicy::Grant{PermissionPolicy::Grant::Everything{}});
  grants.set(std::move(set));
}

// The reason goes both into the transcript and to the CLI, and a blank one is replaced by a fixed
// sentence.
void AgentPanelModel::deny(const std::string& requestID, std::string_view reason) {
  auto message = trimmedOfSpace(reason);
  if (message.empty()) message = "The user denied this.";
  respond(requestID, false, JSONValue(), message);
}

// Answers the agent's questions by allowing the call with an input that carries the answers. If
// the request isn't waiting, its input doesn't parse as questions, or the answers don't produce an
// input, nothing is sent and a waiting request stays open.
void AgentPanelModel::answer(const std::string& requestID, const AgentQuestions::Answers& answers) {
  const auto pending = transcript->pendingApprovals();
  const auto found = std::ranges::find(pending, requestID, &std::pair<std::string, AgentTranscript::ToolCall>::first);
  if (found == pending.end()) return;
  const auto questions = AgentQuestions::parse(found->second.input);
  if (!questions) return;
  auto input = questions->answersJSON(found->second.input, answers);
  if (!input) return;
  respond(requestID, true, *input, {});
}

// The content is made in the background because it may read project files. The task holds copies
// and no reference to the model, so `done` is called even after the model has gone.
void AgentPanelModel::loadApprovalContent(const Approval& approval, std::function<void(AgentApprovalContent)> done) {
  services_.background->post([call = approval.call, root = root_, main = services_.main, done = std::move(done)]() mutable {
    auto content = AgentApprovalContent::make(call, EditPreview::fileReader(root));
    main->post([content = std::move(content), done = std::move(done)]() mutable { done(std::move(content)); });
  });
}

// Stopping ----------------------------------------------------------------

void AgentPanelModel::interrupt() {
  // The first call asks the CLI to interrupt its turn and ends the process if that request fails;
  // a second one, while stopping, lets go of it at once. During starting there may be no session
  // yet: the changed status alone then makes continueSend drop the message.
  switch (status.get()) {
    case Status::starting:
    case Status::running:
      setStatus(Status::stopping);
      if (session_ && !session_->interrupt() && session_) session_->stop();
      break;
    case Status::stopping:
      // The CLI is ended and let go at once: a result or end of it still
      // on its way must not finish, or take, the next message's turn.
      if (session_) session_->stop();
      session_.reset();
      turnCheckpoint_.reset();
      setStatus(Status::idle);
      break;
    case Status::idle: break;
  }
}

void AgentPanelModel::trustChanged() {
  withheldSettings.set(services_.withheldSettings());
  // A message on its way starts the CLI afresh anyway.
  if (!withheldSettings.get() || !session_ || !sessionLoadsProject_ || status.get() == Status::starting) return;
  stop();
  notice.set("The agent was stopped because this project\u2019s settings changed since you trusted them; until you "
             "choose Trust Project again in the banner at the top of the window, the next message starts Claude Code "
             "without them.");
}

// Ends the CLI and lets go of it, so that its end isn't reported as unexpected. sending_ isn't
// touched here; a send in progress sees the changed status in continueSend and clears the flag
// itself.
void AgentPanelModel::stop() {
  if (session_) {
    session_->closeInput();
    session_->stop();
  }
  session_.reset();
  setStatus(Status::idle);
}

// Reverting ---------------------------------------------------------------

std::optional<std::int64_t> AgentPanelModel::checkpointForTurn(std::int64_t turn) const {
  const auto& record = current.get();
  if (!record || turn < 1 || turn > std::ssize(record->turns)) return std::nullopt;
  return record->turns[static_cast<std::size_t>(turn - 1)].checkpoint;
}

// Works out what a revert would do and puts it into pendingRevert; no file is written until
// confirmRevert. A plan with nothing to restore or remove becomes a notice instead.
void AgentPanelModel::requestRevert(std::int64_t turn, std::function<void()> done) {
  const auto number = checkpointForTurn(turn);
  if (status.get() != Status::idle || sending_ || reverting_ || !number) {
    if (done) done();
    return;
  }
  services_.background->post([weak = weak_from_this(), store = checkpoints_, n = *number, turn, main = services_.main,
                              done = std::move(done)]() mutable {
    // The plan is computed in this capture, on the background executor, and only its result
    // travels to the main one.
    main->post([weak, turn, plan = store.revertPlan(n), done = std::move(done)] {
      if (auto self = weak.lock()) {
        if (!plan) self->notice.set(fmt::format("The checkpoint couldn\u2019t be read: {}", plan.error().message()));
        else if (plan->restore.empty() && plan->remove.empty())
          self->notice.set("Nothing to revert: the files are as they were before this message.");
        else self->pendingRevert.set(PendingRevert{turn, *plan});
      }
      if (done) done();
    });
  });
}

// Carries out the waiting plan. If the agent is busy the plan stays in place, so the user can
// confirm again after stopping it.
void AgentPanelModel::confirmRevert(bool deleteAddedFiles, const std::set<std::string>& confirmed,
                                    std::function<void()> done) {
  const auto finish = [&] {
    if (done) done();
  };
  if (!pendingRevert.get()) return finish();
  // Files are only written while the agent is not working on them.
  if (status.get() != Status::idle || sending_ || reverting_) {
    notice.set("Stop the agent before reverting.");
    return finish();
  }
  // Copied before pendingRevert is cleared, as the plan is still needed below.
  const auto pending = *pendingRevert.get();
  pendingRevert.set(std::nullopt);
  const auto plan = pending.plan.confirming(confirmed);
  // Without deleteAddedFiles this list is empty: added files stay on disk, and neither the count
  // nor the note mentions them as deleted.
  auto deleted = deleteAddedFiles ? plan.remove : std::vector<std::string>{};
  // Held until the result is back on the main executor, so that no message or second revert starts
  // while files are being written.
  reverting_ = true;
  services_.background->post([weak = weak_from_this(), store = checkpoints_, plan, deleted, turn = pending.turn,
                              main = services_.main, done = std::move(done)]() mutable {
    auto reverted = store.revert(plan.checkpoint, plan.restore, deleted);
    main->post([weak, plan, deleted, turn, reverted, done = std::move(done)]() mutable {
      auto self = weak.lock();
      if (!self) {
        if (done) done();
        return;
      }
      self->reverting_ = false;
      if (!reverted) {
        self->notice.set(fmt::format("The revert failed: {}", reverted.error().message()));
        if (done) done();
        return;
      }
      // Runs after the workspace has reloaded, or at once without one. The note waits in
      // revertNote_ for the next message. With 3 files restored and 1 deleted for turn 2, the
      // notice reads "Reverted 4 files to before message 2."
      auto conclude = [weak, plan, deleted, turn, done = std::move(done)] {
        if (auto self = weak.lock()) {
          self->revertNote_ = revertNoteText(turn, plan.restore, deleted, plan.keep);
          self->notice.set(fmt::format("Reverted {} files to before message {}.", plan.restore.size() + deleted.size(), turn));
        }
        if (done) done();
      };
      if (auto workspace = self->workspace_.lock()) workspace->reloadAfterRevert(std::move(conclude));
      else conclude();
    });
  });
}

// Writes the note that tells the agent its knowledge of the files is out of date. Empty lists get
// no line: for turn 2 with a.v and b.v restored and nothing else, the opening sentence is followed
// by "Restored: a.v, b.v" alone.
std::string AgentPanelModel::revertNoteText(std::int64_t turn, const std::vector<std::string>& restored,
                                            const std::vector<std::string>& deleted,
                                            const std::vector<std::string>& kept) {
  std::vector<std::string> lines{fmt::format(
      "[Quarnel] The user reverted the project to the state before their message {} of this session. Re-read files "
      "before editing them.",
      turn)};
  if (!restored.empty()) lines.push_back(fmt::format("Restored: {}", fmt::join(restored, ", ")));
  if (!deleted.empty()) lines.push_back(fmt::format("Deleted: {}", fmt::join(deleted, ", ")));
  if (!kept.empty()) lines.push_back(fmt::format("Kept as the user changed them: {}", fmt::join(kept, ", ")));
  return fmt::format("{}", fmt::join(lines, "\n"));
}

}  // namespace quarnel
