#pragma once

#include "boards/BoardSignal.hpp"
#include "support/Json.hpp"

#include <map>
#include <optional>
#include <string>

namespace quarnel {

/// One clock input of a board, on a pin at a fixed frequency.
struct BoardClock {
  std::string name;
  std::string pin;
  double frequencyMHz = 0;
  std::optional<std::string> ioStandard;
  std::optional<std::map<std::string, std::string>> attributes;

  /// The clock seen as a signal of the group "Clocks"; the frequency is
  /// dropped.
  BoardSignal asSignal() const;

  friend bool operator==(const BoardClock&, const BoardClock&) = default;
};

void readJson(JsonIn& in, BoardClock& clock);
void writeJson(JsonOut& out, const BoardClock& clock);

}  // namespace quarnel
