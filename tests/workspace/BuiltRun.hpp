#pragma once
// A build run whose pack phase left the given bitstream: what a window
// programs from.

#include "flow/BuildRun.hpp"

#include <string>

namespace quarnel::test {

inline BuildRun builtRun(std::string bitstream) {
  BuildRun run;
  run.id = Uuid::random();
  BuildReport pack;
  pack.phase = BuildReport::Phase::pack;
  pack.artifacts = {{BuildReport::Artifact::Kind::bitstream, std::move(bitstream)}};
  run.reports = {pack};
  return run;
}

}  // namespace quarnel::test
