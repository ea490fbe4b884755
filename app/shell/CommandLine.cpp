#include "shell/CommandLine.hpp"

#include "packages/BuildInfo.hpp"

namespace quarnel {

std::string CommandLine::help() {
  return "Usage: Quarnel [PATH...]\n"
         "\n"
         "A development environment for FPGA designs in Verilog and SystemVerilog.\n"
         "Each PATH opens in a window: a project folder, a project file (.quarnel), or\n"
         "a VCD dump, shown in the window of the project around it. With no PATH, the\n"
         "windows that were open at the last quit open again. When Quarnel already\n"
         "runs, the paths open in it.\n"
         "\n"
         "Options:\n"
         "  -h, --help   print this text and end\n"
         "  --version    print the version and end\n"
         "  --           take every later argument as a path\n"
         "\n"
         "Agents reach Quarnel's tools through quarnel-mcp (quarnel-mcp --help).\n"
         "Without a display, start it under Xvfb: xvfb-run -a Quarnel\n";
}

std::optional<CommandLine::Reply> CommandLine::read(std::span<const std::string_view> arguments) {
  for (const auto argument : arguments) {
    if (argument == "--") break;
    if (argument == "-h" || argument == "--help") return Reply{help(), 0};
    if (argument == "--version") {
      const auto& build = BuildInfo::current();
      return Reply{"Quarnel " + build.version + " (" + build.build + ")\n", 0};
    }
  }
  return std::nullopt;
}

}  // namespace quarnel
