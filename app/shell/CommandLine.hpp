#pragma once
// What Quarnel answers on its command line before any window: --help and
// --version work without a display, in a terminal as anywhere else. The
// build makes the manual page Quarnel.1 from the help text.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarnel {

struct CommandLine {
  struct Reply {
    std::string text;
    int exitStatus = 0;
    bool toError = false;  ///< standard error rather than standard output
    friend bool operator==(const Reply&, const Reply&) = default;
  };

  /// The reply to the arguments (the program's name left out), if they ask
  /// for one or hold an unknown option (exit status 2); none: start as
  /// usual. Arguments after "--", and "-" alone, are paths.
  static std::optional<Reply> read(std::span<const std::string_view> arguments);
  static std::string help();
  /// "Quarnel 0.1.0 (build 212, commit 1a2b3c4d5e, 2026-12-30)", the parts
  /// the build knows.
  static std::string version();
};

}  // namespace quarnel
