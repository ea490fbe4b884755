// Programming over the network: the upload to a network board, the unlock
// of a Wi-Fi JTAG adapter, the password question both may ask, and the
// keyring items that remember the answers.

#include "workspace/WorkspaceModel.hpp"

#include "programmers/NativeRun.hpp"

#include "support/Files.hpp"
#include "support/Sha256.hpp"
#include "workspace/ConsoleLine.hpp"
#include "workspace/ProjectBoardModel.hpp"

#include <fmt/format.h>

namespace quarnel {

using Style = ConsoleLine::Style;

namespace {

// Looks for the diagnostic code, not for words in the output. No run, or a run without a
// programming report, counts as not refused.
bool refusedPassword(const std::optional<BuildRun>& run) {
  const auto report = run ? run->reportForPhase(BuildReport::Phase::program) : std::nullopt;
  return report && std::ranges::any_of(report->diagnostics, [](const BuildDiagnostic& d) {
           return d.code == BuildDiagnostic::Code::wrongUploadPassword;
         });
}

}  // namespace

// Falls back to the bare path when no URL can be formed. The same text is compared with what the
// user confirmed, so a change to its format must reach both sides.
std::string WorkspaceModel::uploadCommandLine(const NetworkBoard& board) {
  return "POST " + board.httpURL(board.uploadPath).value_or(board.uploadPath);
}

// Returns the task at once, even while the password question is still open; no value means no
// project. The upload starts straight away for a board without a password or with a stored one,
// otherwise once the question is answered.
std::optional<TaskHandle> WorkspaceModel::networkProgram(const NetworkBoard& board, const std::string& bitstream) {
  if (!project.get()) return std::nullopt;
  // Taking the confirmation out of the member limits it to this run; the next one finds null and
  // skips the comparison below.
  const auto binding = std::exchange(confirmedBinding_, nullptr);
  flushAutosave();
  setProgramming(true);
  isConsoleVisible.set(true);
  bottomTab.set(BottomTab::console);
  console.append(ConsoleLine::text(Style::header, "Programming"));
  console.append(ConsoleLine::text(Style::command, "Board: " + projectBoard().networkBoardDisplayName(board) + " \u00B7 " + board.name +
                                                       " (Wi-Fi, " + board.displayHost() +
                                                       "); it keeps the design on its card."));
  console.flush();
  const TaskHandle task = TaskHandle::start();
  // Registered before any question is asked, so the task can already be cancelled while the user
  // is typing.
  programTask = task;
  // Read from the previous run, before this one can replace it, so that the question can say the
  // last password was refused.
  const bool wasRefused = refusedPassword(lastRun.get());
  // May run much later, from the password answer, so it holds the model weakly and keeps its own
  // copies of the board and the path.
  auto upload = [weak = weak_from_this(), task, board, bitstream, binding](std::optional<std::string> password) {
    const auto self = weak.lock();
    if (!self || self->closed_) return;
    const auto feed = RunFeed::make(self->main_);
    // The work carries copies of the project and the last run instead of reading the model. What
    // it returns is a function that applies the result to the model afterwards.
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
        // A file that can't be read counts as changed. Comparing the command line as well catches
        // a board whose address or upload path has moved while the bitstream stayed the same.
        if (!bytes || Sha256::of(*bytes) != binding->sha256 || uploadCommandLine(board) != binding->commandLines)
          return finishWith(std::string(changedSinceConfirmedText));
      }
      // A stop noticed here ends the run before the board is contacted; a later one is left to the
      // upload, which gets the same token.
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
      // A refused password arrives here too, as a finished run with a diagnostic, not as an error.
      return [run = std::move(*result), board](WorkspaceModel& model) {
        // A refused password is forgotten, so the next run asks again.
        if (refusedPassword(run)) model.projectBoard().networkPasswords.set(std::nullopt, board.name);
        model.finishProgramming(run, std::nullopt, std::nullopt);
      };
    };
    self->startRun(task, feed, std::move(work));
  };
  if (!board.needsPassword) {
    upload(std::nullopt);
    return task;
  }
  if (auto stored = projectBoard().networkPasswords.password(board.name)) {
    upload(std::move(stored));
    return task;
  }
  projectBoard().askPasswordUntil(
      NetworkPasswordRequest{.board = board.name, .host = board.displayHost(), .wasRefused = wasRefused},
      task.token(), [weak = weak_from_this(), task, board, upload](std::optional<NetworkPasswordAnswer> answer) {
        const auto self = weak.lock();
        if (!self || self->closed_) return;
        // A cancelled task outweighs an answer already given. startRun was never reached on this
        // path, so the programming flag, the task and the waiters have to be cleared by hand.
        if (!answer || task.isCancelled()) {
          self->console.append(ConsoleLine::text(Style::cancelled, "Programming cancelled"));
          self->setProgramming(false);
          self->programTask.reset();
          self->console.flush();
          // The list is emptied before the waiters are called, so one that registers a new waiter
          // doesn't change the list being walked.
          for (auto& waiter : std::exchange(self->programWaiters_, {})) waiter();
          return;
        }
        // Stored before the upload; a refusal removes it again.
        if (answer->remember) self->projectBoard().rememberSecret(answer->password, board.name, "password", board.name);
        // A password the user didn't want remembered goes into this upload alone.
        upload(answer->password);
      });
  return task;
}

}  // namespace quarnel
