#pragma once
// One conversation as the Agent panel shows it, built by folding the CLI's
// events into it one at a time; the session store replays logs through the
// same fold.

#include "agent/AgentEvent.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

struct AgentTranscript {
  struct ToolCall {
    struct Pending {
      std::string requestID;
      friend bool operator==(const Pending&, const Pending&) = default;
    };
    struct Denied {
      std::string message;
      friend bool operator==(const Denied&, const Denied&) = default;
    };
    struct Allowed {
      friend bool operator==(const Allowed&, const Allowed&) = default;
    };
    using Approval = std::variant<Pending, Denied, Allowed>;

    std::string id;
    std::string name;
    JSONValue input;
    std::optional<std::string> result;
    bool isError = false;
    std::optional<Approval> approval;
    std::int64_t nestedCalls = 0;
    friend bool operator==(const ToolCall&, const ToolCall&) = default;
  };
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Thinking {
    std::string text;
    friend bool operator==(const Thinking&, const Thinking&) = default;
  };
  using Item = std::variant<Text, Thinking, ToolCall>;

  struct Turn {
    std::int64_t id = 1;
    std::string prompt;
    std::vector<Item> items;
    std::string streamingText;
    std::optional<AgentEvent::Result> result;
    bool isFinished() const { return result.has_value(); }
    friend bool operator==(const Turn&, const Turn&) = default;
  };

  std::optional<std::string> sessionID;
  std::optional<std::string> model;
  std::optional<std::string> permissionMode;
  std::optional<std::string> cliVersion;
  std::optional<std::string> vintropServerStatus;  ///< of the server named "quarnel"
  std::vector<Turn> turns;
  double costUSD = 0;
  double lastReportedCost = 0;
  std::optional<std::int64_t> contextTokens;

  /// Appends a turn for a prompt the user sent.
  void openTurn(std::string prompt);
  /// Folds one event in; returns the index of the first turn it changed,
  /// or the number of turns when it changed none.
  std::size_t apply(const AgentEvent& event);
  std::vector<std::pair<std::string, ToolCall>> pendingApprovals() const;
  /// Sets the approval of the last turn's call waiting on `requestID`.
  void setApproval(std::string_view requestID, const std::optional<ToolCall::Approval>& approval);
  /// Becomes a copy of `other` that keeps its own turns before `firstTurn`,
  /// which the caller knows to equal `other`'s: only later turns are copied.
  void copyFrom(const AgentTranscript& other, std::size_t firstTurn);
  /// The turns before the last as plain text for a CLI that lost them.
  std::string contextText(std::size_t limit) const;

  friend bool operator==(const AgentTranscript&, const AgentTranscript&) = default;

 private:
  struct FoundCall {
    ToolCall* call = nullptr;
    std::size_t turn = 0;
  };
  Turn& ensureTurn();
  std::size_t lastTurn() const { return turns.size() - 1; }
  FoundCall findCall(std::string_view id);
  std::size_t applyAssistant(const AgentEvent::AssistantMessage& message);
  std::size_t applyUser(const AgentEvent::UserMessage& message);
  std::size_t applyResult(const AgentEvent::Result& result);
  std::size_t applyPermission(const AgentEvent::ControlRequest& request);
};

// JSON forms, keys named like the fields. An item is an object with one key
// naming its case; an approval is "allowed", {"pending": id} or
// {"denied": message}.
void readJson(JsonIn& in, AgentTranscript::ToolCall& value);
void writeJson(JsonOut& out, const AgentTranscript::ToolCall& value);
void readJson(JsonIn& in, AgentTranscript::Item& value);
void writeJson(JsonOut& out, const AgentTranscript::Item& value);
void readJson(JsonIn& in, AgentTranscript::Turn& value);
void writeJson(JsonOut& out, const AgentTranscript::Turn& value);
void readJson(JsonIn& in, AgentTranscript& value);
void writeJson(JsonOut& out, const AgentTranscript& value);

}  // namespace quarnel
