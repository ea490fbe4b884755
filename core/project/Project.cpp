/*
 * Builds a new project with its starting values and carries a project to and from JSON. `readJson`
 * and `writeJson` mirror each other key by key, so a field that is to survive saving and loading
 * needs a line with the same key in both.
 */
#include "project/Project.hpp"

namespace quarnel {

Project Project::newProject(std::string name, DeviceTarget target, ConstraintFormat format, std::string top,
                            std::optional<std::string> boardId) {
  Project project;
  project.schema = 1;
  project.name = std::move(name);
  project.target = std::move(target);
  project.top = std::move(top);
  project.boardId = std::move(boardId);
  project.constraints = {"constraints/*." + std::string(fileExtension(format))};
  // Read as a `PathGlob`, the "*" stays within one folder: "sim/uart_tb.v" matches,
  // "sim/uart/uart_tb.v" doesn't.
  project.simulation = SimulationSettings{"iverilog", {"sim/*_tb.v", "sim/*_tb.sv"}, {}};
  return project;
}

// `schema`, `name` and `target` are the keys asked for as required; the others go through
// `optional` or `fallback`, so that a project file can do without them.
void readJson(JsonIn& in, Project& project) {
  in.required("schema", project.schema);
  in.required("name", project.name);
  in.required("target", project.target);
  in.optional("boardId", project.boardId);
  in.optional("toolchain", project.toolchain);
  in.fallback("top", project.top);
  in.fallback("sources", project.sources);
  in.fallback("constraints", project.constraints);
  in.optional("simulation", project.simulation);
  in.fallback("flow", project.flow);
  in.optional("programmer", project.programmer);
  in.optional("cores", project.cores);
  in.optional("logicAnalyzer", project.logicAnalyzer);
  in.optional("virtualInputs", project.virtualInputs);
  in.optional("schematics", project.schematics);
  in.optional("clocks", project.clocks);
  in.optional("memories", project.memories);
  in.optional("fifos", project.fifos);
  in.optional("filters", project.filters);
  in.optional("images", project.images);
  in.optional("fonts", project.fonts);
}

// The keys are put in the order in which `readJson` takes them; keeping that order makes the two
// lists easy to compare.
void writeJson(JsonOut& out, const Project& project) {
  out.put("schema", project.schema);
  out.put("name", project.name);
  out.put("target", project.target);
  out.put("boardId", project.boardId);
  out.put("toolchain", project.toolchain);
  out.put("top", project.top);
  out.put("sources", project.sources);
  out.put("constraints", project.constraints);
  out.put("simulation", project.simulation);
  out.put("flow", project.flow);
  out.put("programmer", project.programmer);
  out.put("cores", project.cores);
  out.put("logicAnalyzer", project.logicAnalyzer);
  out.put("virtualInputs", project.virtualInputs);
  out.put("schematics", project.schematics);
  out.put("clocks", project.clocks);
  out.put("memories", project.memories);
  out.put("fifos", project.fifos);
  out.put("filters", project.filters);
  out.put("images", project.images);
  out.put("fonts", project.fonts);
}

}  // namespace quarnel
