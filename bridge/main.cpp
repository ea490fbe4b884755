// quarnel-mcp: relays an agent's JSON-RPC lines to the running Quarnel.

#include "bridge/Bridge.hpp"
#include "bridge/CommandLine.hpp"
#include "bridge/Launcher.hpp"
#include "support/AnswerWrite.hpp"

#include <curl/curl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  using namespace quarnel::bridge;
  {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    std::error_code unknown;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", unknown);
    if (auto reply = CommandLine::read(arguments, ::isatty(STDIN_FILENO) == 1, unknown ? "" : program.string())) {
      const bool written = quarnel::writeAnswer("quarnel-mcp", reply->text, reply->toError ? stderr : stdout);
      if (reply->exitStatus) return written ? *reply->exitStatus : 1;
    }
  }
  // A closed standard output is seen as EPIPE, not as a fatal signal.
  ::signal(SIGPIPE, SIG_IGN);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::error_code error;
  auto folder = std::filesystem::current_path(error);
  Connection connection({.workingDirectory = error ? std::string() : folder.string(),
                         .launch = [] { return launchApplication(applicationBesideBridge()); }});
  // The agent has gone: nobody can read another answer.
  Output output(STDOUT_FILENO, [] { std::_Exit(0); });
  Bridge bridge(connection, output);
  bridge.readAll(STDIN_FILENO);
  // Transfers of notifications may still run; they are not waited for.
  std::_Exit(0);
}
