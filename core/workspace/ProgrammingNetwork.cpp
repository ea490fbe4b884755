// Programming over the network: the upload to a network board, with the
// password question it may ask.

#include "workspace/ProgrammingModel.hpp"

#include "programmers/NativeRun.hpp"

#include "support/Files.hpp"
#include "support/Sha256.hpp"
#include "workspace/ConsoleLine.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/RunFeed.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <fmt/format.h>

namespace quarnel {

using Style = ConsoleLine::Style;

namespace {

// No run, or a run without a report for the program phase, counts as not refused.
bool refusedPassword(const std::optional<BuildRun>& run) {
  const auto report = run ? run->reportForPhase(BuildReport::Phase::program) : std::nullopt;
  return report && std::ranges::any_of(report->diagnostics, [](const BuildDiagnostic& d) {
           return d.code == BuildDiagnostic::Code::wrongUploadPassword;
         });
}

}  // namespace

// Falls back to the bare path when the board gives no URL. networkProgram also compares this text
// with the command lines the user confirmed, so both must be built in the same form.
std::string ProgrammingModel::uploadCommandLine(const NetworkBoard& board) {
  return "POST " + board.httpURL(board.uploadPath).value_or(board.uploadPath);
}

// Marks the workspace as programming, then starts the upload at once or after the password
// question. The task handle is returned in both cases, so the caller can cancel while the question
// is still open. Without a project nothing happens and a confirmed binding stays in place.
std::optional<TaskHandle> ProgrammingModel::networkProgram(const NetworkBoard& board, const std::string& bitstream) {
  if (!context_.project.get()) return std::nullopt;
  // Taken out of the model, so one confirmation covers one run and can't carry over to the next.
  const auto binding = std::exchange(confirmedBinding_, nullptr);
  context_.flushAutosave();
  context_.setProgramming(true);
  context_.isConsoleVisible.set(true);
  context_.bottomTab.set(WorkspaceContext::BottomTab::console);
  context_.console.append(ConsoleLine::text(Style::header, "Programming"));
  context_.console.append(ConsoleLine::text(Style::command, "Board: " + projectBoard_.networkBoardDisplayName(board) + " \u00B7 " + board.name +
                                                       " (Wi-Fi, " + board.displayHost() +
                                                       "); it keeps the design on its card."));
  context_.console.flush();
  const TaskHandle task = TaskHandle::start();
  context_.programTask = task;
  // Looks at the previous programming run; the password question uses it to say that the last
  // password was refused.
  const bool wasRefused = refusedPassword(context_.lastProgramming.get());
  // May be called long after networkProgram has returned, once the user answers, so it holds its
  // values by copy and the model only weakly.
  auto upload = [weak = context_.weakly(this), task, board, bitstream, binding](std::optional<std::string> password) {
    const auto self = weak.lock();
    if (!self || self->context_.isClosed()) return;
    const auto feed = RunFeed::make(self->context_.mainExecutor());
    // The project, the last run and the programmer are captured here, before the run starts, so
    // the work itself doesn't read them from the model. The plain model pointer is for the
    // finishing steps only; lines sent during the upload use the weak one.
    auto work = [programmer = self->context_.services().makeNetworkProgrammer(), file = *self->context_.project.get(),
                 run = self->context_.lastSucceededRun.get(), board, bitstream, password, binding, feed,
                 weak, model = self.get()](std::stop_token stop) -> std::function<void()> {
      // The run's end runs only while the window is open, so the model is there.
      const auto finishWith = [model](std::string text) {
        return [model, text] { model->finishProgramming(std::nullopt, text, std::nullopt); };
      };
      // The board and file the user confirmed for the agent are still the
      // ones this upload would send.
      if (binding) {
        // The file is read again and its hash compared, since a new build may have replaced it
        // after the user agreed. A file that can't be read counts as changed, and so does a
        // different upload address.
        const auto bytes = NativeRun::readBitstream(file.file.url.parent_path(), bitstream, NetworkProgrammer::readLimit);
        if (!bytes || Sha256::of(*bytes) != binding->sha256 || uploadCommandLine(board) != binding->commandLines)
          return finishWith(std::string(changedSinceConfirmedText));
      }
      // The last chance to stop before the board is contacted; from here on, stopping is up to the
      // programmer, which gets the same token.
      if (stop.stop_requested()) return finishWith(std::string(WorkspaceContext::stoppedBeforeWriteText));
      auto result = programmer.upload(file, bitstream, board, password, run, [feed, weak](const std::string& line) {
        feed->push([weak, line] {
          if (const auto self = weak.lock(); self && !self->context_.isClosed()) self->context_.console.appendLine(line);
        });
      }, stop);
      // A refused password doesn't come this way: it arrives as a finished run with a diagnostic,
      // which is why refusedPassword is asked below.
      if (!result)
        return finishWith(std::holds_alternative<NetworkProgrammer::Failure::NoBitstream>(result.error().value)
                              ? std::string(noBitstreamText)
                              : result.error().message());
      return [model, run = std::move(*result), board] {
        // A refused password is forgotten, so the next run asks again.
        if (refusedPassword(run)) model->projectBoard_.networkPasswords.keep(std::nullopt, board.name, {});
        model->finishProgramming(run, std::nullopt, std::nullopt);
      };
    };
    self->context_.startRun(task, feed, std::move(work));
  };
  if (!board.needsPassword) {
    upload(std::nullopt);
    return task;
  }
  const auto device = ProjectBoardModel::boardDevice(board);
  // A stored password is looked up by board name and device together and is used without asking.
  if (auto stored = projectBoard_.networkPasswords.secretFor(board.name, device)) {
    upload(std::move(stored));
    return task;
  }
  // The question is tied to the task's token, and the task is returned while it is still open.
  projectBoard_.askPasswordUntil(
      NetworkPasswordRequest{.board = board.name, .host = board.displayHost(), .wasRefused = wasRefused,
                             .pairedDevice = projectBoard_.otherPairing(board.name, device)},
      task.token(), [weak = context_.weakly(this), task, board, upload](std::optional<NetworkPasswordAnswer> answer) {
        const auto self = weak.lock();
        if (!self || self->context_.isClosed()) return;
        // The upload hasn't started, so no finishing step will come. The programming state, the
        // task and the waiters have to be cleared here, or the workspace would stay marked as
        // programming.
        if (!answer || task.isCancelled()) {
          self->context_.console.append(ConsoleLine::text(Style::cancelled, "Programming cancelled"));
          self->context_.setProgramming(false);
          self->context_.programTask.reset();
          self->context_.console.flush();
          // The list is emptied before the waiters run, so one that registers again doesn't change
          // the list being walked.
          for (auto& waiter : std::exchange(self->programWaiters_, {})) waiter();
          return;
        }
        // Stored before the upload; a refusal removes it again.
        if (answer->remember)
          self->projectBoard_.rememberSecret(answer->password, board.name, ProjectBoardModel::boardDevice(board),
                                             "password", board.name);
        upload(answer->password);
      });
  return task;
}

}  // namespace quarnel
