#pragma once
// Before a programmer writes a board that was not recognised on USB, the
// chip on the JTAG chain must be the project's: its IDCODE is read through
// the programmer's own cable, and a run that finds another chip, or none,
// writes nothing.

#include "devices/DeviceDatabase.hpp"
#include "devices/ProgrammerSettings.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace quarnel {

struct ChainCheck {
  /// The IDCODE the project's chip answers with; none when its family
  /// can't be told by JTAG or the database doesn't know it.
  static std::optional<std::uint32_t> expectedIDCODE(const DeviceTarget& target, const DeviceDatabase& database);
  /// The same chip: the version in the top four bits may differ.
  static bool matches(std::uint32_t found, std::uint32_t expected);
  /// Reads the chain with openFPGALoader's detection through the cable of
  /// `settings`; none when a chip with `expected` answered, else the
  /// sentence why nothing may be written.
  static std::optional<std::string> refusal(std::uint32_t expected, const std::string& device,
                                            const std::filesystem::path& openFPGALoader,
                                            const ProgrammerSettings& settings, const std::filesystem::path& folder,
                                            std::stop_token stop = {});
};

}  // namespace quarnel
