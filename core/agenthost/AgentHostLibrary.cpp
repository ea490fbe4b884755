// search_library and add_core: the IP cores of the library packs, found by
// words and added to the project through its window.

#include "agenthost/AgentHost.hpp"

#include "answers/AddCoreSummary.hpp"
#include "answers/AnswerEncoding.hpp"
#include "answers/LibraryCoreDetail.hpp"
#include "answers/LibrarySearch.hpp"
#include "mcp/ToolArguments.hpp"
#include "support/QuotedName.hpp"
#include "support/SafeNames.hpp"
#include "support/TextCompare.hpp"
#include "workspace/ProjectCoresModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <stop_token>

namespace quarnel {
namespace {

/// The project's recorded core versions; the first entry of an id counts.
std::map<std::string, std::string> recordedVersions(const Project& project) {
  // A project without a core list gives an empty map. With uart_tx recorded as 1.0 and again as
  // 1.2, the map holds 1.0.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& entry : project.cores.value_or(std::vector<CoreEntry>{})) pairs.emplace_back(entry.id, entry.version);
  std::map<std::string, std::string> versions;
  mergeKeepingFirst(pairs, versions);
  return versions;
}

std::optional<std::string> coreArgumentProblem(const std::optional<std::string>& id,
                                               const std::optional<std::string>& version) {
  // Absent arguments pass, so a caller can check an id alone. The id is judged before the version,
  // and only the first problem is reported.
  if (id && !isSafeIdentifier(*id)) return quotedName(*id) + " is not a core id: ids are like uart_tx, from search_library.";
  if (version && !isSafeVersionString(*version)) return quotedName(*version) + " is not a core version.";
  return std::nullopt;
}

}  // namespace

// With an id this describes one core, without one it searches. It works without a project too, and
// then falls back to the libraries of the host.
MCPTool::Result AgentHost::searchLibrary(const Request& request) {
  const ToolArguments arguments(request.arguments);
  const auto id = arguments.nonEmptyText("id");
  if (const auto problem = coreArgumentProblem(id, std::nullopt)) return std::unexpected(toolFailure(*problem));
  // A project that can't be resolved is not an error here. The target just stays unset, and the
  // parts of the answer that depend on a project are left empty.
  const auto target = resolveProject(request.context.projectRoot);
  const auto workspace = target ? target->workspace() : nullptr;
  // The window's library comes first, then the one the host's service supplies. When neither gives
  // one, an empty library takes its place, so that a search finds nothing and an id is reported as
  // not installed, with no null to handle further down.
  std::shared_ptr<const CoreLibrary> library = workspace ? capabilityOf<ProjectCoresModel>(*workspace).coreLibrary()
                                               : services_.coreLibrary ? services_.coreLibrary()
                                                                       : nullptr;
  if (!library) library = std::make_shared<const CoreLibrary>();
  // Points into target, which lives to the end of this method; the pointer must not be carried
  // into anything that outlasts it.
  const Project* project = target ? &target->projectFile().project : nullptr;

  std::optional<std::string> family, device;
  // A family given by the caller is lowered to match and leaves the device unset, because the
  // project's device need not belong to that family. Family and device are otherwise taken
  // together from the project.
  if (const auto asked = arguments.nonEmptyText("family")) family = asciiLower(*asked);
  else if (project) {
    family = project->target.family;
    device = project->target.device;
  }
  const auto installed = project ? recordedVersions(*project) : std::map<std::string, std::string>{};
  if (!id)
    return checkedResult(AgentSummary::answerJson(
        AgentSummary::librarySearch(library->cores, arguments.text("query"), family, device, installed)));

  // With a family known, the lookup is made for that family; by id alone only when neither the
  // caller nor a project supplies one.
  const auto* core = family ? library->coreForFamily(*id, *family) : library->core(*id);
  if (!core)
    return std::unexpected(toolFailure("There is no core " + quotedName(*id) + " in the installed library packs. "
                                       "search_library without id lists them."));
  // Stays empty for a core that the project doesn't record, which tells the detail that no version
  // is in use.
  const auto found = installed.find(*id);
  const auto version = found == installed.end() ? std::nullopt : std::optional(found->second);
  // Bindings and clock are known to the window's model. Without a window the core is described
  // with no bindings, an empty clock name and no frequency.
  const auto bindings = workspace ? capabilityOf<ProjectCoresModel>(*workspace).coreParameterBindings(*core)
                                  : std::map<std::string, std::string>{};
  const auto clock = workspace ? capabilityOf<ProjectCoresModel>(*workspace).coreClock() : std::string();
  const auto clockMHz = workspace ? capabilityOf<ProjectCoresModel>(*workspace).coreClockMHz() : std::nullopt;
  return checkedResult(AgentSummary::answerJson(
      AgentSummary::libraryCoreDetail(*core, *library, version, bindings, clock, clockMHz)));
}

// Validates the names, hands the core to the window's model and answers when its outcome arrives.
// That outcome may come during the call, or later when the user has to decide on a licence first.
// In the second case the stop token of the request is tied to the open question.
void AgentHost::addCore(const Request& request, MCPTool::Completion done) {
  const ToolArguments arguments(request.arguments);
  const auto id = arguments.nonEmptyText("id");
  const auto version = arguments.nonEmptyText("version");
  // Both come from the agent: checked before anything is looked up.
  if (!id) return done(std::unexpected(toolFailure("\"id\" is missing: a core id from search_library, e.g. \"debouncer\".")));
  if (const auto problem = coreArgumentProblem(id, version)) return done(std::unexpected(toolFailure(*problem)));
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  const auto workspace = target->workspace();
  const auto context = contextOf(workspace);
  if (!context || !context->project.get()) return done(std::unexpected(toolFailure(std::string(addCoreNotOpenText))));
  auto& cores = capabilityOf<ProjectCoresModel>(*workspace);
  // The callback keeps this shared pointer, so the library that the summary reads lives as long as
  // the wait for the user.
  const auto library = cores.coreLibrary();
  // An agent that goes away while the user is asked gets no core: its own
  // question, known by its id, is answered no on the main thread, never
  // one the user opened meanwhile.
  using StopAnswer = std::stop_callback<std::function<void()>>;
  // Shared between this method and the callback: the stop callback can be set up only after
  // addCore has returned, but must be taken down by the outcome, which may arrive at a much later
  // time.
  auto stopAnswer = std::make_shared<std::optional<StopAnswer>>();
  // Tells the code after the call whether the outcome already came while addCore was running.
  auto answered = std::make_shared<bool>(false);
  cores.addCore(*id, version, "Claude", [id = *id, library, stopAnswer, answered, done = std::move(done)](CoreAddOutcome outcome) {
    *answered = true;
    // Unregisters the stop callback before the answer is sent, so a later stop of this request
    // can't touch a question any more.
    stopAnswer->reset();
    std::visit(Overloaded{[&](const AddedCore& added) {
                            done(checkedResult(AgentSummary::answerJson(AgentSummary::addCoreSummary(
                                added.core, added.version, added.cores, added.files, added.snippet, *library))));
                          },
                          [&](const CoreAddOutcome::Failed& failed) { done(std::unexpected(toolFailure(failed.message))); },
                          [&](const CoreAddOutcome::Declined&) {
                            done(std::unexpected(toolFailure(
                                "The user declined the licence of " + quotedName(id) +
                                " in Quarnel; nothing was added. Don't try again unless they ask.")));
                          }},
               outcome.result);
  });
  // There is nothing to tie up when the outcome is already in, when no licence question is open,
  // or when the request has no way to be stopped.
  const auto& asked = context->coreLicenceRequest.get();
  if (*answered || !asked || !request.stop.stop_possible()) return;
  // If the stop was requested already, the constructor runs the function at once; otherwise it
  // runs on the thread that requests the stop. It therefore just posts to the main executor and
  // doesn't touch the model itself.
  stopAnswer->emplace(request.stop, [weak = std::weak_ptr(context), question = asked->id] {
    if (const auto model = weak.lock())
      model->mainExecutor().post([weak, question] {
        // Locked again because the model may have gone between posting and running. The id is
        // compared at this late moment: if question 4 was asked and 5 is now open, 5 is left
        // alone.
        const auto model = weak.lock();
        if (model && model->coreLicenceRequest.get() && model->coreLicenceRequest.get()->id == question)
          model->answerCoreLicence(false);
      });
  });
}

}  // namespace quarnel
