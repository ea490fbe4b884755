/*
 * Models a single mismatch as a variant of eight small structs: the alternative tells the case,
 * and its payload, where it has one, holds the text that was turned down. Defaulted equality runs
 * through each struct up to the whole.
 */
#pragma once
// One problem of a target chip against the device database. The project
// checks carry it whole; only its case and payload matter to them.

#include <string>
#include <variant>

namespace quarnel {

struct DeviceTargetIssue {
  struct UnknownFamily {
    std::string family;
    friend bool operator==(const UnknownFamily&, const UnknownFamily&) = default;
  };
  struct UnknownDevice {
    std::string device;
    friend bool operator==(const UnknownDevice&, const UnknownDevice&) = default;
  };
  struct PackageNotOffered {
    std::string package;
    friend bool operator==(const PackageNotOffered&, const PackageNotOffered&) = default;
  };
  struct SpeedNotOffered {
    std::string speed;
    friend bool operator==(const SpeedNotOffered&, const SpeedNotOffered&) = default;
  };
  // Without a payload, two of these are equal whenever the case is the same.
  struct PackageMissing {
    friend bool operator==(const PackageMissing&, const PackageMissing&) = default;
  };
  struct SpeedMissing {
    friend bool operator==(const SpeedMissing&, const SpeedMissing&) = default;
  };
  struct UnexpectedPackage {
    friend bool operator==(const UnexpectedPackage&, const UnexpectedPackage&) = default;
  };
  struct UnexpectedSpeed {
    friend bool operator==(const UnexpectedSpeed&, const UnexpectedSpeed&) = default;
  };

  // A default-constructed issue is UnknownFamily with an empty name, since that comes first.
  // Equality compares the alternative before the payload, so UnknownFamily "x" differs from
  // UnknownDevice "x".
  std::variant<UnknownFamily, UnknownDevice, PackageNotOffered, SpeedNotOffered, PackageMissing, SpeedMissing,
               UnexpectedPackage, UnexpectedSpeed>
      value;
  friend bool operator==(const DeviceTargetIssue&, const DeviceTargetIssue&) = default;
};

}  // namespace quarnel
