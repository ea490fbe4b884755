// quarnel-mcp: relays an agent's JSON-RPC lines to the running Quarnel.

#include "bridge/Bridge.hpp"
#include "bridge/Launcher.hpp"

#include <curl/curl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

int main() {
  using namespace quarnel::bridge;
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
