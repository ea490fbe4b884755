#pragma once

#include "devices/DeviceEntry.hpp"
#include "support/Json.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

/// The kinds of cell that usage is counted by.
enum class CellKind { lut, ff, carry, ram, dsp, other };

constexpr auto jsonNames(CellKind) {
  using enum CellKind;
  using P = std::pair<CellKind, std::string_view>;
  return std::array{P{lut, "lut"}, P{ff, "ff"}, P{carry, "carry"}, P{ram, "ram"}, P{dsp, "dsp"}, P{other, "other"}};
}

/// The kind of a primitive cell type of any supported family.
CellKind classifyCell(std::string_view type);

/// One line of a build's utilization: a resource, how many were used and
/// how many the chip has.
struct UtilizationLine {
  std::string name;
  std::int64_t used = 0;
  std::int64_t available = 0;
  friend bool operator==(const UtilizationLine&, const UtilizationLine&) = default;
};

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

    /// Counts one cell of this kind and type.
    void add(CellKind kind, std::string_view type);
    /// The count of a kind; `other` sums every type.
    std::int64_t count(CellKind kind) const;
    bool isEmpty() const;
    /// Adds another value field by field.
    void merge(const Counts& more);
    friend bool operator==(const Counts&, const Counts&) = default;
  };
  struct Instance {
    std::string path;  ///< instance names joined with "."; "" is the top
    Counts own;
    Counts total;
    friend bool operator==(const Instance&, const Instance&) = default;
  };

  /// Why a usage could not be made; callers show no usage then.
  struct Failure {
    struct Unreadable {
      std::string description;
      std::string message() const { return "The usage netlist couldn't be read: " + description; }
      friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    struct NoTop {
      std::string message() const { return "The usage netlist has no top module."; }
      friend bool operator==(const NoTop&, const NoTop&) = default;
    };
    std::variant<Unreadable, NoTop> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// The target chip's cells per kind, and what the build's placer says it
  /// used of the LUT sites, which scales every LUT share.
  struct Capacity {
    std::optional<std::int64_t> lut;
    std::optional<std::int64_t> ff;
    std::optional<std::int64_t> ram;
    std::optional<std::int64_t> dsp;
    std::int64_t lutsPerCarry = 0;  ///< LUT sites one carry cell takes
    std::optional<std::int64_t> lutUsedByBuild;  ///< present with designLUTSites
    std::optional<std::int64_t> designLUTSites;

    /// The fraction of the chip that `counts` take of one kind; nothing for
    /// carries, other cells, or a kind the chip's capacity lacks.
    std::optional<double> share(const Counts& counts, CellKind kind) const;
    friend bool operator==(const Capacity&, const Capacity&) = default;
  };

  std::vector<Instance> instances;  ///< sorted by path
  Counts unassigned;
  Counts totals;

  /// The first instance whose path equals `path` exactly.
  /// The usage of a flattened, synthesized netlist, its cells attributed to
  /// instances through the scope cells ("$scopeinfo") of the scope file.
  static std::expected<InstanceUsage, Failure> fromNetlist(std::string_view netlist, std::string_view scopes);

  /// The usage that a vendor script on the build host counted itself
  /// ("build/instances.json": rows of a path and its cells, children
  /// included).
  static std::expected<InstanceUsage, Failure> fromVendorReport(std::string_view bytes);
  /// A Vivado ("u1/u2") or Quartus ("|top|sub:u1|fifo:u2") instance path
  /// as a dotted path ("u1.u2"); the top is "".
  static std::string vendorPath(std::string_view path);

  static std::optional<Instance> rowForPath(std::string_view path, const InstanceUsage& usage);

  /// The capacity of a device of `family`; with the build's usage and
  /// utilization the LUT shares are scaled to the sites the placer used.
  static Capacity capacity(const DeviceResources& device, std::string_view family, const InstanceUsage* usage,
                           const std::vector<UtilizationLine>* utilization);

  /// The scope file that the build's scope run writes.
  static constexpr std::string_view scopesPath = "build/.usage/scopes.json";
  /// The yosys commands of the scope run, after the sources are read: they
  /// write the instance scopes to `scopesPath`. The run is one of its own,
  /// as any command before the synthesis command would change the netlist
  /// it makes. A yosys without scope cells (0.23 among them) knows neither
  /// "-selected" nor "-noscopeinfo": it writes the design unflattened
  /// instead, and `fromNetlist` takes the instances from its hierarchy.
  static std::vector<std::string> scopeCommands(std::string_view top, bool yosysWritesScopeInfo = true);

  friend bool operator==(const InstanceUsage&, const InstanceUsage&) = default;
};

void readJson(JsonIn& in, InstanceUsage::Counts& counts);
void writeJson(JsonOut& out, const InstanceUsage::Counts& counts);
void readJson(JsonIn& in, InstanceUsage::Instance& instance);
void writeJson(JsonOut& out, const InstanceUsage::Instance& instance);
void readJson(JsonIn& in, InstanceUsage::Capacity& capacity);
void writeJson(JsonOut& out, const InstanceUsage::Capacity& capacity);
void readJson(JsonIn& in, InstanceUsage& usage);
void writeJson(JsonOut& out, const InstanceUsage& usage);

}  // namespace quarnel
