#pragma once
// The outputs of the last build that succeeded, set aside while a new build
// writes its own at the same paths. The tools write where the plan names
// their files, and the checks after a phase must never take an earlier
// build's file for this one's, so the paths are emptied; a build that fails
// or is cancelled puts the earlier files back in place of what it wrote.

#include "flow/BuildReport.hpp"
#include "support/Failure.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class PreviousOutputs {
 public:
  /// Mirrors the set-aside files by their paths under the project folder.
  /// A folder left behind by a build that never ended holds the last good
  /// outputs: the next set-up puts them back first.
  static constexpr std::string_view folderPath = "build/.previous";

  /// Moves the files at `paths` (relative to the project folder) aside;
  /// a path with nothing there, a folder or a path outside is passed over.
  /// Fails with the file system's sentence, every file back in place.
  static std::expected<PreviousOutputs, std::string> setAside(const std::filesystem::path& projectFolder,
                                                             std::vector<std::string> paths);

  PreviousOutputs(PreviousOutputs&& other) noexcept;
  PreviousOutputs& operator=(PreviousOutputs&& other) noexcept;
  PreviousOutputs(const PreviousOutputs&) = delete;
  PreviousOutputs& operator=(const PreviousOutputs&) = delete;
  /// A build that ends without `settle` (a set-up that failed) changed nothing.
  ~PreviousOutputs();

  /// The end of the build with that status: a success drops the earlier
  /// files, anything else removes what the build wrote at the paths and
  /// puts them back.
  void settle(BuildReport::Status status);

 private:
  PreviousOutputs(std::filesystem::path projectFolder, std::vector<std::string> paths)
      : root_(std::move(projectFolder)), paths_(std::move(paths)) {}
  /// Removes what stands at the paths and moves the set-aside files back;
  /// the first that couldn't go back, when one couldn't, and then the
  /// folder stays for the next set-up.
  std::optional<FileError> putBack() const;
  std::filesystem::path folder() const { return root_ / folderPath; }

  std::filesystem::path root_;
  std::vector<std::string> paths_;
  bool open_ = false;
};

}  // namespace quarnel
