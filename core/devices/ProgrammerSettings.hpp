#pragma once
// How the bitstream is loaded onto a board; shared by project files and
// board definitions, with one JSON form.

#include "devices/FlashDataImage.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

enum class ProgrammingTarget { sram, flash };

constexpr auto jsonNames(ProgrammingTarget) {
  using P = std::pair<ProgrammingTarget, std::string_view>;
  return std::array{P{ProgrammingTarget::sram, "sram"}, P{ProgrammingTarget::flash, "flash"}};
}

struct ProgrammerSettings {
  std::string tool;               ///< the programmer tool
  std::vector<std::string> args;  ///< arguments for the tool
  std::optional<ProgrammingTarget> target;
  std::optional<std::string> cable;
  std::optional<std::int64_t> cableIndex;
  std::optional<std::string> usbSerial;
  std::optional<std::int64_t> frequencyHz;
  std::optional<std::int64_t> flashOffset;
  bool verify = false;
  std::optional<std::string> flashUnavailable;  ///< why flash can't be written, shown to the user
  /// Extra data images written to flash beside the bitstream.
  std::vector<FlashDataImage> flashData;
  bool writesFlashData = false;

  /// The arguments without every "-c"/"--cable" with its value (one of them
  /// as the last argument ends the list) and every "--cable=…".
  static std::vector<std::string> argumentsWithoutCable(const std::vector<std::string>& arguments);
  /// The programmers Quarnel knows: openFPGALoader, openocd and icesprog.
  static bool isKnownTool(std::string_view tool);

  friend bool operator==(const ProgrammerSettings&, const ProgrammerSettings&) = default;
};

void readJson(JsonIn& in, ProgrammerSettings& settings);
void writeJson(JsonOut& out, const ProgrammerSettings& settings);

}  // namespace quarnel
