#pragma once
// The one command an outside programmer (openFPGALoader, openocd, icesprog)
// runs for a project's programmer settings, and what its output says went
// wrong. Pure functions: nothing here starts a process or reads a file.

#include "flow/BuildDiagnostic.hpp"
#include "jtag/NetworkJTAGAdapter.hpp"
#include "jtag/OpenFPGALoaderDialect.hpp"
#include "jtag/OpenOCD.hpp"
#include "devices/ProgrammerSettings.hpp"
#include "usb/USBDevice.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct Programmer {
  struct Command {
    std::string tool;
    std::vector<std::string> arguments;
    friend bool operator==(const Command&, const Command&) = default;
  };

  struct Failure {
    /// The tool cannot load into that memory on this route.
    struct UnsupportedTarget {
      std::string tool;
      ProgrammingTarget target = ProgrammingTarget::sram;
      friend bool operator==(const UnsupportedTarget&, const UnsupportedTarget&) = default;
    };
    /// The board's flash cannot be written; the settings say why.
    struct FlashUnavailable {
      std::string reason;
      friend bool operator==(const FlashUnavailable&, const FlashUnavailable&) = default;
    };
    struct NoProgrammer {
      friend bool operator==(const NoProgrammer&, const NoProgrammer&) = default;
    };
    std::variant<UnsupportedTarget, FlashUnavailable, NoProgrammer> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// What the installed tools accept where their versions differ.
  struct Dialect {
    OpenFPGALoaderDialect openFPGALoader;
    OpenOCD::Dialect openOCD;
    friend bool operator==(const Dialect&, const Dialect&) = default;
  };

  /// Everything a command is made from besides the settings.
  struct Inputs {
    std::string bitstream;  ///< always the last argument
    std::optional<ProgrammingTarget> target;
    const USBDevice* device = nullptr;
    std::optional<std::string> family;
    const NetworkJTAGAdapter* adapter = nullptr;
    Dialect dialect;
  };

  /// The command that loads the bitstream.
  static std::expected<Command, Failure> command(const ProgrammerSettings* settings, const Inputs& inputs);
  /// The command that loads through a Wi-Fi JTAG adapter (`inputs.target`
  /// already resolved, `inputs.adapter` set).
  static std::expected<Command, Failure> networkAdapterCommand(const ProgrammerSettings& settings,
                                                               const Inputs& inputs);
  /// The command that writes one flash data image at `offset`
  /// (`inputs.bitstream` is the image's path).
  static std::expected<Command, Failure> flashDataCommand(const ProgrammerSettings* settings, const Inputs& inputs,
                                                          std::int64_t offset);
  /// The clock and the physical probe: "--freq", then the CMSIS-DAP ids,
  /// then the bus and address of a detected device or else the settings'
  /// cable index and serial.
  static std::vector<std::string> cableArguments(const ProgrammerSettings& settings, const USBDevice* device,
                                                 const Dialect& dialect);
  /// The command as one line a shell would read back.
  static std::string commandLineText(const Command& command);

  /// The tools that run without the user confirming their command line.
  static bool isKnownTool(std::string_view tool);

  /// The coded problems that a programmer's whole output shows, in their
  /// fixed priority (see the .cpp).
  static std::vector<BuildDiagnostic> diagnose(std::string_view output, std::string_view tool);
  /// Occurrences of the three USB transfer failure markers in one line.
  static int usbTransferFailureCount(std::string_view line);
  /// The marker of the line: the first of the three that it holds.
  static std::optional<std::string_view> usbTransferFailureMarker(std::string_view line);
  /// openocd's "Error: …" lines as diagnostics.
  static std::vector<BuildDiagnostic> openOCDErrorDiagnostics(const std::vector<std::string>& lines,
                                                              std::string_view tool);
};

}  // namespace quarnel
