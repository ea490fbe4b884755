#pragma once
// The lines the window writes into its console itself (phase headers,
// command lines, verdicts, notes), as one shape: an escape-styled symbol and
// text, then the line end.

#include <string>
#include <string_view>

namespace quarnel {

/// One line the window writes itself: an escape-styled symbol and text.
struct ConsoleLine {
  enum class Style { note, header, command, succeeded, failed, cancelled, comparison, seedMet, seedMissed, seedFailed };
  /// The styled bytes with their line end, e.g. "\e[32m✓ top_tb passed in 2.3 s\e[0m\n".
  static std::string text(Style style, std::string_view text, std::string_view end = "\n");
  /// The style and symbol before the text, without the reset after it.
  static std::string styled(Style style, std::string_view text);
};

}  // namespace quarnel
