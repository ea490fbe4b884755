#pragma once
// What an agent learns of a target part: its names, resources, constraint
// format and the steps Quarnel runs to build for it.

#include "devices/BuildFlow.hpp"
#include "devices/DeviceDatabase.hpp"
#include "devices/DeviceEntry.hpp"
#include "devices/DeviceTarget.hpp"
#include "support/Json.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct Part {
  std::string family;
  std::optional<std::string> familyName;
  std::string device;
  std::optional<std::string> deviceName;
  std::optional<std::string> package;
  std::optional<std::string> speed;
  std::optional<bool> experimental;  ///< only ever true
  friend bool operator==(const Part&, const Part&) = default;
};

/// The device entry's resources, written as the database writes them.
using Resources = DeviceResources;

/// The three steps of a build as texts.
struct FlowDescription {
  std::string synthesis;
  std::string placeAndRoute;
  std::string pack;
  friend bool operator==(const FlowDescription&, const FlowDescription&) = default;
  friend std::ostream& operator<<(std::ostream& out, const FlowDescription& flow) {
    return out << flow.synthesis << " | " << flow.placeAndRoute << " | " << flow.pack;
  }
};

struct DeviceInfo {
  Part part;
  std::optional<std::string> vendor;
  std::vector<std::string> packages;
  std::optional<std::vector<std::string>> speedGrades;
  Resources resources;
  ConstraintFormat constraintFormat = ConstraintFormat::pcf;
  std::string synthesis;
  std::string placeAndRoute;
  std::string pack;
  std::optional<std::string> note;
  friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

Part partSummary(const DeviceTarget& target, const DeviceDatabase* database);
/// Nothing when the database lacks the family or the device.
std::optional<DeviceInfo> deviceInfo(const DeviceTarget& target, const DeviceDatabase& database,
                                     std::optional<BuildFlow> buildWith);
FlowDescription flowDescription(const DeviceTarget& target, const FamilyDescriptor& family,
                                const DeviceEntry& device, const DeviceDatabase& database,
                                std::optional<BuildFlow> buildWith);

void readJson(JsonIn& in, Part& value);
void writeJson(JsonOut& out, const Part& value);
void readJson(JsonIn& in, DeviceInfo& value);
void writeJson(JsonOut& out, const DeviceInfo& value);

}  // namespace quarnel::AgentSummary
