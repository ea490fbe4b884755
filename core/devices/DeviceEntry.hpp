#pragma once

#include "devices/BSDLSource.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

/// Resource counts of a device.
struct DeviceResources {
  std::optional<std::int64_t> lut4;
  std::optional<std::int64_t> lut6;
  std::optional<std::int64_t> flipFlops;
  std::optional<std::int64_t> cpe;
  std::int64_t bramBlocks = 0;
  std::int64_t bramKbit = 0;
  std::int64_t dsp = 0;
  std::optional<std::int64_t> spramKbit;
  /// Known only where the device data counts them.
  std::optional<std::int64_t> pll;

  friend bool operator==(const DeviceResources&, const DeviceResources&) = default;
};

/// One device of one family.
struct DeviceEntry {
  std::string family;
  std::string id;
  std::string displayName;
  std::vector<std::string> packages;
  std::vector<std::string> speedGrades;
  std::vector<std::string> pnrArgs;
  /// The package the placer takes when its command line names none, as
  /// the installed nextpnr gives it; it may be one the device isn't sold in.
  std::optional<std::string> pnrDefaultPackage;
  std::vector<std::string> packArgs;
  std::optional<std::vector<std::string>> synthesisOptions;
  DeviceResources resources;
  std::string verification;
  std::optional<bool> experimental;
  std::optional<std::string> note;
  std::optional<std::vector<BSDLSource>> bsdl;
  std::optional<std::string> idcode;
  std::optional<std::vector<std::string>> openXC7Packages;

  /// "family/device": names a device among those of all families.
  std::string qualifiedID() const { return family + "/" + id; }

  friend bool operator==(const DeviceEntry&, const DeviceEntry&) = default;
};

void readJson(JsonIn& in, DeviceResources& resources);
void writeJson(JsonOut& out, const DeviceResources& resources);
void readJson(JsonIn& in, DeviceEntry& device);
void writeJson(JsonOut& out, const DeviceEntry& device);

}  // namespace quarnel
