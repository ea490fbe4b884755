#pragma once
// Changes one port's lines in the text of a constraint file, in the file's
// own syntax, and leaves every other line as it was, byte for byte: each
// line keeps its own ending, so a CR LF file stays CR LF. Reading and
// writing the file, and choosing which one, are the caller's work.
//
// The port, pin and I/O standard given here must have passed the writing
// checks of ConstraintReader (nameProblem, isWritablePin,
// isWritableStandard); the workspace and the agent's tools check them
// before they call.

#include "boards/BoardSignal.hpp"
#include "boards/PinOptions.hpp"
#include "devices/ConstraintFormat.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

struct ConstraintEditor {
  /// Why a port's settings weren't written.
  struct SettingsFailure {
    struct NoPin {
      std::string port;
      friend bool operator==(const NoPin&, const NoPin&) = default;
    };
    struct Unsupported {
      std::vector<std::string> settings;  ///< as PinOptions::unsupported names them
      friend bool operator==(const Unsupported&, const Unsupported&) = default;
    };
    struct TransceiverPin {
      std::string port;
      friend bool operator==(const TransceiverPin&, const TransceiverPin&) = default;
    };
    std::variant<NoPin, Unsupported, TransceiverPin> value;
    /// One sentence for the user.
    std::string message() const;
    friend bool operator==(const SettingsFailure&, const SettingsFailure&) = default;
  };

  /// Gives the port the pin: the pin of its pin line changes, else a new
  /// assignment line is appended. `transceiverPins` holds upper-cased pin
  /// names (XDC only): such a pin gets its location alone, and the port's
  /// single setting lines go.
  static std::string assignPin(std::string_view pin, std::string_view port, std::string_view text,
                               ConstraintFormat format, const std::set<std::string>& transceiverPins);
  /// After a pin change the board's label goes with the pin: the comment
  /// that holds the old pin's label (at the end of the pin line, or the
  /// "# <port>: <label>" line of XDC and QSF) becomes the new pin's label,
  /// or goes when the new pin has none. Any other comment stays.
  static std::string relabel(std::string_view port, std::string_view text, ConstraintFormat format,
                             const std::optional<std::string>& oldLabel, const std::optional<std::string>& newLabel);
  /// Gives the port's lines (its pin and every setting) the name `to`
  /// instead; the text as it was when none names the port.
  static std::string renamePort(std::string_view from, std::string_view to, std::string_view text,
                                ConstraintFormat format);
  /// Takes out every line that names the port alone, and in QSF the
  /// port's label comment.
  static std::string removePort(std::string_view port, std::string_view text, ConstraintFormat format);
  /// Takes out every line that gives the port a clock frequency and
  /// nothing else ("set_frequency clk 12"), its pin line kept.
  static std::string removeFrequency(std::string_view port, std::string_view text, ConstraintFormat format);
  /// Writes the port's I/O standard, pull and drive; refuses a transceiver
  /// pin, what the format can't write and a port without a pin line, and
  /// then changes nothing.
  static std::expected<std::string, SettingsFailure> applySettings(const PinOptions::Settings& settings,
                                                                   std::string_view port, std::string_view text,
                                                                   ConstraintFormat format,
                                                                   const std::optional<std::string>& keptStandard,
                                                                   bool isTransceiver);

  /// The 1-based line that gives the port its pin, or none.
  static std::optional<std::int64_t> pinLine(std::string_view port, std::string_view text, ConstraintFormat format);
  /// pinLine of every port the text gives a pin, reading each line once.
  static std::map<std::string, std::int64_t> pinLines(std::string_view text, ConstraintFormat format);
  /// The index in a trailing "[n]": led[12] gives 12, led none.
  static std::optional<std::int64_t> busIndex(std::string_view name);
  /// Sorts bit names by bus index (none counts as 0), keeping the order of
  /// equal indexes.
  static void sortByBitIndex(std::vector<std::string>& names);
  /// Bits by index paired with the signals in order, as far as the shorter
  /// list goes, and the bits left over.
  struct Pairing {
    std::vector<std::pair<std::string, BoardSignal>> pairs;
    std::vector<std::string> leftovers;
  };
  static Pairing pairBitsWithSignals(std::vector<std::string> bits, const std::vector<BoardSignal>& signals);

  /// The text of a new assignment (QSF: two lines joined by LF); `plain`
  /// leaves the XDC I/O standard out.
  static std::string pinAssignmentLine(std::string_view port, std::string_view pin, ConstraintFormat format, bool plain);
  /// The line with the port's pin replaced, or none when the format's
  /// pattern doesn't find it.
  static std::optional<std::string> replacePin(std::string_view line, std::string_view port, std::string_view pin,
                                               ConstraintFormat format);
  /// The KEY=VALUE words of LPF, CST and CCF for the settings.
  static std::vector<std::string> settingWords(const PinOptions::Settings& settings, ConstraintFormat format);
  /// An XDC pin line with the settings' IOSTANDARD (LVCMOS33 when none),
  /// PULLTYPE and DRIVE after its PACKAGE_PIN.
  static std::string rewriteXDCLine(std::string_view line, const PinOptions::Settings& settings);
};

}  // namespace quarnel
