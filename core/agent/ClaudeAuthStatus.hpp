#pragma once
// Whether a claude executable is signed in, from its "auth status --json"
// answer, and how the lines of its sign-in run read.

#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel {

struct ClaudeAuthStatus {
  bool signedIn = false;
  std::optional<std::string> method;
  std::optional<std::string> subscription;
  friend bool operator==(const ClaudeAuthStatus&, const ClaudeAuthStatus&) = default;

  /// Runs "auth status --json" (15 s at most); nothing when the answer
  /// says nothing, never a failure.
  static std::optional<ClaudeAuthStatus> query(const std::filesystem::path& executable,
                                               const std::map<std::string, std::string>& environment,
                                               std::stop_token stop = {});
  static std::optional<ClaudeAuthStatus> parse(std::string_view output, int exitStatus);

  /// One output line of the sign-in run.
  struct Address {
    std::string url;
    friend bool operator==(const Address&, const Address&) = default;
  };
  struct Problem {
    std::string text;
    friend bool operator==(const Problem&, const Problem&) = default;
  };
  using LoginLine = std::variant<Address, Problem>;
  /// The first https address on the line, else the trimmed line when it
  /// reports a failure; nothing otherwise.
  static std::optional<LoginLine> parseLoginLine(std::string_view line);
};

}  // namespace quarnel
