/*
 * Turns an import plan into the answer for the agent. Each plan entry lands in either copied or
 * notCopied, and only copied entries go on to feed the testbench and module lists. What the
 * project gained is found separately, by comparing the lists of the earlier project with those of
 * the plan's project, so before must hold the state from before the import.
 */
#include "answers/AddFilesSummary.hpp"

#include <algorithm>

namespace quarnel::AgentSummary {

namespace {

// The entries of `after` that `before` lacks, in order; repeats stay.
void appendAdded(std::vector<std::string>& into, const std::vector<std::string>& before,
                 const std::vector<std::string>& after) {
  for (const auto& entry : after)
    if (std::ranges::find(before, entry) == before.end()) into.push_back(entry);
}

// A project without simulation settings counts as one with no testbenches, so its first testbench
// shows up as added.
std::vector<std::string> testbenchList(const Project& project) {
  return project.simulation ? project.simulation->testbenches : std::vector<std::string>{};
}

// The entry's problems come first and the kind's label last, joined as "path: first; second".
std::string notCopiedText(const SourceImport::Entry& entry) {
  std::vector<std::string> reasons;
  for (const auto& problem : entry.problems) reasons.push_back(problem.agentPhrase());
  if (!entry.copiedByDefault)
    reasons.push_back(std::string(SourceImport::kindLabel(entry.kind)) + ", not copied by default");
  std::string text = entry.file.path + ": ";
  for (std::size_t i = 0; i < reasons.size(); ++i) text += (i ? "; " : "") + reasons[i];
  return text;
}

}  // namespace

AddFilesSummary addFilesSummary(const SourceImport::Plan& plan, const Project& before) {
  using Kind = SourceImport::Kind;
  AddFilesSummary summary;
  for (const auto& entry : plan.entries) {
    if (!entry.copied) {
      summary.notCopied.push_back(notCopiedText(entry));
      continue;
    }
    summary.copied.push_back(entry.file.path + " \u2192 " + entry.destination);
    if (entry.kind == Kind::testbench) summary.testbenches.push_back(entry.destination);
    if (entry.kind == Kind::design) summary.modules.insert(summary.modules.end(), entry.modules.begin(), entry.modules.end());
  }
  // unique drops only neighbouring repeats, so the sort has to come first: b, a, b becomes a, b, b
  // and then a, b.
  std::ranges::sort(summary.modules);
  summary.modules.erase(std::unique(summary.modules.begin(), summary.modules.end()), summary.modules.end());
  summary.trashed = plan.trash;
  summary.includeDirectories = plan.includeDirectories;
  appendAdded(summary.projectAdded, before.sources, plan.project.sources);
  appendAdded(summary.projectAdded, before.constraints, plan.project.constraints);
  appendAdded(summary.projectAdded, testbenchList(before), testbenchList(plan.project));
  summary.note = std::string(addFilesNote);
  return summary;
}

void readJson(JsonIn& in, AddFilesSummary& value) {
  in.required("copied", value.copied);
  in.required("notCopied", value.notCopied);
  in.required("testbenches", value.testbenches);
  in.required("modules", value.modules);
  in.required("trashed", value.trashed);
  in.required("includeDirectories", value.includeDirectories);
  in.required("projectAdded", value.projectAdded);
  in.required("note", value.note);
}

void writeJson(JsonOut& out, const AddFilesSummary& value) {
  out.put("copied", value.copied);
  out.put("notCopied", value.notCopied);
  out.put("testbenches", value.testbenches);
  out.put("modules", value.modules);
  out.put("trashed", value.trashed);
  out.put("includeDirectories", value.includeDirectories);
  out.put("projectAdded", value.projectAdded);
  out.put("note", value.note);
}

}  // namespace quarnel::AgentSummary
