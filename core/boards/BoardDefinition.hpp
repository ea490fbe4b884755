#pragma once

#include "boards/BoardClock.hpp"
#include "boards/BoardSignal.hpp"
#include "support/USBMatch.hpp"
#include "design/ConfigurationPin.hpp"
#include "devices/DeviceTarget.hpp"
#include "devices/ProgrammerSettings.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

/// One FPGA development board as its ".fpgaboard" file describes it.
struct BoardDefinition {
  std::int64_t schema = 1;
  std::string id;
  std::string name;
  std::string vendor;
  std::optional<std::string> revision;
  DeviceTarget target;
  std::vector<BoardClock> clocks;
  std::vector<BoardSignal> signals;
  /// How the board is programmed; the same record as a project's.
  std::optional<ProgrammerSettings> programmer;
  std::vector<ConfigurationPin> configPinsAsGPIO;
  std::vector<USBMatch> usb;
  std::vector<USBMatch> uartUSB;
  std::optional<std::string> idcode;
  std::optional<std::string> documentation;
  std::vector<std::string> sources;
  std::optional<std::string> note;
  std::vector<std::string> replaces;
  std::optional<std::string> variantOf;

  friend bool operator==(const BoardDefinition&, const BoardDefinition&) = default;

  /// A clock's or signal's name with its pin, both as stored.
  struct NamedPin {
    std::string name;
    std::string pin;
    friend bool operator==(const NamedPin&, const NamedPin&) = default;
  };

  /// Why a board file could not be read.
  struct LoadError {
    struct Invalid {
      std::string reason;
      std::string message() const;
      friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    struct UnsupportedSchema {
      std::int64_t schema = 0;
      std::string message() const;
      friend bool operator==(const UnsupportedSchema&, const UnsupportedSchema&) = default;
    };
    std::variant<Invalid, UnsupportedSchema> value;

    std::string message() const;
    /// `invalid("…")` or `unsupportedSchema(2)`.
    std::string text() const;
    friend bool operator==(const LoadError&, const LoadError&) = default;
  };

  /// Reads a board file: a schema of 2 or more is refused before anything
  /// else is read; texts that later reach build scripts are checked.
  static std::expected<BoardDefinition, LoadError> load(std::string_view bytes);

  /// The id rule of boards, packs, cores and templates: runs of lower-case
  /// ASCII letters and digits joined by single ".", "_" or "-".
  static bool isValidID(std::string_view id);

  /// The board's names and pins, clocks first, then signals.
  std::vector<NamedPin> namedPins() const;

  /// Why a text of the board could break out of a word of a Tcl or shell
  /// script that it is written into, or none when every text is safe.
  std::optional<std::string> unsafeTextProblem() const;
};

void readJson(JsonIn& in, BoardDefinition& board);
void writeJson(JsonOut& out, const BoardDefinition& board);

}  // namespace quarnel
