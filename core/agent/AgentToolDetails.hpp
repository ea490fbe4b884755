#pragma once
// What an expanded tool card shows, the result line under a finished
// build, simulation or programming call, and how a shell command is shown.

#include "agent/AgentTranscript.hpp"
#include "agent/EditPreview.hpp"
#include "agent/ToolCardSummary.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct AgentToolDetails {
  struct Diff {
    std::vector<EditPreview::Line> lines;  ///< 2 context lines
    friend bool operator==(const Diff&, const Diff&) = default;
  };
  struct Output {
    std::string text;
    friend bool operator==(const Output&, const Output&) = default;
  };
  struct Nothing {
    friend bool operator==(const Nothing&, const Nothing&) = default;
  };
  using Shown = std::variant<Nothing, Diff, Output>;

  /// A result line for one of the application's own tools.
  struct ResultLine {
    bool succeeded = false;
    std::string title;
    /// Achieved clock frequencies after a build's title, and whether each met its target.
    std::vector<std::pair<std::string, bool>> clocks;
    std::optional<std::string> detail;   ///< the secondary row
    std::optional<std::string> problem;  ///< monospaced, at most 2 lines
    std::optional<std::string> waveform; ///< the VCD path "Open Waveform" opens
    friend bool operator==(const ResultLine&, const ResultLine&) = default;
  };

  /// Whether the card can be expanded.
  static bool hasDetails(const AgentTranscript::ToolCall& call);
  static Shown shown(const AgentTranscript::ToolCall& call);
  /// The text cut to its last `count` lines behind an ellipsis line.
  static std::string lastLines(std::string_view text, std::size_t count);

  /// The call's tool name without the application's prefix; none for other tools.
  static std::optional<std::string_view> appToolName(std::string_view name);
  /// The line under a finished call of the build, simulate or program tools.
  static std::optional<ResultLine> resultLine(const AgentTranscript::ToolCall& call);
  static ResultLine line(const BuildCardSummary& summary);
  static ResultLine line(const SimulationCardSummary& summary);
  static ResultLine line(const ProgramCardSummary& summary);
  /// A frequency with no or one fraction digit in the user's locale.
  static std::string megahertz(double value);

  /// A shell command's first word, which the card shows in bold.
  static std::string_view firstWord(std::string_view command);
  /// A command of more than 4 non-empty lines or more than 240 characters
  /// fades out towards its end.
  static bool commandFades(std::string_view command);
};

}  // namespace quarnel
