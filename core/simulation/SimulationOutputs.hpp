#pragma once
// The files beside the build folder that the project's simulations made
// (a testbench's data output, made empty for its first run), each by the
// file it is. A later run's data output may replace one of them, never a
// file the project holds that no run made (a README, a cloned dump). Kept
// in the user's data folder, by the project's real folder and its identity,
// where neither a run nor a clone's files can add to it.

#include "support/Failure.hpp"
#include "support/Json.hpp"
#include "tools/WriteWall.hpp"

#include <expected>
#include <filesystem>
#include <vector>

namespace quarnel {

struct SimulationOutputs {
  /// The record of the project in `folder` beneath `dataFolder` (Quarnel's
  /// data folder, UserFolders::data).
  static std::filesystem::path recordPath(const std::filesystem::path& dataFolder, const std::filesystem::path& folder);
  /// Those recorded for the project in `folder`; none when nothing was, or
  /// the record is another folder's or can't be read, which grants nothing.
  static std::vector<WriteWall::MadeOutput> load(const std::filesystem::path& dataFolder, const std::filesystem::path& folder);
  /// Adds `made` to the record, each in place of one recorded at its path.
  static std::expected<void, FileError> record(const std::filesystem::path& dataFolder, const std::filesystem::path& folder,
                                               const std::vector<WriteWall::MadeOutput>& made);
};

void readJson(JsonIn& in, WriteWall::MadeOutput& output);
void writeJson(JsonOut& out, const WriteWall::MadeOutput& output);

}  // namespace quarnel
