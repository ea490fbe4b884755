#pragma once

#include "devices/BoundaryRegister.hpp"
#include "support/Json.hpp"
#include "support/URLText.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quarnel {

struct DeviceEntry;

/// Where one boundary-scan description file of a device comes from.
struct BSDLSource {
  std::optional<std::string> package;  ///< absent: serves any package
  std::string entity;
  std::optional<std::string> url;         ///< a valid URL text
  std::optional<std::string> vivadoPath;  ///< relative to a Vivado installation
  std::string sha256;
  std::int64_t size = 0;
  std::string vendor;
  std::optional<std::string> page;  ///< a valid URL text
  std::optional<BoundaryRegister::ScanOrder> scanOrder;

  /// The file to use for a device in a package: the source of that package
  /// (ignoring case), else one for any package, else a device's only source.
  static std::optional<BSDLSource> forDevice(const DeviceEntry& device,
                                             const std::optional<std::string>& package);

  friend bool operator==(const BSDLSource&, const BSDLSource&) = default;
};

void readJson(JsonIn& in, BSDLSource& source);
void writeJson(JsonOut& out, const BSDLSource& source);

}  // namespace quarnel
