/*
 * Turns the program's arguments into at most one reply, which says what to print, on which stream
 * and whether to end. Help and version are looked for across the whole list first, then unknown
 * options, and only then stray words and a terminal on standard input, which give notes without an
 * exit status. Nothing here prints or exits; the caller acts on the reply.
 */
#include "bridge/CommandLine.hpp"

#include "agent/MCPConfig.hpp"

namespace quarnel::bridge {

namespace {

// At most 80 bytes of an argument, between quotes.
std::string quoted(std::string_view argument) {
  // An argument of exactly 80 bytes is shown whole; one of 81 loses its last byte and gets an
  // ellipsis instead.
  return "\u201c" + std::string(argument.substr(0, 80)) + (argument.size() > 80 ? "\u2026" : "") + "\u201d";
}

}  // namespace

std::string CommandLine::help(std::string_view program) {
  const std::string path = program.empty() ? std::string("quarnel-mcp") : std::string(program);
  return "Usage: quarnel-mcp [OPTION]\n"
         "\n"
         "The MCP server that an agent starts to reach Quarnel's tools. It carries the\n"
         "agent's messages, one JSON-RPC line at a time, from its standard input to the\n"
         "running Quarnel and the answers back to its standard output, and starts\n"
         "Quarnel when none runs. The agent's working folder picks the project window\n"
         "whose tools it reaches. Register it with Claude Code once:\n"
         "\n"
         "    " +
         MCPConfig::userCommand(path) +
         "\n"
         "\n"
         "Its messages go to standard error, each after \"quarnel-mcp: \", with the last\n"
         "line of a Quarnel it started that ended; an agent keeps them in its MCP\n"
         "server's log.\n"
         "\n"
         "Options:\n"
         "  -h, --help   print this text and end\n"
         "  --version    print the version and the build and end\n"
         "\n"
         "Environment:\n"
         "  QUARNEL_MCP_ENDPOINT   the endpoint file to read instead of Quarnel's own\n"
         "  QUARNEL_MCP_WAIT       seconds to wait for a Quarnel it started (20)\n"
         "  QUARNEL_MCP_NO_LAUNCH  1: never start Quarnel\n"
         "  Each is also read under its earlier name, VINTROP_MCP_..., when unset.\n"
         "\n"
         "Files:\n"
         "  /run/user/UID/quarnel/mcp-endpoint.json\n"
         "                         the running Quarnel's endpoint: its address, key and\n"
         "                         process (in ~/.local/share/quarnel/ without\n"
         "                         /run/user/UID)\n"
         "\n"
         "Exit status:\n"
         "  0   the agent closed its input, or a text was printed\n"
         "  2   an unknown option\n";
}

std::string CommandLine::version() {
  // Both macros are joined to their neighbours at compile time, so each must be a string literal.
  // The commit and the date may be empty, and then their part is left out.
  std::string text = "quarnel-mcp " QUARNEL_VERSION " (build " QUARNEL_BUILD_NUMBER;
  if (const std::string_view commit = QUARNEL_COMMIT; !commit.empty()) text += ", commit " + std::string(commit);
  if (const std::string_view date = QUARNEL_BUILD_DATE; !date.empty()) text += ", " + std::string(date.substr(0, 10));
  return text + ")\n";
}

std::optional<CommandLine::Reply> CommandLine::read(std::span<const std::string_view> arguments,
                                                    bool inputIsTerminal, std::string_view program) {
  // This loop ends before any option is judged, so "--bogus --help" prints the help with status 0.
  // Of help and version, the one that comes first wins.
  for (const auto argument : arguments) {
    if (argument == "-h" || argument == "--help") return Reply{help(program), false, 0};
    if (argument == "--version") return Reply{version(), false, 0};
  }
  // The size test keeps front() off an empty argument and lets a lone "-" pass as a plain word.
  for (const auto argument : arguments)
    if (argument.size() > 1 && argument.front() == '-')
      return Reply{"quarnel-mcp: unknown option " + quoted(argument) + " (quarnel-mcp --help lists the options)\n", true,
                   2};
  // Words that are no option, which agents have been free to pass, are left
  // alone; it only says so.
  std::string text;
  for (const auto argument : arguments)
    text += "quarnel-mcp: takes no arguments; " + quoted(argument) +
            " is left alone (quarnel-mcp --help says what it does).\n";
  if (inputIsTerminal)
    text += "quarnel-mcp: waiting for an agent's JSON-RPC lines on standard input; an agent starts this program "
            "itself (quarnel-mcp --help says how). Ctrl-D ends it.\n";
  if (text.empty()) return std::nullopt;
  // No exit status lets relaying follow; the notes go to standard error because standard output
  // carries the JSON-RPC answers.
  return Reply{std::move(text), true, std::nullopt};
}

}  // namespace quarnel::bridge
