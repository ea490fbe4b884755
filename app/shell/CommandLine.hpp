#pragma once
// What Quarnel answers on its command line before any window: --help and
// --version work without a display, in a terminal as anywhere else.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarnel {

struct CommandLine {
  struct Reply {
    std::string text;
    int exitStatus = 0;
    friend bool operator==(const Reply&, const Reply&) = default;
  };

  /// The reply to the arguments (the program's name left out), if they ask
  /// for one; none: start as usual. Arguments after "--" are paths.
  static std::optional<Reply> read(std::span<const std::string_view> arguments);
  static std::string help();
};

}  // namespace quarnel
