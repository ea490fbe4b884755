#pragma once
// The project document: the chip, the board, the top module, the file
// patterns, and the settings of the flow, the programmer, the cores, the
// instruments and every generator. Held in memory by the workspace and
// stored whole in the project file.

#include "devices/ConstraintFormat.hpp"
#include "devices/DeviceTarget.hpp"
#include "generators/ClockRequest.hpp"
#include "generators/FifoRequest.hpp"
#include "generators/FilterRequest.hpp"
#include "generators/FontROMRequest.hpp"
#include "generators/ImageROMRequest.hpp"
#include "generators/MemoryRequest.hpp"
#include "instruments/LogicAnalyzerSettings.hpp"
#include "instruments/VirtualInputSettings.hpp"
#include "project/CoreEntry.hpp"
#include "project/FlowSettings.hpp"
#include "devices/ProgrammerSettings.hpp"
#include "project/SimulationSettings.hpp"
#include "schematic/SchematicLink.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct Project {
  std::int64_t schema = 1;  ///< written back as held; a newer one is refused on reading
  std::string name;
  DeviceTarget target;
  std::optional<std::string> boardId;
  std::optional<std::string> toolchain;  ///< the pinned toolchain version
  std::string top = "top";
  std::vector<std::string> sources = defaultSources();
  std::vector<std::string> constraints;
  std::optional<SimulationSettings> simulation;
  FlowSettings flow;
  std::optional<ProgrammerSettings> programmer;
  std::optional<std::vector<CoreEntry>> cores;
  std::optional<LogicAnalyzerSettings> logicAnalyzer;
  std::optional<VirtualInputSettings> virtualInputs;
  std::optional<std::vector<SchematicLink>> schematics;
  std::optional<std::vector<ClockRequest>> clocks;
  std::optional<std::vector<MemoryRequest>> memories;
  std::optional<std::vector<FifoRequest>> fifos;
  std::optional<std::vector<FilterRequest>> filters;
  std::optional<std::vector<ImageROMRequest>> images;
  std::optional<std::vector<FontROMRequest>> fonts;

  /// The sources patterns of a document that names none.
  static std::vector<std::string> defaultSources() { return {"src/**/*.v", "src/**/*.sv"}; }

  /// The record of a new project: default flow, one constraint pattern
  /// for the format, iverilog testbenches under sim/.
  static Project newProject(std::string name, DeviceTarget target, ConstraintFormat format, std::string top,
                            std::optional<std::string> boardId);

  friend bool operator==(const Project&, const Project&) = default;
};

void readJson(JsonIn& in, Project& project);
void writeJson(JsonOut& out, const Project& project);

}  // namespace quarnel
