#include "flow/WriteWallProblems.hpp"

#include "support/QuotedName.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace quarnel {

namespace {

BuildDiagnostic problemOf(std::string message, const std::string& tool) {
  BuildDiagnostic problem;
  problem.severity = BuildDiagnostic::Severity::error;
  problem.tool = tool;
  problem.code = BuildDiagnostic::Code::writeOutsideProject;
  problem.message = std::move(message);
  return problem;
}

std::string quotedPath(std::string_view path) { return "“" + shownPath(path) + "”"; }

}  // namespace

BuildDiagnostic WriteWallProblems::stopped(const WriteWall& wall, const WriteWall::Stopped& write, std::string_view who,
                                           const std::string& tool) {
  const auto where = WriteWall::whereRunsWrite(wall.trusted, wall.run, wall.unlayered);
  if (write.keptBack)
    return problemOf(fmt::format("The write wall kept {}, which {} wrote, out of the project: {}.", quotedPath(write.path),
                                 who, where),
                     tool);
  if (write.changedOutside) {
    auto problem = problemOf(
        write.copy.empty()
            ? fmt::format("{} changed in the project while {} ran: the project keeps that change.", quotedPath(write.path), who)
            : fmt::format("{} changed in the project while {} ran: the project keeps that change, and the run's copy is "
                          "in {}.",
                          quotedPath(write.path), who, quotedPath(write.copy)),
        tool);
    problem.severity = BuildDiagnostic::Severity::warning;
    return problem;
  }
  if (write.trustedInput)
    return problemOf(fmt::format("The write wall stopped {} writing {}, as {}.", who, quotedPath(write.path),
                                 WriteWall::trustedInputNote),
                     tool);
  if (write.path == write.resolved)
    return problemOf(fmt::format("The write wall stopped {} writing {}: {}.", who, quotedPath(write.path), where), tool);
  return problemOf(fmt::format("The write wall stopped {} writing {}, which leads to {}: {}.", who, quotedPath(write.path),
                               quotedPath(write.resolved), where),
                   tool);
}

BuildDiagnostic WriteWallProblems::refused(const WriteWall& wall, const WriteWall::RefusedOutput& output,
                                           std::string_view who, const std::string& tool) {
  return problemOf(fmt::format("The write wall stopped {} writing {}, as {}: {}.", who, quotedPath(output.path),
                               output.message(), WriteWall::whereRunsWrite(wall.trusted, wall.run, wall.unlayered)),
                   tool);
}

void WriteWallProblems::explain(std::vector<BuildDiagnostic>& problems, const std::optional<WriteWall>& wall,
                                const std::filesystem::path& folder, std::string_view output,
                                const std::vector<std::string>& arguments, const std::string& tool,
                                const WriteWall::OwnPaths& ownPaths) {
  if (!wall) return;
  const auto writes = wall->stoppedIn(output, folder, arguments, ownPaths);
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
    appendUnique(problems, stopped(*wall, write, tool, tool));
  }
}

}  // namespace quarnel
