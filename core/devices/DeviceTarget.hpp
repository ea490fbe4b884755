#pragma once

#include "support/Json.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct DeviceDatabase;

/// The chip to build for. A target need not be valid; its problems against
/// the device database are found by `issues`.
struct DeviceTarget {
  std::string family;                 ///< family id
  std::string device;                 ///< device id within the family
  std::optional<std::string> package; ///< package name; absent differs from ""
  std::optional<std::string> speed;   ///< speed grade

  friend bool operator==(const DeviceTarget&, const DeviceTarget&) = default;

  /// One problem of a target against the device database.
  struct Issue {
    struct UnknownFamily { std::string family; friend bool operator==(const UnknownFamily&, const UnknownFamily&) = default; };
    struct UnknownDevice { std::string device; friend bool operator==(const UnknownDevice&, const UnknownDevice&) = default; };
    struct PackageNotOffered { std::string package; friend bool operator==(const PackageNotOffered&, const PackageNotOffered&) = default; };
    struct SpeedNotOffered { std::string speed; friend bool operator==(const SpeedNotOffered&, const SpeedNotOffered&) = default; };
    struct PackageMissing { friend bool operator==(const PackageMissing&, const PackageMissing&) = default; };
    struct SpeedMissing { friend bool operator==(const SpeedMissing&, const SpeedMissing&) = default; };
    struct UnexpectedPackage { friend bool operator==(const UnexpectedPackage&, const UnexpectedPackage&) = default; };
    struct UnexpectedSpeed { friend bool operator==(const UnexpectedSpeed&, const UnexpectedSpeed&) = default; };

    std::variant<UnknownFamily, UnknownDevice, PackageNotOffered, SpeedNotOffered, PackageMissing,
                 SpeedMissing, UnexpectedPackage, UnexpectedSpeed>
        value;

    /// One sentence for the user.
    std::string message() const;
    friend bool operator==(const Issue&, const Issue&) = default;
  };

  /// The target's problems: an unknown family or device alone, else at most
  /// one package issue followed by at most one speed issue.
  std::vector<Issue> issues(const DeviceDatabase& database) const;
};

void readJson(JsonIn& in, DeviceTarget& target);
void writeJson(JsonOut& out, const DeviceTarget& target);

}  // namespace quarnel

template <>
struct std::hash<quarnel::DeviceTarget> {
  std::size_t operator()(const quarnel::DeviceTarget& target) const noexcept;
};
