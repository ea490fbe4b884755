#pragma once
// The openocd session an instrument reads or writes the board through:
// started for the probe (three starts while its Tcl port is taken), and
// refused when the chip that answers isn't the project's, before anything
// is shifted in. The logic analyzer and the virtual inputs both start it.

#include "jtag/JTAGProbe.hpp"
#include "jtag/JTAGSession.hpp"
#include "usb/USBDevice.hpp"
#include "workspace/PinMonitorModel.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

namespace quarnel {

struct InstrumentOpenOCD {
  /// The chip that answered isn't the project's (version bits ignored).
  struct OtherChip {
    std::uint32_t found = 0;
    std::uint32_t expected = 0;
    std::string message() const;
    std::string agentMessage() const;
    friend bool operator==(const OtherChip&, const OtherChip&) = default;
  };
  using Failure = std::variant<JTAGSession::Failure, OtherChip>;

  /// None when the chip is the expected one, or either IDCODE is unknown.
  static std::optional<OtherChip> checkChip(const std::optional<std::uint32_t>& found,
                                            const std::optional<std::uint32_t>& expected);
  /// A session whose chip passed `checkChip`; a refused one is closed.
  static std::expected<std::shared_ptr<JTAGSession>, Failure> start(
      const JTAGProbe& probe, const std::filesystem::path& openocd, const std::optional<USBDevice>& device,
      std::int64_t irLength, const std::optional<std::uint32_t>& expectedIDCODE, std::stop_token stop,
      const PinMonitorModel::Openers& openers);
};

}  // namespace quarnel
