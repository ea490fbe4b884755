/*
 * Every noted line restarts the silence, so progressSeconds answers only in pauses after the first
 * tap line. A loaded or Error line sets finished for good, so each load needs a fresh timer.
 */
#include "workspace/QuietLoadTimer.hpp"

namespace quarnel {

void QuietLoadTimer::note(std::string_view line, Clock::time_point now) {
  lastLine = now;
  if (line.find("JTAG tap:") != std::string_view::npos && line.find("tap/device found") != std::string_view::npos) {
    if (!started) started = now;
  } else if (line.starts_with("loaded file ") || line.starts_with("Error")) {
    finished = true;
  }
}

std::optional<std::int64_t> QuietLoadTimer::progressSeconds(Clock::time_point now) const {
  if (!started || finished || !lastLine || now - *lastLine < quietThreshold) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(now - *started).count();
}

}  // namespace quarnel
