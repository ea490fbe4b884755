#pragma once
// Progress for a programmer that goes quiet while it loads: once openocd has
// found the JTAG tap and until it reports the loaded file or an error, a
// silence of two seconds is filled with how long the load has run.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarnel {

struct QuietLoadTimer {
  using Clock = std::chrono::steady_clock;
  static constexpr auto quietThreshold = std::chrono::seconds(2);

  std::optional<Clock::time_point> started;  ///< the first found-tap line
  std::optional<Clock::time_point> lastLine;
  bool finished = false;

  /// A programmer line arrived at `now`.
  void note(std::string_view line, Clock::time_point now);
  /// The whole seconds since the tap was found when a progress line is due
  /// at `now`; none while not loading or not quiet.
  std::optional<std::int64_t> progressSeconds(Clock::time_point now) const;
};

}  // namespace quarnel
