#pragma once
// The state and operations behind one window's Agent panel, without Qt:
// the conversation shown, the composer's draft and attachments, the
// project's stored conversations, approvals and questions, Stop, and
// reverting the project to before a message. It lives on the main
// executor; the CLI's events, checkpoint work and file reads happen
// elsewhere and come back through it.

#include "agent/AgentApprovalContent.hpp"
#include "agent/AgentAttachment.hpp"
#include "agent/AgentAttachmentLoader.hpp"
#include "agent/AgentQuestions.hpp"
#include "agent/AgentSession.hpp"
#include "agent/AgentSettings.hpp"
#include "agent/AgentTranscript.hpp"
#include "agent/AgentUsageStore.hpp"
#include "agent/CheckpointStore.hpp"
#include "agent/PermissionPolicy.hpp"
#include "agent/SessionStore.hpp"
#include "support/Date.hpp"
#include "support/Executor.hpp"
#include "support/Observed.hpp"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quarnel {

class AgentPanelModel : public std::enable_shared_from_this<AgentPanelModel> {
 public:
  enum class Status { idle, starting, running, stopping };

  struct Approval {
    std::string requestID;
    AgentTranscript::ToolCall call;
    friend bool operator==(const Approval&, const Approval&) = default;
  };
  struct PendingRevert {
    std::int64_t turn = 0;
    CheckpointStore::RevertPlan plan;
    friend bool operator==(const PendingRevert&, const PendingRevert&) = default;
  };
  /// The CLI that a ready agent setup carries.
  struct Installation {
    std::filesystem::path executable;
    bool isManaged = false;  ///< installed and updated by the application
  };
  struct Bridge {
    std::filesystem::path url;
    std::vector<std::string> toolNames;  ///< app tools the CLI may call without asking
  };

  /// What the panel needs of its project window. The window implements
  /// it; the panel holds it weakly.
  class Workspace {
   public:
    struct DocumentState {
      bool hasConflict = false;               ///< the file changed on disk under unsaved edits
      std::optional<std::string> saveError;   ///< why the last save failed
    };
    virtual ~Workspace() = default;
    /// Writes the open document's pending edits and says what keeps a
    /// message from going out.
    virtual DocumentState flushOpenDocument() = 0;
    /// The project's sources, constraints, testbenches and project file.
    virtual std::vector<std::filesystem::path> designFiles() = 0;
    /// Re-reads the open document's file and rescans the project folder;
    /// `done` runs on the main executor when the rescan is over.
    virtual void reloadAfterRevert(std::function<void()> done) = 0;
  };

  struct Services {
    Executor* main = nullptr;        ///< where the model lives
    Executor* background = nullptr;  ///< checkpoint work
    /// The CLI to start, or absent while the agent setup is not ready.
    std::function<std::optional<Installation>()> readiness;
    std::function<AgentSettings()> settings = [] { return AgentSettings{}; };
    std::function<std::optional<Bridge>()> vintropTools = [] { return std::nullopt; };
    std::function<std::vector<std::filesystem::path>()> pathFolders = [] { return std::vector<std::filesystem::path>{}; };
    /// Why the CLI starts without the project folder's own settings: a
    /// sentence while the project waits for the user's trust, none once
    /// it is trusted. Asked before every start.
    std::function<std::optional<std::string>()> withheldSettings = [] { return std::nullopt; };
    std::string systemPrompt;
    /// The application's one store of plan usage limits; none: reports are dropped.
    AgentUsageStore* usage = nullptr;
    std::function<Date()> now = [] { return std::chrono::system_clock::now(); };
    /// Decodes and encodes attached images; none: images attach as files.
    std::shared_ptr<const AgentAttachmentLoader::ImageCodec> imageCodec;
  };

  static constexpr std::size_t maximumImages = 10;
  static constexpr std::string_view attachmentsOnlyText = "Look at the attachments.";

