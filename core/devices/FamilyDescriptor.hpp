#pragma once

#include "devices/BuildFlow.hpp"
#include "devices/ConstraintFormat.hpp"
#include "devices/DeviceAxis.hpp"
#include "support/Json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarnel {

/// One chip family of the device database: its tools, commands and flags.
struct FamilyDescriptor {
  std::string id;
  std::string displayName;
  std::string vendor;
  std::string synthesisCommand;
  std::optional<std::vector<std::string>> synthesisOptions;
  std::string placeAndRouteTool;
  std::string packTool;
  std::optional<std::vector<std::string>> packOptions;
  ConstraintFormat constraintFormat = ConstraintFormat::pcf;
  std::string bitstreamExtension;
  std::vector<DeviceAxis> axes;
  std::optional<std::string> packageFlag;
  std::optional<std::string> speedFlag;
  std::optional<std::string> partFlag;
  /// Placeholders "{device}", "{package}" and "{speed}".
  std::optional<std::string> partFormat;
  std::optional<bool> experimental;
  /// Absent for families built by the open-source flow.
  std::optional<BuildFlow> flow;
  std::optional<std::string> quartusFamily;

  bool hasAxis(DeviceAxis axis) const;

  friend bool operator==(const FamilyDescriptor&, const FamilyDescriptor&) = default;
};

void readJson(JsonIn& in, FamilyDescriptor& family);
void writeJson(JsonOut& out, const FamilyDescriptor& family);

}  // namespace quarnel
