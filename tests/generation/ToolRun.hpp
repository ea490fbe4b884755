#pragma once
// Runs an installed outside tool for the tests of generated Verilog.

#include "tools/Runner.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace quarnel::test {

struct ToolOutput {
  int status = -1;
  std::string text;  ///< standard output, then standard error
};

/// Runs `program` from PATH in `folder`.
inline ToolOutput runTool(const std::string& program, std::vector<std::string> arguments,
                          const std::filesystem::path& folder) {
  Runner::Request request;
  for (const char* base : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (std::filesystem::exists(std::string(base) + program)) {
      request.executable = std::string(base) + program;
      break;
    }
  request.arguments = std::move(arguments);
  request.workingDirectory = folder;
  request.timeout = std::chrono::minutes(5);
  Collector collector;
  const auto run = Runner::run(request, collector.handler());
  if (!run) return {-1, run.error().message()};
  ToolOutput output;
  if (const auto* exited = std::get_if<Runner::Exited>(&run->termination)) output.status = exited->status;
  output.text = collector.text(Runner::Stream::standardOutput) + collector.text(Runner::Stream::standardError);
  return output;
}

}  // namespace quarnel::test
