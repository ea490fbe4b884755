#pragma once
// What the bridge answers on its command line before it relays anything. An
// agent starts it with no arguments; a person trying it by hand gets a help
// text, its version, or a word on what it is waiting for.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarnel::bridge {

struct CommandLine {
  struct Reply {
    std::string text;
    bool toError = false;           ///< standard error rather than standard output
    std::optional<int> exitStatus;  ///< end with it; none: relay as usual after the text
    friend bool operator==(const Reply&, const Reply&) = default;
  };

  /// The reply to the arguments (the program's name left out), if any.
  /// `program` is the bridge's own path, which the help text shows in the
  /// line that registers it with an agent.
  static std::optional<Reply> read(std::span<const std::string_view> arguments, bool inputIsTerminal,
                                   std::string_view program);
  static std::string help(std::string_view program);
  static std::string version();
};

}  // namespace quarnel::bridge
