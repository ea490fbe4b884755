#pragma once
// The small decisions of the Agent panel's views that do not need a
// toolkit: when the composer may send, which links open, which files a
// tool answer may open, and the heights of the sheets' boxes.

#include "agent/AgentUsageLimits.hpp"
#include "support/Date.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct AgentPanelRules {
  /// Ready, and a draft with more than white space or an attachment.
  static bool canSend(bool ready, std::string_view draft, std::size_t attachmentCount);
  /// The composer's placeholder.
  static std::string_view promptTitle(bool hasTurns);
  /// Only web links open from agent text; others stay plain text.
  static bool opensLink(std::string_view url);
  /// An attachment outside the project that the project can take: a
  /// folder, or a Verilog or SystemVerilog file.
  static bool canAddToProject(const std::filesystem::path& file, bool isFolder, bool isInsideProject);
  /// The file a tool answer names for "Open Waveform": relative to the
  /// project folder unless absolute; it must resolve to a regular file
  /// inside the project. The error is the sentence for the panel's notice.
  static std::expected<std::filesystem::path, std::string> waveformFile(std::string_view named,
                                                                        const std::filesystem::path& root);
  /// The approval sheet's diff box: 17 points per line and 18 more, at most 420.
  static std::int64_t previewHeight(std::size_t lineCount);
  /// The session's cost as the status line shows it, in US dollars in the
  /// user's locale; none for nothing charged.
  static std::optional<std::string> costText(double usd);
  /// "12K tokens in context" in the user's locale.
  static std::string contextText(std::int64_t tokens);

  /// One of the usage bars in the panel's footer.
  struct UsageBar {
    enum class Tint { accent, orange, red };
    std::string title;    ///< "Session" or "Week"
    double share = 0;     ///< 1.0 is the whole allowance
    bool limited = false; ///< the plan refused further use because this window is full
    Tint tint = Tint::accent;
    std::string percent;  ///< the share in the user's locale, "42%"
    std::string help;     ///< tooltip and accessible text
    friend bool operator==(const UsageBar&, const UsageBar&) = default;
  };
  static constexpr int usageTrackWidth = 56;
  /// The bars for the limits as they stand at `now`, session first; none
  /// without limits or windows.
  static std::vector<UsageBar> usageBars(const std::optional<AgentUsageLimits>& limits, Date now);
  /// The fill's width on the track: none for no share, at least 3 points
  /// for a share above 0, the whole track above 1.
  static int usageFillWidth(double share);
  /// A reset time in the user's locale and time zone: "3:40 PM" on the day
  /// of `now`, "Fri 3:40 PM" on another.
  static std::string resetTimeText(Date resetsAt, Date now);
};

}  // namespace quarnel
