/*
 * Builds the approval sheet's content from a pending tool call. The title follows from the tool's
 * name, and the body is the first form that fits: an edit preview or its problem, a command, an
 * explanation, else the bare arguments. The session button is worded after the grant that the
 * permission policy derives from the same name and input.
 */
#include "agent/AgentApprovalContent.hpp"

#include "agent/ClaudeInvocation.hpp"
#include "agent/PermissionPolicy.hpp"
#include "mcp/AgentToolSummary.hpp"
#include "support/Failure.hpp"
#include "support/JsonText.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

namespace quarnel {

namespace {

using Content = AgentApprovalContent;

std::string titleOf(std::string_view name) {
  if (name == "Edit" || name == "MultiEdit" || name == "NotebookEdit") return "Claude wants to edit a file";
  if (name == "Write") return "Claude wants to write a file";
  if (name == "Bash") return "Claude wants to run a command";
  std::string label(name);
  // The prefix is cut and underscores become spaces: the prefix followed by list_parts ends up as
  // "Quarnel: list parts".
  if (name.starts_with(ClaudeInvocation::toolPrefix)) {
    label = "Quarnel: " + std::string(name.substr(ClaudeInvocation::toolPrefix.size()));
    std::ranges::replace(label, '_', ' ');
  }
  return "Claude wants to use " + AgentToolSummary::shown(label);
}

std::string argumentsText(const JSONValue& input) {
  auto text = prettyJSONString(input.json());
  // Cuts the line feeds at both ends. Text without any other character becomes empty here, as
  // substr would throw when given npos as its start.
  const auto first = text.find_first_not_of('\n');
  text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of('\n') - first + 1);
  return AgentToolSummary::visible(text);
}

Content::Body bodyOf(const AgentTranscript::ToolCall& call, const EditPreview::Reader& read) {
  // An empty result means that no preview applies, and the forms below are tried. A failed preview
  // ends here instead, so the user reads why the edit can't work rather than its raw arguments.
  if (auto preview = EditPreview::make(call.name, call.input, read)) {
    if (!*preview) return Content::Problem{Content::problemText(preview->error())};
    const auto [added, removed] = (*preview)->counts();
    return Content::Diff{(*preview)->lines(3), added, removed};
  }
  // A Bash call whose command is missing or not a string falls through to the forms below, so its
  // input can still be shown.
  if (call.name == "Bash")
    if (auto command = call.input.member("command"); command && command->stringValue()) {
      auto description = call.input.member("description");
      auto text = description ? description->stringValue() : std::nullopt;
      return Content::Command{AgentToolSummary::visible(*command->stringValue()),
                              text ? std::optional(AgentToolSummary::visible(*text)) : std::nullopt};
    }
  if (auto explanation = AgentToolSummary::summary(call.name, call.input)) {
    // Input that is no object, or one without members, leaves the arguments empty.
    const auto members = call.input.objectValue();
    return Content::Explanation{*explanation, members && !members->empty() ? argumentsText(call.input) : ""};
  }
  return Content::Arguments{argumentsText(call.input)};
}

// The overloads for the two named kinds win over the generic one, which takes every other kind; a
// kind added to the grant therefore compiles without a change here and gets the general wording.
std::string sessionTitle(const PermissionPolicy::Grant& grant) {
  return std::visit(Overloaded{[](const PermissionPolicy::Grant::ShellCommand&) {
                                 return std::string("Allow This Command for This Session");
                               },
                               [](const PermissionPolicy::Grant::FileEdits&) {
                                 return std::string("Allow Edits for This Session");
                               },
                               [](const auto&) { return std::string("Allow for This Session"); }},
                    grant.value);
}

}  // namespace

std::string AgentApprovalContent::problemText(const EditPreview::Failure& failure) {
  constexpr std::string_view fails = "If you allow it, the edit fails and Claude sees why.";
  using F = EditPreview::Failure;
  // There is no generic overload here: a new kind of failure must get its own sentence before this
  // compiles.
  return std::visit(
      Overloaded{[&](const F::FileMissing& c) {
                   // Only the last path component is shown, so /tmp/a/main.cpp reads as main.cpp.
                   return fmt::format("{} doesn\u2019t exist. {}",
                                      AgentToolSummary::shown(std::filesystem::path(c.path).filename().string()), fails);
                 },
                 [&](const F::NotFound&) {
                   return fmt::format("The text Claude wants to replace isn\u2019t in the file (any more). {}", fails);
                 },
                 [&](const F::NotUnique& c) {
                   return fmt::format("The text Claude wants to replace occurs {} times. {}", c.count, fails);
                 },
                 [](const F::NoPath&) { return std::string("The edit names no file."); }},
      failure.value);
}

AgentApprovalContent AgentApprovalContent::make(const AgentTranscript::ToolCall& call, const EditPreview::Reader& read) {
  AgentApprovalContent content;
  content.title = titleOf(call.name);
  content.body = bodyOf(call, read);
  if (call.name != "AskUserQuestion" && call.name != "ExitPlanMode") {
    content.sessionButtonTitle = sessionTitle(PermissionPolicy::grant(call.name, call.input));
    content.offersEverything = true;
  }
  return content;
}

}  // namespace quarnel
