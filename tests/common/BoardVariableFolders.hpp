#pragma once
// Folders whose Makefile takes its board from a variable of several
// values, in the shapes published projects write them, each with what
// `make` reads for every value:
// - `BOARD ?= alpha` and `include boards/$(BOARD).mk`, a file per board
//   (iCESugar's icicle);
// - `TARGET = icesugar` at the top and an `ifeq ($(TARGET),…)`/`endif`
//   block per board setting the top file, the PCF, DEVICE and PACKAGE
//   (iceZ0mb1e);
// - the commonest of all, `ifndef PLATFORM` giving the default, then
//   `ifeq`/`else ifeq`/`else` for three platforms.
// The first two come with two, three and five values. Every folder's
// build also names the include `version.vh` (a rule of the Makefile
// makes it) and makes the memory image `rom.hex`, which a design's
// missing file is explained by.

#include "common/TestSupport.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarnel::test {

struct BoardVariableFolder {
  /// A line of a build file.
  struct Place {
    std::string by;
    std::int64_t line = 1;
  };
  /// What make reads for one value of the variable.
  struct Run {
    std::string board;
    std::optional<Place> branch;  ///< the conditional that tests the variable against the value
    std::string device;           ///< as nextpnr is given it: "--up5k"
    std::string package;
    std::string pins;                 ///< folder-relative
    std::vector<std::string> unused;  ///< the build files another value reads and this one doesn't
  };

  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  ///< path, text
  std::string variable;
  Place assigned;         ///< where make's own run has its value
  std::vector<Run> runs;  ///< make's own first, then each other value's
  Place rom;               ///< the rule that makes rom.hex in make's own run
  std::string romCommand;  ///< its recipe's line, variables expanded

  void writeTo(const TempFolder& folder) const {
    for (const auto& [path, text] : files) folder.write(path, text);
  }
};

namespace boardvariable {

struct Board {
  const char* name;
  const char* device;
  const char* package;
};
inline const std::vector<Board>& boards() {
  static const std::vector<Board> all{{"alpha", "up5k", "sg48"},
                                      {"beta", "hx1k", "tq144"},
                                      {"gamma", "hx8k", "ct256"},
                                      {"delta", "lp1k", "qn84"},
                                      {"epsilon", "u4k", "sg48"}};
  return all;
}

// The lines every Makefile has after its board's: the ice40 flow's rules
// with the variables that each shape sets for its board, and the rule of
// the include. Six lines.
inline std::string flowRules(const std::string& top, const std::string& pins) {
  return "top.asc: top.json " + pins + "\n"
         "\tnextpnr-ice40 --$(DEVICE) --package $(PACKAGE) --pcf " + pins + " --json $< --asc $@\n"
         "top.json: " + top + "\n"
         "\tyosys -q -p 'synth_ice40 -top top -json $@' " + top + " rtl/soc.v\n"
         "src/version.vh:\n"
         "\techo '`define VERSION 5' > $@\n";
}

}  // namespace boardvariable

/// `BOARD ?= alpha`, `include boards/$(BOARD).mk` and a file for each of
/// the first `count` boards; the default's makes rom.hex.
inline BoardVariableFolder includedBoardsFolder(std::size_t count) {
  using namespace boardvariable;
  BoardVariableFolder folder{.name = std::to_string(count) + " boards/$(BOARD).mk", .variable = "BOARD",
                             .assigned = {"Makefile", 1}};
  folder.files.emplace_back("Makefile", "BOARD ?= alpha\ninclude boards/$(BOARD).mk\n\n" +
                                            flowRules("top.v", "$(PIN_DEF)"));
  std::vector<std::string> included;
  for (std::size_t index = 0; index < count; ++index) included.push_back("boards/" + std::string(boards()[index].name) + ".mk");
  std::ranges::sort(included);
  for (std::size_t index = 0; index < count; ++index) {
    const auto& board = boards()[index];
    const std::string name = board.name;
    std::string text = "DEVICE = " + std::string(board.device) + "\nPACKAGE = " + board.package +
                       "\nPIN_DEF = boards/" + name + ".pcf\n";
    if (index == 0) text += "\nrom.hex: tools/rom.py\n\tpython3 tools/rom.py $(BOARD) > $@\n";
    folder.files.emplace_back("boards/" + name + ".mk", text);
    BoardVariableFolder::Run run{.board = name, .device = "--" + std::string(board.device), .package = board.package,
                                 .pins = "boards/" + name + ".pcf"};
    for (const auto& other : included)
      if (other != "boards/" + name + ".mk") run.unused.push_back(other);
    folder.runs.push_back(std::move(run));
  }
  // The other values in the folder's order, which is the names' order.
  std::sort(folder.runs.begin() + 1, folder.runs.end(),
            [](const auto& a, const auto& b) { return a.board < b.board; });
  folder.rom = {"boards/alpha.mk", 5};
  folder.romCommand = "python3 tools/rom.py alpha > rom.hex";
  return folder;
}

