#pragma once
// A folder's own `make`, run in a copy of the folder so that its outputs
// and Quarnel's never meet, and the design a yosys netlist holds, to
// compare what make built with what a project set up from the folder builds.

#include "common/TestSupport.hpp"
#include "support/Json.hpp"
#include "support/TextFile.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace quarnel::test {

/// A flattened netlist's top: its ports, each "input 3" (direction, bits),
/// and its cells counted by type, tristate buffers aside: Quarnel's build
/// keeps an inout port's tristate logic out of ABC's reach, where a plain
/// synth_ice40 folds it away, and the rest is the same design.
struct NetlistShape {
  std::map<std::string, std::string> ports;
  std::map<std::string, std::int64_t> cells;
  friend bool operator==(const NetlistShape&, const NetlistShape&) = default;
};

inline void PrintTo(const NetlistShape& shape, std::ostream* out) {
  *out << "ports {";
  for (const auto& [name, port] : shape.ports) *out << " " << name << ": " << port << ";";
  *out << " } cells {";
  for (const auto& [type, count] : shape.cells) *out << " " << type << " x" << count << ";";
  *out << " }";
}

/// The netlist's module marked top, else the one named `top`; none when it can't be read.
inline std::optional<NetlistShape> netlistShape(const std::filesystem::path& json, const std::string& top) {
  const auto text = TextFile::readLimited(json);
  if (!text) return std::nullopt;
  const auto netlist = parseJson(*text);
  if (!netlist || !netlist->contains("modules")) return std::nullopt;
  for (const auto& [name, module] : (*netlist)["modules"].items()) {
    const bool marked = module.contains("attributes") && module["attributes"].contains("top");
    if (!marked && name != top) continue;
    NetlistShape shape;
    for (const auto& [port, value] : module["ports"].items())
      shape.ports[port] = value.value("direction", "") + " " + std::to_string(value["bits"].size());
    for (const auto& [cell, value] : module["cells"].items())
      if (const auto type = value.value("type", ""); type != "$_TBUF_") ++shape.cells[type];
    return shape;
  }
  return std::nullopt;
}

/// Copies `folder` beside itself and runs `make` there as its user would
/// (`goal` empty for the default goal);
/// the copy's path, none when make failed.
inline std::optional<std::filesystem::path> madeCopy(const std::filesystem::path& folder, const std::string& goal = {}) {
  const auto copy = folder.parent_path() / (folder.filename().string() + "-make");
  std::error_code error;
  std::filesystem::copy(folder, copy, std::filesystem::copy_options::recursive, error);
  EXPECT_FALSE(error) << error.message();
  const auto made = runShell("cd '" + copy.string() + "' && make " + goal);
  EXPECT_EQ(made.status, 0) << made.output;
  if (error || made.status != 0) return std::nullopt;
  return copy;
}

}  // namespace quarnel::test
