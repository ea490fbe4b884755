// program_device: the last build written to the board through the window's
// programming for agents, which shows the user the confirmation first;
// answered with the programming run in short.

#include "agenthost/AgentHost.hpp"

#include "answers/AnswerEncoding.hpp"
#include "answers/ProgramSummary.hpp"
#include "mcp/ToolArguments.hpp"
#include "support/TextCompare.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

namespace quarnel {

namespace {

// An unset target leaves the choice to the project. dataOnly is true only for flash_data, which
// shares the flash target with a plain flash write.
struct ProgramTargetChoice {
  std::optional<ProgrammingTarget> target;
  bool dataOnly = false;
};

// Absent, empty or not text: the project's own target.
std::optional<ProgramTargetChoice> programTargetChoice(const JSONValue& arguments) {
  // The comparison ignores ASCII case, so "Flash_Data" gives the flash target with dataOnly true.
  // An unknown word gives nullopt, which the caller must keep apart from a choice whose target is
  // unset.
  const auto text = ToolArguments(arguments).text("target");
  if (!text || text->empty()) return ProgramTargetChoice{};
  const auto lower = asciiLower(*text);
  if (lower == "sram") return ProgramTargetChoice{ProgrammingTarget::sram, false};
  if (lower == "flash") return ProgramTargetChoice{ProgrammingTarget::flash, false};
  if (lower == "flash_data") return ProgramTargetChoice{ProgrammingTarget::flash, true};
  return std::nullopt;
}

}  // namespace

// Programming needs an open window, so a project that was only loaded from its file is refused
// here. From runProgramming on, the answer comes through its callback, which may run before the
// call returns or later.
void AgentHost::runProgramDeviceTool(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  const auto workspace = target->workspace();
  const auto programming = capabilityOf<ProgrammingModel>(workspace);
  if (!workspace) return done(std::unexpected(toolFailure(std::string(programNeedsWindowText))));
  const auto choice = programTargetChoice(request.arguments);
  if (!choice) return done(std::unexpected(toolFailure("\"target\" must be sram, flash or flash_data.")));

  // The call's end withdraws the question or stops the run it started.
  auto cancel = std::make_shared<std::optional<std::stop_callback<std::function<void()>>>>();
  // Tells the code after runProgramming whether the callback has already run, in which case there
  // is nothing left to cancel.
  auto answered = std::make_shared<bool>(false);
  const auto call = programming->runProgramming(
      choice->target, choice->dataOnly, "Claude", [cancel, answered, done](ProgrammingModel::ProgramOutcome outcome) {
        *answered = true;
        // The stop callback goes before any answer is given, so a later stop request can't reach a
        // run that has already ended.
        cancel->reset();
        using Outcome = ProgrammingModel::ProgramOutcome;
        if (const auto* failed = std::get_if<Outcome::Failed>(&outcome.value))
          return done(std::unexpected(toolFailure(failed->text)));
        if (std::holds_alternative<Outcome::Declined>(outcome.value))
          return done(std::unexpected(toolFailure(std::string(programDeclinedText))));
        // Failed and Declined have returned above, so only Programmed can be held here; std::get
        // would throw on another alternative.
        const auto& programmed = std::get<Outcome::Programmed>(outcome.value);
        const auto& asked = programmed.request;
        const auto summary = AgentSummary::programSummary(
            programmed.run, {asked.board, asked.device, asked.bitstream, asked.target, asked.flashData, asked.dataOnly});
        if (!summary) return done(std::unexpected(toolFailure(std::string(ProgrammingModel::programNotStartedText))));
        done(checkedResult(AgentSummary::answerJson(*summary)));
      });
  // Registered only after runProgramming has returned, because the callback needs its call handle.
  // With the answer already given, registering would leave a callback that nothing resets.
  if (!*answered)
    cancel->emplace(request.stop, std::function<void()>([call, window = std::weak_ptr(contextOf(workspace)),
                                                         weak = std::weak_ptr(programming)] {
                      call.cancel();
                      // A run already under way is the window's to stop.
                      if (const auto model = window.lock())
                        model->mainExecutor().post([weak] {
                          // A stop callback runs on whichever thread requests the stop, so
                          // stopProgramming is posted to the window's executor. Both pointers are
                          // weak: a pending call doesn't keep a closed window alive, and a model
                          // that is gone is skipped.
                          if (const auto programming = weak.lock()) programming->stopProgramming();
                        });
                    }));
}

}  // namespace quarnel
