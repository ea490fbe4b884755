#pragma once
// A Python script run walled in a project, as a hook or testbench of it
// would run, and what each of its cases gave: the script prints a line
// "<case> <outcome>" for each.

#include "common/TestSupport.hpp"
#include "support/TextLines.hpp"
#include "tools/Runner.hpp"
#include "tools/WriteWall.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::test {

/// Defined before each script: `unlessOwn(pid, call)` makes `call`, or
/// refuses it as PermissionError where `pid` is a process of the run's own
/// session. In a process namespace of the run's, numbers start again from
/// 1, and another process's number (the starter's, low in a container)
/// may name one of the run's there, which is none of that process's.
inline constexpr std::string_view ownProcessHelper = R"(def unlessOwn(pid, call):
    import os
    try: own = os.getsid(pid) == os.getsid(0)
    except OSError: own = False
    if own: raise PermissionError(1, 'a process of the run')
    return call()
)";

inline std::map<std::string, std::string> walledOutcomes(const std::filesystem::path& project, const char* script,
                                                         const std::vector<std::string>& arguments,
                                                         WriteWall::Trusted trusted = WriteWall::Trusted::no) {
  Runner::Request request;
  request.executable = *programPath("python3");
  request.arguments = {"-c", std::string(ownProcessHelper) + script};
  request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
  request.workingDirectory = project;
  request.writeWall = WriteWall::around(project, trusted);
  Collector output;
  const auto result = Runner::run(request, output.handler());
  EXPECT_TRUE(result && result->succeeded()) << output.text(Runner::Stream::standardError);
  std::map<std::string, std::string> found;
  const auto text = output.text(Runner::Stream::standardOutput);
  for (const auto& line : splitTextLines(text, false))
    if (const auto space = line.find(' '); space != std::string_view::npos)
      found[std::string(line.substr(0, space))] = line.substr(space + 1);
  return found;
}

}  // namespace quarnel::test