  /// A model for the project at `root`; restores the last opened session.
  static std::shared_ptr<AgentPanelModel> create(std::filesystem::path root, Services services,
                                                 std::weak_ptr<Workspace> workspace = {});
  ~AgentPanelModel();
  AgentPanelModel(const AgentPanelModel&) = delete;
  AgentPanelModel& operator=(const AgentPanelModel&) = delete;

  // Observed state the views read. The views write `draft`, `isPlanMode`,
  // `notice` (none, to dismiss) and `pendingRevert` (none, to cancel).
  Observed<AgentTranscript> transcript;
  Observed<Status> status{Status::idle};
  Observed<std::optional<Date>> busySince;
  Observed<std::vector<SessionStore::Session>> sessions;
  Observed<std::optional<SessionStore::Session>> current;
  Observed<std::string> draft;
  Observed<std::vector<AgentAttachment>> attachments;
  Observed<bool> isPlanMode{false};
  Observed<std::optional<std::string>> notice;
  Observed<std::set<PermissionPolicy::Grant>> grants;
  Observed<std::optional<PendingRevert>> pendingRevert;
  /// Why the CLI runs without the project's own settings, as last asked.
  Observed<std::optional<std::string>> withheldSettings;

  /// The first turn the latest told change of `transcript` touched; the
  /// turns before it are as they were. 0 after the transcript was set whole.
  std::size_t firstChangedTurn() const;

  const std::filesystem::path& root() const { return root_; }
  CheckpointStore& checkpoints() { return checkpoints_; }
  SessionStore& store() { return store_; }
  /// Where the rate-limit reports of this panel's CLI go (the usage bars read it).
  AgentUsageStore* usage() const { return services_.usage; }
  /// The next start begins a new CLI conversation instead of resuming.
  bool startsFresh = false;

  // Sending (the answer comes through `done`, on the main executor).
  void send(std::string text, std::vector<AgentAttachment> attachments, std::function<void(bool)> done = {});
  void sendDraft(std::function<void(bool)> done = {});
  /// Loads dropped or picked files off the main executor, then adds them.
  void attach(std::vector<std::filesystem::path> files, std::function<void()> done = {});
  /// Adds the pasteboard's image (its PNG data, else its TIFF data).
  void pasteImage(std::optional<std::string> png, std::optional<std::string> tiff, std::function<void()> done = {});
  /// Adds attachments already loaded, keeping at most 10 images.
  void addAttachments(std::vector<AgentAttachment> loaded, const std::vector<std::string>& failures);
  void removeAttachment(const Uuid& id);

  /// Acts on one event of the running CLI: folds it into the transcript,
  /// finishes the turn, answers what the policy allows. The CLI's events
  /// arrive here on the main executor.
  void handle(const AgentEvent& event);

  // Approvals and questions.
  std::optional<Approval> pendingApproval() const;
  bool allowsEverything() const;
  PermissionPolicy policy() const;
  void approve(const std::string& requestID, bool forSession);
  void allowEverything(const std::string& requestID);
  void revokeEverything();
  void deny(const std::string& requestID, std::string_view reason);
  void answer(const std::string& requestID, const AgentQuestions::Answers& answers);
  /// The approval sheet's content, made once off the main executor (the
  /// edit preview reads the file) and handed to `done` on it.
  void loadApprovalContent(const Approval& approval, std::function<void(AgentApprovalContent)> done);

  /// The project's trust changed: `withheldSettings` follows, and a CLI
  /// that loaded the project's settings is stopped once they wait for
  /// trust again.
  void trustChanged();

  // Stopping and the session list.
  void interrupt();
  void stop();
  void newSession();
  void openSession(const SessionStore::Session& session);
  void renameSession(const SessionStore::Session& session, std::string_view title);
  void deleteSession(const SessionStore::Session& session);

