#pragma once

#include "support/Json.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// Cells of a build counted per instance of the design hierarchy.
struct InstanceUsage {
  struct Counts {
    std::int64_t lut = 0;
    std::int64_t ff = 0;
    std::int64_t carry = 0;
    std::int64_t ram = 0;
    std::int64_t dsp = 0;
    std::optional<std::map<std::string, std::int64_t>> other;  ///< per cell type
    std::optional<std::int64_t> ramHalves;
    friend bool operator==(const Counts&, const Counts&) = default;
  };
  struct Instance {
    std::string path;  ///< instance names joined with "."; "" is the top
    Counts own;
    Counts total;
    friend bool operator==(const Instance&, const Instance&) = default;
  };

  std::vector<Instance> instances;
  Counts unassigned;
  Counts totals;

  /// The first instance whose path equals `path` exactly.
  static std::optional<Instance> rowForPath(std::string_view path, const InstanceUsage& usage);

  /// The yosys commands of the usage run that write the instance scopes to
  /// "build/.usage/scopes.json" and leave the design flattened without them.
  /// A yosys without scope cells (0.23 among them) knows neither
  /// "-selected" nor "-noscopeinfo": it gets the same steps without them and
  /// writes a scope file that holds no scopes.
  static std::vector<std::string> scopeCommands(std::string_view top, bool yosysWritesScopeInfo = true);

  friend bool operator==(const InstanceUsage&, const InstanceUsage&) = default;
};

void readJson(JsonIn& in, InstanceUsage::Counts& counts);
void writeJson(JsonOut& out, const InstanceUsage::Counts& counts);
void readJson(JsonIn& in, InstanceUsage::Instance& instance);
void writeJson(JsonOut& out, const InstanceUsage::Instance& instance);
void readJson(JsonIn& in, InstanceUsage& usage);
void writeJson(JsonOut& out, const InstanceUsage& usage);

}  // namespace quarnel
