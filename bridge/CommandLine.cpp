#include "bridge/CommandLine.hpp"

namespace quarnel::bridge {

std::string CommandLine::help(std::string_view program) {
  const std::string path = program.empty() ? std::string("quarnel-mcp") : std::string(program);
  return "Usage: quarnel-mcp\n"
         "\n"
         "Carries an agent's MCP messages, one JSON-RPC line at a time, from its standard\n"
         "input to the running Quarnel and the answers back to its standard output, and\n"
         "starts Quarnel when none runs. An agent starts it as a stdio MCP server, for\n"
         "Claude Code with:\n"
         "\n"
         "    claude mcp add --scope user quarnel -- " +
         path +
         "\n"
         "\n"
         "The agent's working folder picks the project window whose tools it reaches.\n"
         "The bridge's own messages go to standard error, each after \"quarnel-mcp: \".\n"
         "\n"
         "Options:\n"
         "  -h, --help   print this text and end\n"
         "  --version    print the version and end\n"
         "\n"
         "Environment:\n"
         "  VINTROP_MCP_ENDPOINT   the endpoint file to read instead of Quarnel's own\n"
         "  VINTROP_MCP_WAIT       seconds to wait for a Quarnel it started (20)\n"
         "  VINTROP_MCP_NO_LAUNCH  1: never start Quarnel\n";
}

std::string CommandLine::version() { return "quarnel-mcp " QUARNEL_VERSION "\n"; }

std::optional<CommandLine::Reply> CommandLine::read(std::span<const std::string_view> arguments,
                                                    bool inputIsTerminal, std::string_view program) {
  for (const auto argument : arguments) {
    if (argument == "-h" || argument == "--help") return Reply{help(program), false, 0};
    if (argument == "--version") return Reply{version(), false, 0};
  }
  // Agents have always been free to pass arguments, which the bridge leaves
  // alone; it only says so.
  std::string text;
  for (const auto argument : arguments)
    text += "quarnel-mcp: takes no arguments; \u201c" + std::string(argument.substr(0, 80)) +
            (argument.size() > 80 ? "\u2026" : "") + "\u201d is left alone (quarnel-mcp --help says what it does).\n";
  if (inputIsTerminal)
    text += "quarnel-mcp: waiting for an agent's JSON-RPC lines on standard input; an agent starts this program "
            "itself (quarnel-mcp --help says how). Ctrl-D ends it.\n";
  if (text.empty()) return std::nullopt;
  return Reply{std::move(text), true, std::nullopt};
}

}  // namespace quarnel::bridge