  /// The title a session is shown with.
  static std::string shownTitle(const SessionStore::Session& session);
  /// The first `count` sessions: the list is stored newest first.
  static std::vector<SessionStore::Session> recentSessions(const std::vector<SessionStore::Session>& sessions,
                                                           std::size_t count = 15);
  /// The sessions whose title and prompts hold every space-separated word
  /// of `search`, ignoring case, in list order.
  static std::vector<SessionStore::Session> matchingSessions(const std::vector<SessionStore::Session>& sessions,
                                                             std::string_view search);

  // Reverting.
  std::optional<std::int64_t> checkpointForTurn(std::int64_t turn) const;
  void requestRevert(std::int64_t turn, std::function<void()> done = {});
  /// `confirmed`: the paths the user confirmed where the plan asks (see
  /// RevertPlan::needsConfirmation); the others are kept.
  void confirmRevert(bool deleteAddedFiles, const std::set<std::string>& confirmed = {},
                     std::function<void()> done = {});
  static std::string revertNoteText(std::int64_t turn, const std::vector<std::string>& restored,
                                    const std::vector<std::string>& deleted, const std::vector<std::string>& kept);
  const std::optional<std::string>& revertNote() const { return revertNote_; }
  /// Whether the CLI session runs (for views and tests).
  bool hasSession() const { return session_ != nullptr; }
  /// The running CLI's process id, which is also its process group.
  std::optional<int> processID() const { return session_ ? std::optional(session_->pid()) : std::nullopt; }
  /// Whether the turn in progress went out without a checkpoint.
  bool turnIsUncheckpointed() const { return turnUncheckpointed_; }
  /// How many event pumps are kept: finished ones go at the next start.
  std::size_t pumpCount() const { return pumps_.size(); }

 private:
  AgentPanelModel(std::filesystem::path root, Services services, std::weak_ptr<Workspace> workspace);

  void setStatus(Status next);
  /// Changes the transcript in place; `change` returns the first turn it touched.
  void changeTranscript(const std::function<std::size_t(AgentTranscript&)>& change);
  void continueSend(std::string text, std::vector<AgentAttachment> attachments, Installation installation,
                    std::expected<CheckpointStore::Manifest, CheckpointStore::Failure> checkpoint,
                    std::function<void(bool)> done);
  std::expected<void, std::string> startSession(const Installation& installation);
  void pumpEvents(std::shared_ptr<AgentSession> session);
  void finishTurn();
  void sessionEnded(const std::weak_ptr<AgentSession>& session, const AgentSession::Exit& exit);
  bool isCurrent(const std::weak_ptr<AgentSession>& session) const;
  void resumeSession(std::string text, std::vector<AgentEvent::Image> images);
  void recordTurn(const std::string& displayText, std::optional<std::int64_t> checkpoint);
  void saveSession(SessionStore::Session session);
  void reloadSessions();
  void respond(const std::string& requestID, bool allow, const JSONValue& input, const std::string& message);
  void allowWaitingCalls();
  std::set<std::string> checkpointPaths();
  Date nowRounded() const;

  std::filesystem::path root_;
  Services services_;
  std::weak_ptr<Workspace> workspace_;
  SessionStore store_;
  CheckpointStore checkpoints_;
  std::shared_ptr<AgentSession> session_;
  bool sessionPlanMode_ = false;
  bool sessionLoadsProject_ = false;
  bool sessionResumed_ = false;
  bool sending_ = false;    // a send between its checks and its write
  bool reverting_ = false;  // a revert runs off the main executor
  bool turnUncheckpointed_ = false;
  std::optional<std::pair<std::string, std::vector<AgentEvent::Image>>> lastMessage_;
  std::optional<std::int64_t> turnCheckpoint_;
  std::optional<std::string> revertNote_;
  std::pair<std::uint64_t, std::size_t> changedTurns_;  // the transcript's generation, the first turn
  // One thread per CLI started, handing its events to the main executor.
  struct Pump {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::vector<Pump> pumps_;
};

}  // namespace quarnel
