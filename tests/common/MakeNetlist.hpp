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
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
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
/// (`goal` empty for the default goal), `path` first on its PATH where
/// given (stand-ins for the tools it runs); the copy's path, none when make failed.
inline std::optional<std::filesystem::path> madeCopy(const std::filesystem::path& folder, const std::string& goal = {},
                                                     const std::optional<std::filesystem::path>& path = std::nullopt) {
  const auto copy = folder.parent_path() / (folder.filename().string() + "-make");
  std::error_code error;
  std::filesystem::copy(folder, copy, std::filesystem::copy_options::recursive, error);
  EXPECT_FALSE(error) << error.message();
  const auto made =
      runShell("cd '" + copy.string() + "' && " + (path ? "PATH='" + path->string() + "':\"$PATH\" " : std::string()) + "make " + goal);
  EXPECT_EQ(made.status, 0) << made.output;
  if (error || made.status != 0) return std::nullopt;
  return copy;
}

/// The package pin of each I/O cell a placement (nextpnr's --write) put
/// down, by its port: the placer names a site by tile and index, the
/// icestorm chip database (`chipdb`, "chipdb-5k.txt") those by pin.
inline std::map<std::string, std::string> placedPads(const std::filesystem::path& placed, const std::string& chipdb,
                                                     const std::string& package) {
  std::map<std::string, std::string> pinBySite;
  std::ifstream database("/usr/share/fpga-icestorm/chipdb/" + chipdb);
  bool inside = false;
  for (std::string line; std::getline(database, line);) {
    std::istringstream words(line);
    std::string pin, x, y, z;
    words >> pin;
    if (pin.starts_with(".")) inside = line == ".pins " + package;
    else if (inside && words >> x >> y >> z) pinBySite["X" + x + "/Y" + y + "/io" + z] = pin;
  }
  std::map<std::string, std::string> pads;
  const auto text = TextFile::readLimited(placed);
  const auto json = parseJson(text.value_or("{}"));
  EXPECT_TRUE(json && json->contains("modules")) << placed;
  if (!json || !json->contains("modules")) return pads;
  for (const auto& [name, module] : (*json)["modules"].items())
    for (const auto& [cell, value] : module["cells"].items())
      if (value.value("type", "") == "SB_IO")
        pads[cell.substr(0, cell.find("$sb_io"))] = pinBySite[value["attributes"].value("NEXTPNR_BEL", "")];
  return pads;
}

}  // namespace quarnel::test
