#include "flow/WriteWallProblems.hpp"

#include "support/QuotedName.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace quarnel {

BuildDiagnostic WriteWallProblems::stopped(const WriteWall::Stopped& write, std::string_view who,
                                           const std::string& tool) {
  BuildDiagnostic problem;
  problem.severity = BuildDiagnostic::Severity::error;
  problem.tool = tool;
  problem.code = BuildDiagnostic::Code::writeOutsideProject;
  const auto quoted = [](std::string_view path) { return "“" + shownPath(path) + "”"; };
  if (write.path == write.resolved)
    problem.message =
        fmt::format("The write wall stopped {} writing {}: {}.", who, quoted(write.path), WriteWall::whereRunsWrite);
  else
    problem.message = fmt::format("The write wall stopped {} writing {}, which leads to {}: {}.", who,
                                  quoted(write.path), quoted(write.resolved), WriteWall::whereRunsWrite);
  return problem;
}

void WriteWallProblems::explain(std::vector<BuildDiagnostic>& problems, const std::optional<WriteWall>& wall,
                                const std::filesystem::path& folder, std::string_view output,
                                const std::vector<std::string>& arguments, const std::string& tool) {
  if (!wall) return;
  const auto writes = wall->stoppedIn(output, folder, arguments);
  for (const auto& write : writes) {
    const auto told = [&](const BuildDiagnostic& problem) {
      return problem.code == BuildDiagnostic::Code::writeOutsideProject &&
             (problem.message.find("“" + write.path + "”") != std::string::npos ||
              problem.message.find("“" + write.resolved + "”") != std::string::npos);
    };
    if (std::ranges::any_of(problems, told)) continue;
    // The tool's own line about the same refusal says less: ours replaces it.
    std::erase_if(problems, [&](const BuildDiagnostic& problem) {
      return problem.code != BuildDiagnostic::Code::writeOutsideProject &&
             problem.message.find(write.path) != std::string::npos;
    });
    appendUnique(problems, stopped(write, tool, tool));
  }
}

}  // namespace quarnel
