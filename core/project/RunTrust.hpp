#pragma once
// How the tool runs of a project are walled in, as the user's trust
// decides it: a run writes beyond its outputs only for a setting the user
// trusted that needs it (WriteWall::Trusted). A build's hooks widen a
// build's wall, a setting that runs no script (a placer's option, one the
// tool doesn't know) none; a simulation's widens only where the project lets its
// testbenches write in its folders, never because another setting was
// trusted.

#include "project/Project.hpp"
#include "project/ProjectTrust.hpp"
#include "tools/WriteWall.hpp"

#include <vector>

namespace quarnel {

struct RunTrust {
  /// Which of the project's runs: its builds (synthesis, place and route,
  /// packing, a seed sweep) or its simulations.
  enum class Run { build, simulation };

  /// The trust of the `run`s of `project`, given `untrusted`, what
  /// ProjectTrust::untrustedSettings answered for it just now: none while
  /// any setting waits; a build's once a synthesis or place-and-route
  /// setting that runs a script (ToolOptions::Reading::runsScript) is
  /// trusted; a simulation's once the project
  /// lets its testbenches write in its folders (trusted, or the user's
  /// own project, which needs no trust for it).
  static WriteWall::Trusted judge(Run run, const Project& project, const std::vector<ProjectTrust::Setting>& untrusted);
  /// Whether a setting of `project` would widen its `run`s once the user
  /// trusted what waits.
  static bool waits(Run run, const Project& project, const std::vector<ProjectTrust::Setting>& untrusted);

 private:
  static bool widens(Run run, const Project& project);
};

}  // namespace quarnel
