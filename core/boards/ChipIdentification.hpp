#pragma once
// Which chips answer on a JTAG chain, read from what openocd and
// openFPGALoader print, and which of the candidate boards they fit.

#include "boards/BoardLibrary.hpp"
#include "devices/DeviceDatabase.hpp"
#include "jtag/NetworkJTAGAdapter.hpp"
#include "jtag/OpenFPGALoaderDialect.hpp"
#include "devices/ProgrammerSettings.hpp"
#include "usb/USBDevice.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct ChipIdentification {
  struct Chip {
    /// The number in openFPGALoader's table, or the position among the
    /// chips openocd found.
    std::int64_t index = 0;
    std::uint32_t idcode = 0;
    std::optional<std::string> manufacturer;
    std::optional<std::string> family;
    std::optional<std::string> model;
    std::optional<std::int64_t> irLength;
    friend bool operator==(const Chip&, const Chip&) = default;
  };

  struct Outcome {
    /// The one board the chips point to.
    struct Identified {
      std::string board;
      friend bool operator==(const Identified&, const Identified&) = default;
    };
    /// Boards still possible: matched ones first, then those whose IDCODE
    /// is not on record.
    struct Narrowed {
      std::vector<std::string> boards;
      friend bool operator==(const Narrowed&, const Narrowed&) = default;
    };
    /// Chips answered but no candidate fits; the first chip found.
    struct NoMatch {
      Chip chip;
      friend bool operator==(const NoMatch&, const NoMatch&) = default;
    };
    struct NoChip {
      friend bool operator==(const NoChip&, const NoChip&) = default;
    };
    std::variant<Identified, Narrowed, NoMatch, NoChip> value;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  /// A detection run that did not finish cleanly: its chips are not
  /// trusted, and "no chip" is never concluded from it.
  struct Failure {
    std::int32_t exitStatus = 0;
    /// The tool's last non-empty output line, when it printed one.
    std::string lastLine;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// Families whose chips cannot be told by JTAG.
  static const std::set<std::string, std::less<>>& familiesWithoutJTAGIdentification();

  static std::optional<std::uint32_t> parseIDCODE(std::string_view text);
  /// The "JTAG tap: … device found: 0x…" lines of openocd.
  static std::vector<Chip> parseScanOutput(std::string_view text);
  /// The "index N:" blocks of openFPGALoader's --detect, without chips
  /// whose IDCODE is unreadable.
  static std::vector<Chip> parseDetectTable(std::string_view text);
  /// The chips of a finished detection run, or a failure for a non-zero
  /// exit even when some lines were read.
  static std::expected<std::vector<Chip>, Failure> detectionResult(std::int32_t exitStatus,
                                                                   std::vector<Chip> chips,
                                                                   std::string_view output);

  /// A short name: manufacturer and model (or family), else the JEDEC
  /// manufacturer, else the IDCODE in hexadecimal.
  static std::string describe(const Chip& chip);

  /// Which of `candidates` (board ids, preferred first) the chips fit.
  static Outcome boardsMatching(const std::vector<Chip>& chips, const std::vector<std::string>& candidates,
                                const BoardLibrary& library, const DeviceDatabase* database);

  /// The board and cable options of the settings' args, with their values.
  static std::vector<std::string> cableArguments(const ProgrammerSettings* settings);
  /// The openFPGALoader arguments of a detection run through a USB probe.
  static std::vector<std::string> probeArguments(const ProgrammerSettings* settings, const USBDevice* device,
                                                 const OpenFPGALoaderDialect& dialect = {});
  /// The openFPGALoader arguments of a detection run through a network
  /// adapter's XVC server; none when it has none.
  static std::optional<std::vector<std::string>> adapterProbeArguments(const ProgrammerSettings* settings,
                                                                       const NetworkJTAGAdapter& adapter);
};

}  // namespace quarnel
