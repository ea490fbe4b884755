#pragma once
// What the approval sheet shows for one pending tool call: its title, the
// edit preview, command or arguments, and which answers it offers. Agent
// texts are shown with control and direction characters written out.

#include "agent/AgentTranscript.hpp"
#include "agent/EditPreview.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct AgentApprovalContent {
  struct Diff {
    std::vector<EditPreview::Line> lines;  ///< 3 context lines
    std::int64_t added = 0;
    std::int64_t removed = 0;
    friend bool operator==(const Diff&, const Diff&) = default;
  };
  /// Why the edit will fail; every answer stays available.
  struct Problem {
    std::string text;
    friend bool operator==(const Problem&, const Problem&) = default;
  };
  struct Command {
    std::string command;
    std::optional<std::string> description;
    friend bool operator==(const Command&, const Command&) = default;
  };
  /// One of the application's own tools: its sentence, and its arguments
  /// (empty when the call has none).
  struct Explanation {
    std::string text;
    std::string arguments;
    friend bool operator==(const Explanation&, const Explanation&) = default;
  };
  struct Arguments {
    std::string text;
    friend bool operator==(const Arguments&, const Arguments&) = default;
  };
  using Body = std::variant<Diff, Problem, Command, Explanation, Arguments>;

  std::string title;
  Body body = Arguments{};
  /// The button that allows the call for the session; none for questions
  /// and leaving plan mode, which offer Deny and Allow only.
  std::optional<std::string> sessionButtonTitle;
  bool offersEverything = false;  ///< "Don’t Ask Again This Session"
  friend bool operator==(const AgentApprovalContent&, const AgentApprovalContent&) = default;

  static constexpr std::string_view reasonPlaceholder = "Reason for denying (optional, Claude reads it)";
  static constexpr std::string_view everythingTitle = "Don\u2019t Ask Again This Session";
  static constexpr std::string_view everythingHelp =
      "Allows every edit, command and tool until this session ends. Programming the board is still confirmed in "
      "Quarnel\u2019s window.";

  /// The content for `call`; `read` gives the file an edit changes (called
  /// at most once: run this off the main thread).
  static AgentApprovalContent make(const AgentTranscript::ToolCall& call, const EditPreview::Reader& read);
  static std::string problemText(const EditPreview::Failure& failure);
};

}  // namespace quarnel
