#pragma once

#include "devices/PinPull.hpp"
#include "support/Json.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quarnel {

/// One named I/O signal of a board: the top-level port name that generated
/// constraints use for its pin, with its electrical settings.
struct BoardSignal {
  using Pull = PinPull;

  std::string name;
  std::string pin;
  std::optional<std::string> group;
  std::optional<std::string> label;
  std::optional<bool> activeLow;
  std::optional<std::string> ioStandard;
  std::optional<Pull> pull;
  std::optional<std::int64_t> drive;  ///< mA
  std::optional<std::map<std::string, std::string>> attributes;

  friend bool operator==(const BoardSignal&, const BoardSignal&) = default;
};

void readJson(JsonIn& in, BoardSignal& signal);
void writeJson(JsonOut& out, const BoardSignal& signal);

}  // namespace quarnel
