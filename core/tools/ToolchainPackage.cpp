/*
 * Builds the fixed package records by position, so the values in each list must follow the field
 * order of the struct.
 */
#include "tools/ToolchainPackage.hpp"

namespace quarnel {

ToolchainPackage ToolchainPackage::ossCadSuite() {
  return {"oss-cad-suite", "OSS CAD Suite", "oss-cad-suite", "bin/yosys", true, 5, std::nullopt, std::nullopt};
}

ToolchainPackage ToolchainPackage::openXC7() {
  return {"openxc7", "openXC7", std::nullopt, "bin/nextpnr-xilinx", true, 12, "openxc7", std::nullopt};
}

ToolchainPackage ToolchainPackage::openXC7Addon() {
  // The probe here is a JSON file, so it isn't executable; a 1 GB download needs 20 GB free.
  return {"openxc7-addon", "openXC7 Add-on", std::nullopt, "QUARNEL-OPENXC7-ADDON.json", false, 20,
          "openxc7-addon", "openxc7"};
}

ToolchainPackage ToolchainPackage::machXO2Addon() {
  return {"machxo2-addon", "MachXO2 Add-on", std::nullopt, "bin/nextpnr-machxo2", true, 5, "machxo2-addon",
          std::nullopt};
}

}  // namespace quarnel
