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

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The relay ends without the exit handlers, as transfers of notifications
// may still run on their threads: a sanitized build first makes the leak
// check they would have made, and ends as a leak ends a program.
[[noreturn]] void endRelay() {
#if defined(__SANITIZE_ADDRESS__)
  if (__lsan_do_recoverable_leak_check() != 0) std::_Exit(23);
#endif
  std::_Exit(0);
}

}  // namespace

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
  Output output(STDOUT_FILENO, [] { endRelay(); });
  Bridge bridge(connection, output);
  bridge.readAll(STDIN_FILENO);
  // Transfers of notifications may still run; they are not waited for.
  endRelay();
}
