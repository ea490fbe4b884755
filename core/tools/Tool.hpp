#pragma once
// The outside tools known by name, each named by its executable's file name.

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace quarnel {

enum class Tool {
  yosys,
  nextpnrIce40,
  nextpnrECP5,
  nextpnrHimbaechel,
  nextpnrMachXO2,
  icepack,
  ecppack,
  gowinPack,
  gmpack,
  openFPGALoader,
  icesprog,
  iverilog,
  vvp,
  verilator,
  nextpnrXilinx,
  fasm2frames,
  xc7frames2bit,
  xc7pll,
};

/// Every tool in its declared order, with its executable's file name.
constexpr auto jsonNames(Tool) {
  using enum Tool;
  return std::array{
      std::pair{yosys, std::string_view("yosys")},
      std::pair{nextpnrIce40, std::string_view("nextpnr-ice40")},
      std::pair{nextpnrECP5, std::string_view("nextpnr-ecp5")},
      std::pair{nextpnrHimbaechel, std::string_view("nextpnr-himbaechel")},
      std::pair{nextpnrMachXO2, std::string_view("nextpnr-machxo2")},
      std::pair{icepack, std::string_view("icepack")},
      std::pair{ecppack, std::string_view("ecppack")},
      std::pair{gowinPack, std::string_view("gowin_pack")},
      std::pair{gmpack, std::string_view("gmpack")},
      std::pair{openFPGALoader, std::string_view("openFPGALoader")},
      std::pair{icesprog, std::string_view("icesprog")},
      std::pair{iverilog, std::string_view("iverilog")},
      std::pair{vvp, std::string_view("vvp")},
      std::pair{verilator, std::string_view("verilator")},
      std::pair{nextpnrXilinx, std::string_view("nextpnr-xilinx")},
      std::pair{fasm2frames, std::string_view("fasm2frames")},
      std::pair{xc7frames2bit, std::string_view("xc7frames2bit")},
      std::pair{xc7pll, std::string_view("xc7pll")},
  };
}

std::string_view executableName(Tool tool);
/// The tool whose executable has this file name; nothing for other names.
std::optional<Tool> toolNamed(std::string_view executableName);
/// All tools in their declared order.
std::array<Tool, 18> allTools();
/// Whether the OSS CAD Suite provides the tool (the four openXC7 tools
/// come with openXC7).
bool isInOSSCADSuite(Tool tool);
/// The option that makes the tool print its version; none for tools that
/// have no such option and are never asked.
std::optional<std::string_view> versionOption(Tool tool);

}  // namespace quarnel
