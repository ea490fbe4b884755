#pragma once
// How the tool runs of a project are walled in, as the user's trust
// decides it: only a project whose settings the user trusted has runs that
// write beyond their outputs (WriteWall::Trusted).

#include "project/Project.hpp"
#include "project/ProjectTrust.hpp"
#include "tools/WriteWall.hpp"

#include <filesystem>
#include <vector>

namespace quarnel {

struct RunTrust {
  /// The trust of the runs of the project at `projectFile`, given
  /// `untrusted`, what ProjectTrust::untrustedSettings answered for it just
  /// now: trusted only when none waits and the project has settings that
  /// needed the user's trust, since one that needs none (a clone with a
  /// plain testbench) was never trusted by anyone.
  static WriteWall::Trusted judge(const std::filesystem::path& projectFile, const Project& project,
                                  const std::vector<ProjectTrust::Setting>& untrusted);
};

}  // namespace quarnel
