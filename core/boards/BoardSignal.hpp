#pragma once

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
  enum class Pull { up, down, keeper, floating };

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

constexpr auto jsonNames(BoardSignal::Pull) {
  using P = std::pair<BoardSignal::Pull, std::string_view>;
  return std::array{P{BoardSignal::Pull::up, "up"}, P{BoardSignal::Pull::down, "down"},
                    P{BoardSignal::Pull::keeper, "keeper"}, P{BoardSignal::Pull::floating, "none"}};
}

void readJson(JsonIn& in, BoardSignal& signal);
void writeJson(JsonOut& out, const BoardSignal& signal);

}  // namespace quarnel
