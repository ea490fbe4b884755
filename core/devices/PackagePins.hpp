#pragma once

#include "devices/DeviceTarget.hpp"
#include "support/Json.hpp"

#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct DeviceDatabase;

/// The physical pins of every device and package: each pin's IO bank, its
/// special functions, its IO site and its differential pair.
struct PackagePins {
  struct Pin {
    std::string pin;
    std::string bank;
    std::optional<std::vector<std::string>> functions;
    std::optional<std::string> site;
    std::optional<std::string> pair;

    /// A configuration pin: one of its functions is neither a clock or
    /// reference function nor a transceiver (MGT) function.
    bool isConfigurationPin() const;
    /// One of its functions is a transceiver (MGT) function.
    bool isTransceiverPin() const;
    /// The pin's pair, else the pair its IO site names ("IOT10B" is
    /// "T10AN"); none without either.
    std::optional<std::string> differentialPair() const;
    friend bool operator==(const Pin&, const Pin&) = default;
  };

  struct LoadError {
    struct Invalid {
      std::string description;
      friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    struct NotFound {
      friend bool operator==(const NotFound&, const NotFound&) = default;
    };
    std::variant<Invalid, NotFound> value;
    friend bool operator==(const LoadError&, const LoadError&) = default;
  };

  /// device id -> package name -> pins in file order
  std::map<std::string, std::map<std::string, std::vector<Pin>>> devices;

  static std::expected<PackagePins, LoadError> decode(std::string_view bytes);
  /// As decode, with `device`'s packages alone read and the other devices'
  /// passed over; a table without the device when the text doesn't list it.
  static std::expected<PackagePins, LoadError> decodeDevice(const std::string& bytes, std::string_view device);
  /// The table shipped in the resources folder, read once per process
  /// (the first of concurrent readers reads, the others wait); none for
  /// the rest of the process when it is missing or doesn't decode.
  static const std::optional<PackagePins>& shared();
  /// The shipped table with `device`'s packages alone, read afresh: a
  /// window checks its own part's pins without holding every part's.
  static std::optional<PackagePins> ofDevice(std::string_view device);
  /// The pins of the target's package; the device's only package when the
  /// target's package is not listed; nothing for an unknown device.
  static std::optional<std::vector<Pin>> pins(const DeviceTarget& target, const PackagePins& table);
  /// The parts of `family` whose package has every one of `pins` (case
  /// aside): the packages with the fewest pins first, as the tightest fit,
  /// then in the database's order. None for an empty set.
  static std::vector<DeviceTarget> targetsWithPins(const std::set<std::string>& pins, std::string_view family,
                                                   const DeviceDatabase& database, const PackagePins& table);
  /// The upper-cased names of the target package's transceiver pins.
  static std::set<std::string> transceiverPinNames(const DeviceTarget& target, const PackagePins& table);
  /// GBIN, SRCC, MRCC, GCLK…, VREF…, …PCLK…, …PLL… and S<n>_IN, in any case.
  static bool isClockOrReferenceFunction(std::string_view function);

  friend bool operator==(const PackagePins&, const PackagePins&) = default;
};

void readJson(JsonIn& in, PackagePins::Pin& pin);
void writeJson(JsonOut& out, const PackagePins::Pin& pin);
void readJson(JsonIn& in, PackagePins& table);
void writeJson(JsonOut& out, const PackagePins& table);

}  // namespace quarnel
