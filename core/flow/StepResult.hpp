#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel {

/// Elapsed time as a signed 128-bit count of attoseconds.
__extension__ typedef __int128 Attoseconds;

/// How one child-process step of a build ended, as the process runner
/// measured it; the report builder and programming decide from it.
struct StepResult {
  struct Exited {
    std::int32_t code = 0;
    friend bool operator==(const Exited&, const Exited&) = default;
  };
  struct Signaled {
    std::int32_t signal = 0;
    friend bool operator==(const Signaled&, const Signaled&) = default;
  };
  using Termination = std::variant<Exited, Signaled>;

  std::string commandLine;
  Termination termination = Exited{};
  bool wasCancelled = false;  ///< stopped on request
  bool timedOut = false;      ///< stopped for exceeding its time limit
  Attoseconds duration = 0;

  /// The exit code, or nothing when a signal ended the step.
  std::optional<std::int32_t> exitCode() const {
    if (auto* e = std::get_if<Exited>(&termination)) return e->code;
    return std::nullopt;
  }
  /// Whether the step ended by exiting with code 0.
  bool exitedCleanly() const { return exitCode() == 0; }
  /// The sentence that says how `program` ended: "vvp ended with exit
  /// status 66.", "icepack was terminated by signal 9 (SIGKILL).".
  static std::string endingText(std::string_view program, const Termination& termination);

  friend bool operator==(const StepResult&, const StepResult&) = default;
};

}  // namespace quarnel
