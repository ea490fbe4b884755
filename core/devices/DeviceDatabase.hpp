#pragma once

#include "devices/BuildFlow.hpp"
#include "devices/DeviceEntry.hpp"
#include "devices/DeviceTarget.hpp"
#include "devices/FamilyDescriptor.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

/// The chips the system can build for: families with their tools and
/// flags, and devices with packages, speed grades and resources. Decoded
/// once per process from the shipped "Devices" resource and handed to every
/// operation that needs it.
struct DeviceDatabase {
  std::int64_t schema = 1;
  std::string version;
  std::vector<FamilyDescriptor> families;
  std::vector<DeviceEntry> devices;
  /// Whether this machine runs the openXC7 flow; never stored in the file.
  bool hostRunsOpenXC7 = false;

  friend bool operator==(const DeviceDatabase&, const DeviceDatabase&) = default;

  struct LoadError {
    struct UnsupportedSchema {
      std::int64_t schema = 0;
      std::string message() const;
      friend bool operator==(const UnsupportedSchema&, const UnsupportedSchema&) = default;
    };
    struct Invalid {
      std::string reason;
      std::string message() const;
      friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    struct NotFound {
      std::string message() const;
      friend bool operator==(const NotFound&, const NotFound&) = default;
    };
    std::variant<UnsupportedSchema, Invalid, NotFound> value;

    std::string message() const;
    /// `unsupportedSchema(2)`, `invalid("…")`, `notFound`.
    std::string text() const;
    friend bool operator==(const LoadError&, const LoadError&) = default;
  };

  /// Reads the whole resource, refuses a newer schema, then validates.
  static std::expected<DeviceDatabase, LoadError> decode(std::string_view bytes);
  /// `decode`, with `hostRunsOpenXC7` set where openXC7 runs.
  static std::expected<DeviceDatabase, LoadError> decodeForThisHost(std::string_view bytes);

  /// Every content problem in words, in a fixed order; empty when sound.
  static std::vector<std::string> validate(const std::vector<FamilyDescriptor>& families,
                                           const std::vector<DeviceEntry>& devices);

  /// The shipped database, read on first use, with `hostRunsOpenXC7` set
  /// where openXC7 runs; absent for the rest of the process when that read
  /// failed.
  static const std::expected<DeviceDatabase, LoadError>& shared();

  // Lookups; all are linear scans, the first in file order wins.
  const FamilyDescriptor* familyWithID(std::string_view family) const;
  const DeviceEntry* deviceWithID(std::string_view family, std::string_view device) const;
  std::vector<DeviceEntry> devicesInFamily(std::string_view family) const;

  /// The flow a target builds with; none for the open-source flow.
  std::optional<BuildFlow> flowForTarget(const DeviceTarget& target,
                                         std::optional<BuildFlow> preferred) const;
  /// The part name Vivado takes (device and package lower-cased).
  std::optional<std::string> partString(const DeviceTarget& target) const;
  /// The part name Quartus takes.
  std::optional<std::string> quartusPart(const DeviceTarget& target) const;
  /// The family's part pattern filled in for a valid target.
  std::optional<std::string> formattedPart(const DeviceTarget& target) const;
  std::optional<std::vector<std::string>> placeAndRouteArguments(const DeviceTarget& target) const;
  std::optional<std::vector<std::string>> packArguments(const DeviceTarget& target) const;
  std::vector<std::string> synthesisOptions(const DeviceTarget& target) const;
  /// The nearest valid target: the family kept, an unknown device replaced
  /// by the family's first, packages and speed grades chosen from it.
  DeviceTarget resolveTarget(const DeviceTarget& target) const;
};

void readJson(JsonIn& in, DeviceDatabase& database);
void writeJson(JsonOut& out, const DeviceDatabase& database);

}  // namespace quarnel