/// `TARGET = alpha` at the top and an `ifeq ($(TARGET),…)` block for each
/// of the first `count` boards, as iceZ0mb1e writes them; the Makefile
/// makes rom.hex.
inline BoardVariableFolder targetBlocksFolder(std::size_t count) {
  using namespace boardvariable;
  BoardVariableFolder folder{.name = std::to_string(count) + " ifeq ($(TARGET),…) blocks", .variable = "TARGET",
                             .assigned = {"Makefile", 1}};
  std::string text = "TARGET = alpha\nSRC = rtl/soc.v\n\n";
  std::int64_t line = 4;
  for (std::size_t index = 0; index < count; ++index) {
    const auto& board = boards()[index];
    const std::string name = board.name;
    text += "ifeq ($(TARGET)," + name + ")\n  TOP = top/" + name + ".v\n  PCF = pinmap/" + name +
            ".pcf\n  DEVICE = " + board.device + "\n  PACKAGE = " + board.package + "\nendif\n";
    folder.runs.push_back({.board = name, .branch = BoardVariableFolder::Place{"Makefile", line},
                           .device = "--" + std::string(board.device), .package = board.package,
                           .pins = "pinmap/" + name + ".pcf"});
    line += 6;
  }
  text += "\n" + flowRules("$(TOP)", "$(PCF)") + "rom.hex: tools/rom.py\n\tpython3 tools/rom.py $(TARGET) > $@\n";
  folder.files.emplace_back("Makefile", text);
  for (std::size_t index = 0; index < count; ++index)
    folder.files.emplace_back("top/" + std::string(boards()[index].name) + ".v", "module top(input clk);\nendmodule\n");
  folder.rom = {"Makefile", line + 7};
  folder.romCommand = "python3 tools/rom.py alpha > rom.hex";
  return folder;
}

/// 25 lines: `ifndef PLATFORM` gives the default, then `ifeq`/`else
/// ifeq`/`else` choose among three platforms. make's own run has the value
/// that `ifndef` of a variable nobody defined gives, as make reads it:
/// this folder's expectations hold once MakefileText reads `ifndef` so
/// (before, it took the test as undecided and the value as unknown).
inline BoardVariableFolder platformFolder() {
  BoardVariableFolder folder{.name = "ifndef PLATFORM, ifeq/else ifeq/else", .variable = "PLATFORM",
                             .assigned = {"Makefile", 2}};
  folder.files.emplace_back("Makefile", R"(ifndef PLATFORM
PLATFORM = icebreaker
endif

ifeq ($(PLATFORM),icebreaker)
DEVICE = up5k
PACKAGE = sg48
PCF = pcf/icebreaker.pcf
else ifeq ($(PLATFORM),icestick)
DEVICE = hx1k
PACKAGE = tq144
PCF = pcf/icestick.pcf
else
DEVICE = hx8k
PACKAGE = ct256
PCF = pcf/hx8k-evb.pcf
endif
)" + boardvariable::flowRules("top.v", "$(PCF)") +
                                            "rom.hex: tools/rom.py\n\tpython3 tools/rom.py $(PLATFORM) > $@\n");
  folder.runs = {{.board = "icebreaker", .branch = BoardVariableFolder::Place{"Makefile", 5}, .device = "--up5k",
                  .package = "sg48", .pins = "pcf/icebreaker.pcf"},
                 {.board = "icestick", .branch = BoardVariableFolder::Place{"Makefile", 9}, .device = "--hx1k",
                  .package = "tq144", .pins = "pcf/icestick.pcf"}};
  folder.rom = {"Makefile", 24};
  folder.romCommand = "python3 tools/rom.py icebreaker > rom.hex";
  return folder;
}

/// Every shape: each of the first two with two, three and five values.
inline std::vector<BoardVariableFolder> boardVariableFolders() {
  std::vector<BoardVariableFolder> folders;
  for (const std::size_t count : {2, 3, 5}) {
    folders.push_back(includedBoardsFolder(count));
    folders.push_back(targetBlocksFolder(count));
  }
  folders.push_back(platformFolder());
  return folders;
}

}  // namespace quarnel::test
