#pragma once
// The problems of writes that the wall around a tool run stopped: each one
// says where the write went and where a run may write,
// in place of the tool's own account of a failed open.

#include "flow/BuildDiagnostic.hpp"
#include "tools/WriteWall.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct WriteWallProblems {
  /// What the wall did to the write a problem of `stopped` tells of: the
  /// kernel stopped it, the run wrote it in its layer and Quarnel kept it
  /// out of the project, it changed in the project meanwhile, which kept
  /// that change, or nothing of the run's came back (it was stopped, a
  /// write failed), its files kept apart.
  enum class Kind { stopped, keptOut, changedOutside, heldApart };
  static Kind kindOf(const BuildDiagnostic& problem);
  /// The problem of one write that `wall` stopped; `who` made it
  /// ("nextpnr-ice40", "the testbench's $fopen"), `tool` is the program
  /// that ran.
  static BuildDiagnostic stopped(const WriteWall& wall, const WriteWall::Stopped& write, std::string_view who,
                                 const std::string& tool);
  /// The problem of a file a testbench names that the wall of a project
  /// not trusted refused to grant, with why; `keptOut`: a widened run wrote
  /// it in its layer, and Quarnel kept it out of the project.
  static BuildDiagnostic refused(const WriteWall& wall, const WriteWall::RefusedOutput& output, std::string_view who,
                                 const std::string& tool, bool keptOut = false);
  /// The entries a widened run's `output` says its layer kept out of the
  /// project, each placed in `folder` where relative.
  static std::vector<std::filesystem::path> keptOut(std::string_view output, const std::filesystem::path& folder);
  /// Whether `path` (relative to `folder`) is one of the `kept` entries or
  /// lies in one: the run wrote it in its layer, and no wall stopped the write.
  static bool keptOutIn(const std::vector<std::filesystem::path>& kept, const std::filesystem::path& folder,
                        std::string_view path);

  /// Adds a problem for each write that `output` says was refused and the
  /// wall stops, unless one tells of it already, and drops the tool's own
  /// problems naming the same paths. Nothing for a run without a wall or a
  /// kernel that keeps none. `ownPaths`: where the paths through the run's
  /// own process entries led in it.
  static void explain(std::vector<BuildDiagnostic>& problems, const std::optional<WriteWall>& wall,
                      const std::filesystem::path& folder, std::string_view output,
                      const std::vector<std::string>& arguments, const std::string& tool,
                      const WriteWall::OwnPaths& ownPaths = {});
};

}  // namespace quarnel
