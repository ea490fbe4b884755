#pragma once
// The programmer settings as the user types them: every number a text, so
// that what doesn't read yet stays on screen and is reported instead of
// being lost.

#include "devices/ProgrammerSettings.hpp"
#include "support/Uuid.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct ProgrammerDraft {
  struct FlashDataRow {
    Uuid id = Uuid::random();
    std::string file;
    std::string offset;  ///< decimal or "0x" hexadecimal
    std::string label;
    /// The image of the row: none without a file or with an offset that
    /// doesn't read.
    std::optional<FlashDataImage> image() const;
    friend bool operator==(const FlashDataRow&, const FlashDataRow&) = default;
  };

  std::string tool;
  std::string arguments;  ///< separated by white space
  std::optional<ProgrammingTarget> target;
  std::optional<std::string> cable;
  std::string cableIndex;
  std::string usbSerial;
  std::string frequency;  ///< JTAG clock in MHz
  std::string flashOffset;
  bool verify = false;
  std::optional<std::string> flashUnavailable;
  std::vector<FlashDataRow> flashData;
  bool writesFlashData = false;

  friend bool operator==(const ProgrammerDraft&, const ProgrammerDraft&) = default;

  struct Problem {
    struct InvalidCableIndex { std::string text; friend bool operator==(const InvalidCableIndex&, const InvalidCableIndex&) = default; };
    struct InvalidFrequency { std::string text; friend bool operator==(const InvalidFrequency&, const InvalidFrequency&) = default; };
    struct InvalidFlashOffset { std::string text; friend bool operator==(const InvalidFlashOffset&, const InvalidFlashOffset&) = default; };
    struct InvalidFlashDataOffset { std::string text; friend bool operator==(const InvalidFlashDataOffset&, const InvalidFlashDataOffset&) = default; };
    struct NoTool { friend bool operator==(const NoTool&, const NoTool&) = default; };
    std::variant<InvalidCableIndex, InvalidFrequency, InvalidFlashOffset, InvalidFlashDataOffset, NoTool> value;

    std::string message() const;
    friend bool operator==(const Problem&, const Problem&) = default;
  };

  /// The draft showing the settings; the empty draft for none.
  static ProgrammerDraft make(const std::optional<ProgrammerSettings>& settings);
  /// The settings the draft stands for; none when it names no programmer.
  /// Texts that don't read are left out (and listed by `problems`).
  std::optional<ProgrammerSettings> settings() const;
  /// No tool, then the cable index, frequency, flash offset and each flash
  /// data row's offset that don't read.
  std::vector<Problem> problems() const;

  /// A whole number from 0.
  static std::optional<std::int64_t> parseCableIndex(std::string_view text);
  /// MHz above 0 and at most 1000 ("12,5" reads as 12.5) to whole Hz.
  static std::optional<std::int64_t> parseFrequency(std::string_view text);
  /// A byte count from 0, decimal or "0x" hexadecimal.
  static std::optional<std::int64_t> parseOffset(std::string_view text);
  /// Hz as MHz with up to six fraction digits: "6", "1.5".
  static std::string frequencyText(std::int64_t hz);
};

}  // namespace quarnel
