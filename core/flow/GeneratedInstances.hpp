#pragma once
// The instances of what the project generated or brought in (its clocks,
// memories, FIFOs, filters, ROMs, library cores and instruments), and the
// warning for each one that synthesis left without a cell, or without its
// memory: such a block builds as if it were whole, and only the usage
// shows it is not.

#include "design/DesignHierarchy.hpp"
#include "flow/BuildDiagnostic.hpp"
#include "flow/InstanceUsage.hpp"
#include "project/Project.hpp"
#include "rtl/YosysNetlist.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct GeneratedInstances {
  /// One instance of a generated block or core.
  struct Instance {
    std::string path;   ///< instance names below the top joined with "."
    std::string block;  ///< the words for what it is: "the FIFO “rx_fifo”"
    std::optional<std::string> file;  ///< where it is instantiated, relative to the project
    std::optional<std::int64_t> line;
    /// An instrument the build puts around the design: the usage has its
    /// row only while any of its cells is left.
    bool instrument = false;
    friend bool operator==(const Instance&, const Instance&) = default;
  };

  /// What the design before optimisation says of one instance's ports.
  struct Reason {
    struct Undriven {
      std::string port;
      std::optional<std::string> net;  ///< the named net it is connected to
      friend bool operator==(const Undriven&, const Undriven&) = default;
    };
    std::size_t outputs = 0;         ///< how many output ports the block has
    bool outputsDriveNothing = false;  ///< no output bit is read by anything
    std::vector<Undriven> undrivenInputs;  ///< connected inputs nothing drives
    friend bool operator==(const Reason&, const Reason&) = default;
  };

  /// The instances in the hierarchy of the project's generated modules and
  /// of its cores' modules (those declared under "src/lib/<id>/") where
  /// they are used from outside the core, in tree order. Nothing below an
  /// instance found is looked at.
  static std::vector<Instance> find(const Project& project, const DesignHierarchy& hierarchy,
                                    const std::filesystem::path& projectFolder);

  /// The instruments of an instrumented build ("quarnel_vin", "quarnel_la").
  static std::vector<Instance> instruments(bool virtualInputs, bool analyzer);

  /// The instances whose row in the usage has no cell. An instance the
  /// usage has no row for was never elaborated (a branch not taken) and is
  /// left out, but for an instrument.
  static std::vector<Instance> removed(const std::vector<Instance>& instances, const InstanceUsage& usage);

  /// The instances whose row in the usage has cells but no block RAM: a
  /// memory among them kept its data in logic, or lost it.
  static std::vector<Instance> withoutMemoryCells(const std::vector<Instance>& instances, const InstanceUsage& usage);

  /// Why the instance at `path` could have been removed, from the design
  /// after "proc" and before any optimisation; nothing when the path names
  /// no cell of it.
  static std::optional<Reason> reason(const YosysNetlist& design, std::string_view path);

  /// The outputs of the instance at `path` that the data of its memories
  /// reaches, when nothing outside reads any of them: synthesis then
  /// removes those memories. Nothing when the instance holds no memory or
  /// its data is read, and when the path names no cell.
  static std::optional<std::vector<std::string>> unreadMemoryOutputs(const YosysNetlist& design,
                                                                     std::string_view path);

  /// The warning in Problems for a removed instance.
  static BuildDiagnostic warning(const Instance& instance, const std::optional<Reason>& reason);
  /// The warning for an instance that kept cells but lost its memory, as
  /// nothing reads the data outputs `outputs` (which may be none).
  static BuildDiagnostic memoryWarning(const Instance& instance, const std::vector<std::string>& outputs);

  /// The design file the block run writes.
  static constexpr std::string_view designPath = "build/.usage/blocks.json";
  /// The yosys commands of the block run, after the sources are read: the
  /// design elaborated, its processes made cells, and nothing optimised.
  static std::vector<std::string> designCommands(std::string_view top);
};

}  // namespace quarnel
