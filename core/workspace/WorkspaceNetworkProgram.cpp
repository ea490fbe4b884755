// Programming over the network: the upload to a network board, the unlock
// of a Wi-Fi JTAG adapter, the password question both may ask, and the
// keyring items that remember the answers.

#include "workspace/WorkspaceModel.hpp"

#include "programmers/NativeRun.hpp"

#include "support/Files.hpp"
#include "support/Sha256.hpp"
#include "workspace/ConsoleLine.hpp"

#include <fmt/format.h>

namespace quarnel {

using Style = ConsoleLine::Style;

namespace {

bool refusedPassword(const std::optional<BuildRun>& run) {
  const auto report = run ? run->reportForPhase(BuildReport::Phase::program) : std::nullopt;
  return report && std::ranges::any_of(report->diagnostics, [](const BuildDiagnostic& d) {
           return d.code == BuildDiagnostic::Code::wrongUploadPassword;
         });
}

}  // namespace

std::string WorkspaceModel::networkBoardDisplayName(const NetworkBoard& board) const {
  if (board.boardID) return boardDisplayName(*board.boardID);
  if (project.get() && project.get()->project.boardId) return boardDisplayName(*project.get()->project.boardId);
  return board.name;
}

std::string WorkspaceModel::uploadCommandLine(const NetworkBoard& board) {
  return "POST " + board.httpURL(board.uploadPath).value_or(board.uploadPath);
}

void WorkspaceModel::askPasswordUntil(NetworkPasswordRequest request, std::stop_token stop,
                                      std::function<void(std::optional<NetworkPasswordAnswer>)> resume) {
  const auto id = request.id;
  askPassword(std::move(request), [weak = weak_from_this(), resume = std::move(resume)](auto answer) {
    if (const auto self = weak.lock()) self->passwordQuestionCancel_.reset();
    resume(std::move(answer));
  });
  // A stopped run withdraws its open question, from the main executor.
  passwordQuestionCancel_ = std::make_unique<std::stop_callback<std::function<void()>>>(
      std::move(stop), std::function<void()>([weak = weak_from_this(), id, &main = main_] {
        main.post([weak, id] {
          const auto self = weak.lock();
          if (self && self->passwordRequest.get() && self->passwordRequest.get()->id == id)
            self->answerPassword(std::nullopt);
        });
      }));
}

std::optional<TaskHandle> WorkspaceModel::networkProgram(const NetworkBoard& board, const std::string& bitstream) {
  if (!project.get()) return std::nullopt;
  const auto binding = std::exchange(confirmedBinding_, nullptr);
  flushAutosave();
  setProgramming(true);
  isConsoleVisible.set(true);
  bottomTab.set(BottomTab::console);
  console.append(ConsoleLine::text(Style::header, "Programming"));
  console.append(ConsoleLine::text(Style::command, "Board: " + networkBoardDisplayName(board) + " \u00B7 " + board.name +
                                                       " (Wi-Fi, " + board.displayHost() +
                                                       "); it keeps the design on its card."));
  console.flush();
  const TaskHandle task = TaskHandle::start();
  programTask = task;
  const bool wasRefused = refusedPassword(lastRun.get());
  auto upload = [weak = weak_from_this(), task, board, bitstream, binding](std::optional<std::string> password) {
    const auto self = weak.lock();
    if (!self || self->closed_) return;
    const auto feed = RunFeed::make(self->main_);
    auto work = [programmer = self->services_.makeNetworkProgrammer(), file = *self->project.get(),
                 run = self->lastRun.get(), board, bitstream, password, binding, feed,
                 weak](std::stop_token stop) -> std::function<void(WorkspaceModel&)> {
      const auto finishWith = [](std::string text) {
        return [text](WorkspaceModel& model) { model.finishProgramming(std::nullopt, text, std::nullopt); };
      };
      // The board and file the user confirmed for the agent are still the
      // ones this upload would send.
      if (binding) {
        const auto bytes = NativeRun::readBitstream(file.file.url.parent_path(), bitstream, NetworkProgrammer::readLimit);
        if (!bytes || Sha256::of(*bytes) != binding->sha256 || uploadCommandLine(board) != binding->commandLines)
          return finishWith(std::string(changedSinceConfirmedText));
      }
      if (stop.stop_requested()) return finishWith(std::string(stoppedBeforeWriteText));
      auto result = programmer.upload(file, bitstream, board, password, run, [feed, weak](const std::string& line) {
        feed->push([weak, line] {
          if (const auto self = weak.lock(); self && !self->closed_) self->console.appendLine(line);
        });
      }, stop);
      if (!result)
        return finishWith(std::holds_alternative<NetworkProgrammer::Failure::NoBitstream>(result.error().value)
                              ? std::string(noBitstreamText)
                              : result.error().message());
      return [run = std::move(*result), board](WorkspaceModel& model) {
        // A refused password is forgotten, so the next run asks again.
        if (refusedPassword(run)) model.networkPasswords.set(std::nullopt, board.name);
        model.finishProgramming(run, std::nullopt, std::nullopt);
      };
    };
    self->startRun(task, feed, std::move(work));
  };
  if (!board.needsPassword) {
    upload(std::nullopt);
    return task;
  }
  if (auto stored = networkPasswords.password(board.name)) {
    upload(std::move(stored));
    return task;
  }
  askPasswordUntil(
      NetworkPasswordRequest{.board = board.name, .host = board.displayHost(), .wasRefused = wasRefused},
      task.token(), [weak = weak_from_this(), task, board, upload](std::optional<NetworkPasswordAnswer> answer) {
        const auto self = weak.lock();
        if (!self || self->closed_) return;
        if (!answer || task.isCancelled()) {
          self->console.append(ConsoleLine::text(Style::cancelled, "Programming cancelled"));
          self->setProgramming(false);
          self->programTask.reset();
          self->console.flush();
          for (auto& waiter : std::exchange(self->programWaiters_, {})) waiter();
          return;
        }
        // Stored before the upload; a refusal removes it again.
        if (answer->remember) self->rememberSecret(answer->password, board.name, "password", board.name);
        upload(answer->password);
      });
  return task;
}

void WorkspaceModel::unlockNetworkAdapter(const NetworkJTAGAdapter& adapter, std::stop_token stop,
                                          std::function<void(std::optional<std::string>)> done) {
  if (!adapter.needsToken) return done(std::nullopt);
  unlockAttempt(adapter, false, std::nullopt, std::move(stop), std::move(done));
}

// One turn of the unlock: the stored token, unless it is the one just
// refused (a store that failed to forget it), else the user's.
void WorkspaceModel::unlockAttempt(const NetworkJTAGAdapter& adapter, bool refused,
                                   std::optional<std::string> refusedToken, std::stop_token stop,
                                   std::function<void(std::optional<std::string>)> done) {
  if (auto stored = networkPasswords.password(NetworkPasswordStore::adapterKey(adapter.name));
      stored && stored != refusedToken)
    return sendUnlock(adapter, std::move(*stored), true, false, std::move(stop), std::move(done));
  askPasswordUntil(
      NetworkPasswordRequest{.board = adapter.name, .host = adapter.toolHost(), .wasRefused = refused,
                             .isAdapterToken = true},
      stop, [weak = weak_from_this(), adapter, stop, done](std::optional<NetworkPasswordAnswer> answer) {
        const auto self = weak.lock();
        if (!self || self->closed_) return;
        if (!answer) return done("Programming cancelled: no token for " + adapter.name + ".");
        self->sendUnlock(adapter, answer->password, false, answer->remember, stop, done);
      });
}

void WorkspaceModel::sendUnlock(const NetworkJTAGAdapter& adapter, std::string token, bool fromStore, bool remember,
                                std::stop_token stop, std::function<void(std::optional<std::string>)> done) {
  inBackground(
      [unlock = services_.makeJTAGUnlock(), adapter, token, stop](std::stop_token) { return unlock.send(adapter, token, stop); },
      [adapter, token, fromStore, remember, stop, done](WorkspaceModel& model, JTAGAdapterUnlock::Outcome outcome) {
        using Outcome = JTAGAdapterUnlock::Outcome;
        const auto key = NetworkPasswordStore::adapterKey(adapter.name);
        if (stop.stop_requested()) return done(std::string(stoppedBeforeWriteText));
        if (std::holds_alternative<Outcome::Unlocked>(outcome.value)) {
          // A typed token is kept only once the adapter took it.
          if (remember && !fromStore) model.rememberSecret(token, key, "token", adapter.name);
          return done(std::nullopt);
        }
        if (std::holds_alternative<Outcome::TokenRefused>(outcome.value)) {
          model.networkPasswords.set(std::nullopt, key);
          return model.unlockAttempt(adapter, true, token, stop, done);
        }
        done("The Wi-Fi JTAG adapter " + adapter.name + " didn't answer (" +
             std::get<Outcome::UnlockFailed>(outcome.value).detail +
             "). Check that it's switched on and in the same network as this computer.");
      });
}

void WorkspaceModel::rememberSecret(const std::string& secret, const std::string& key, std::string_view what,
                                    const std::string& name) {
  // The secret still serves this run; only keeping it failed.
  if (networkPasswords.set(secret, key)) return;
  console.append(ConsoleLine::text(Style::note, fmt::format("The keyring didn't keep the {} for {}: Quarnel uses it "
                                                            "for this run only and asks again next time.",
                                                            what, name)));
  console.flush();
}

void WorkspaceModel::forgetBoardPassword(const NetworkBoard& board) {
  networkPasswords.set(std::nullopt, board.name);
  boardChoiceRevision.set(boardChoiceRevision.get() + 1);
}

void WorkspaceModel::forgetAdapterToken(const NetworkJTAGAdapter& adapter) {
  networkPasswords.set(std::nullopt, NetworkPasswordStore::adapterKey(adapter.name));
  boardChoiceRevision.set(boardChoiceRevision.get() + 1);
}

}  // namespace quarnel
