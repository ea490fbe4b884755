/*
 * Fills the common end of a block generator's answer in two steps and moves it to and from JSON.
 * takeCost hands back the cost's notes, which the caller can extend and pass to finishSetup; that
 * sets notes, file and next but leaves instance to the caller.
 */
#include "answers/BlockSetup.hpp"

#include "answers/ClockSetupAnswer.hpp"

namespace quarnel::AgentSummary {

std::vector<std::string> takeCost(BlockSetup& answer, BlockCost cost) {
  answer.cost = std::move(cost.cost);
  answer.costProblem = std::move(cost.problem);
  // A plain return would copy this member of the parameter, so the move is spelled out.
  return std::move(cost.notes);
}

void finishSetup(BlockSetup& answer, std::optional<std::string> file, std::vector<std::string> notes,
                 std::string_view name, std::string_view use) {
  if (!notes.empty()) answer.notes = std::move(notes);
  answer.file = std::move(file);
  // Tests answer.file because the parameter has already been moved from; the file must be stored
  // before this line.
  answer.next = answer.file ? "Instantiate " + std::string(name) + std::string(use) : std::string(checkNextText);
}

void readJson(JsonIn& in, BlockSetup& value) {
  in.optional("cost", value.cost);
  in.optional("costProblem", value.costProblem);
  in.optional("file", value.file);
  in.required("instance", value.instance);
  in.optional("notes", value.notes);
  in.required("next", value.next);
}

void writeJson(JsonOut& out, const BlockSetup& value) {
  out.put("cost", value.cost);
  out.put("costProblem", value.costProblem);
  out.put("file", value.file);
  out.put("instance", value.instance);
  out.put("notes", value.notes);
  out.put("next", value.next);
}

}  // namespace quarnel::AgentSummary
