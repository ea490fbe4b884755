#pragma once
// What a project's build leaves out that the folder's own build reads: the
// branches of its sources that a macro the folder's build of the project's
// top gives yosys (-D on its command line, in -p or in its script, as make
// runs it) holds, where neither the project's Yosys Arguments nor a file
// the build reads defines it. The build still succeeds, and says so with a
// warning.

#include "flow/BuildDiagnostic.hpp"
#include "project/Project.hpp"
#include "project/FolderScanner.hpp"
#include "project/ProjectLayout.hpp"

#include <filesystem>
#include <set>
#include <string>
#include <stop_token>
#include <vector>

namespace quarnel {

struct LeftOutBlocks {
  /// A warning for each such macro, on its first block, naming every block
  /// and the build file that gives it; `scan` is the folder's, as the
  /// project's files were found in it.
  static std::vector<BuildDiagnostic> warnings(const Project& project, const std::filesystem::path& folder,
                                               const ProjectLayout::Files& files, const FolderScanner::Result& scan,
                                               std::stop_token stop = {});
  /// The macros the project's build defines: the Yosys Arguments' -D, and
  /// the `define of every source and of each file a source includes.
  static std::set<std::string> definedByProject(const Project& project, const std::filesystem::path& folder,
                                                const ProjectLayout::Files& files);
};

}  // namespace quarnel
