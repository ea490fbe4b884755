#pragma once
// What pin_states answers: per design signal its level at the end of the
// sampling window, whether it is active, its toggles, its share of the
// window high and a hint for a pin that never moved, with the scan rate
// and a note that says the reading aliases. At most 64 signals.

#include "jtag/PinMonitor.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct PinState {
  std::string name;
  std::string pin;
  std::optional<std::string> direction;
  std::optional<std::string> boardSignal;
  std::int64_t level = 0;
  bool active = false;
  std::optional<bool> activeLow;  ///< written only when set
  std::int64_t toggles = 0;
  std::optional<std::int64_t> highPercent;
  std::optional<std::string> hint;
  friend bool operator==(const PinState&, const PinState&) = default;
};

struct PinStates {
  std::optional<std::string> board;
  std::optional<std::string> chip;
  double seconds = 0;
  std::int64_t scans = 0;
  std::int64_t scansPerSecond = 0;
  std::string note;
  std::vector<PinState> signals;
  std::optional<std::int64_t> moreSignals;
  std::optional<std::vector<std::string>> unreadable;
  std::optional<std::vector<std::string>> unknown;
  friend bool operator==(const PinStates&, const PinStates&) = default;
};

inline constexpr std::size_t pinStatesLimit = 64;

/// `asked` empty: every signal; a name asks for itself (ignoring case) and
/// for the bits of a bus of that name ("led" for led[0], led[1], ...).
PinStates pinStates(const PinMonitor::Capture& capture, const std::vector<PinMonitor::Signal>& monitored,
                    const std::optional<std::string>& board, const std::optional<std::uint32_t>& idcode,
                    const std::vector<std::string>& asked);

void readJson(JsonIn& in, PinState& value);
void writeJson(JsonOut& out, const PinState& value);
void readJson(JsonIn& in, PinStates& value);
void writeJson(JsonOut& out, const PinStates& value);

}  // namespace quarnel::AgentSummary
