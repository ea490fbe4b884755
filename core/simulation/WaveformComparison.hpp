#pragma once
// How two waveforms are lined up before they are compared; the waveform
// viewer takes one as its alignment hint.

#include "instruments/LogicAnalyzerSettings.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quarnel {

struct WaveformComparison {
  struct Alignment {
    /// Each side starts at its own time, in ns.
    struct Times {
      double aNs = 0;
      double bNs = 0;
      friend bool operator==(const Times&, const Times&) = default;
    };
    /// Each side starts at the first sample where the signal meets the condition.
    struct Condition {
      std::string signal;
      LogicAnalyzerSettings::Trigger::Condition condition = LogicAnalyzerSettings::Trigger::Condition::equals;
      std::optional<std::uint64_t> value;
      friend bool operator==(const Condition&, const Condition&) = default;
    };
    std::variant<Times, Condition> value;
    friend bool operator==(const Alignment&, const Alignment&) = default;
  };
};

}  // namespace quarnel
