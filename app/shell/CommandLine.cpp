/*
 * Answers --help, --version and unknown options with a text and an exit status, and leaves the
 * printing and the ending to the caller. read() decides whether there is a reply at all and takes
 * the text of a request from help() or version(). Nothing here keeps state between calls.
 */
#include "shell/CommandLine.hpp"

#include "packages/BuildInfo.hpp"
#include "support/Date.hpp"
#include "support/QuotedName.hpp"

namespace quarnel {

// The options listed are the ones read() knows: a new one has to be added in both places, or it is
// refused as unknown.
std::string CommandLine::help() {
  return "Usage: Quarnel [OPTION...] [PATH...]\n"
         "\n"
         "A development environment for FPGA designs in Verilog and SystemVerilog.\n"
         "Each PATH opens in a window: a project folder, a project file (.quarnel), or\n"
         "a VCD dump, shown in the window of the project around it. With no PATH, the\n"
         "windows that were open at the last quit open again. When Quarnel already\n"
         "runs, the paths open in it. Agents reach its tools through quarnel-mcp\n"
         "(quarnel-mcp --help). Its own messages go to standard error. Without a\n"
         "display, start it under Xvfb:\n"
         "\n"
         "    xvfb-run -a Quarnel\n"
         "\n"
         "Options:\n"
         "  -h, --help   print this text and end\n"
         "  --version    print the version and the build and end\n"
         "  --           take every later argument as a path\n"
         "\n"
         "Files:\n"
         "  ~/.config/quarnel/        the settings ($XDG_CONFIG_HOME/quarnel/ when set)\n"
         "  ~/.local/share/quarnel/   boards, packs, toolchains and the agent's copy\n"
         "                            ($XDG_DATA_HOME/quarnel/ when set)\n"
         "  ~/.cache/quarnel/         package indexes ($XDG_CACHE_HOME/quarnel/ when set)\n"
         "  /run/user/UID/quarnel/mcp-endpoint.json\n"
         "                            the agents' endpoint: the address, key and process\n"
         "                            of the running Quarnel, which quarnel-mcp reads\n"
         "                            (in ~/.local/share/quarnel/ without /run/user/UID)\n"
         "  PROJECT/build/.reports/   the logs of each build, simulation and programming\n"
         "                            run, which the console shows and agents read\n"
         "  share/doc/quarnel/guide/  the guide, beside the program's bin/ folder\n"
         "                            (docs/guide/ in a checkout); Help > Quarnel Guide\n"
         "                            opens it\n"
         "\n"
         "Exit status:\n"
         "  0   the last window closed, or a text was printed\n"
         "  1   no display, or Quarnel couldn't start\n"
         "  2   an unknown option\n";
}

// The bracket opened before the build number is closed only at the return, so each optional part
// brings its own leading comma. With neither commit nor date the text reads "Quarnel 0.1.0 (build
// 212)".
std::string CommandLine::version() {
  const auto& build = BuildInfo::current();
  std::string text = "Quarnel " + build.version + " (build " + build.build;
  if (!build.commit.empty()) text += ", commit " + build.commit;
  // The first ten characters of an ISO 8601 time are its date: 2026-12-30T08:00:00Z gives
  // 2026-12-30.
  if (build.buildDate) text += ", " + iso8601(*build.buildDate).substr(0, 10);
  return text + ")\n";
}

std::optional<CommandLine::Reply> CommandLine::read(std::span<const std::string_view> arguments) {
  // Requests are looked for before any option is refused, so "--bogus --help" gives the help with
  // status 0. Of two requests the first wins.
  for (const auto argument : arguments) {
    if (argument == "--") break;
    if (argument == "-h" || argument == "--help") return Reply{help(), 0};
    if (argument == "--version") return Reply{version(), 0};
  }
  for (const auto argument : arguments) {
    if (argument == "--") break;
    // The size test lets "-" through as a path and keeps front() from being called on an empty
    // argument.
    if (argument.size() > 1 && argument.front() == '-')
      return Reply{"Quarnel: unknown option " + quotedName(argument) +
                       "; Quarnel --help lists the options (a path that starts with a dash goes after --)\n",
                   2, true};
  }
  return std::nullopt;
}

}  // namespace quarnel
