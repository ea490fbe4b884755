#pragma once
// Builds started from the window, by an agent or to pack a chosen seed all
// write the same build/ folder, so only one may run at a time.

#include "support/Failure.hpp"

#include <expected>
#include <filesystem>

namespace quarnel {

/// An exclusive lock on a file under a project's build/ folder, held until
/// the value is dropped. The system drops it too when the process ends.
class BuildFolderLock {
 public:
  struct Busy {};
  /// Creates the lock file `relative` beneath the project's folder, with
  /// its folders, and takes the lock without waiting: `Busy` when another
  /// holder has it, a `FileError` when the file cannot be made.
  static std::expected<BuildFolderLock, std::variant<Busy, FileError>> acquire(const std::filesystem::path& projectFolder,
                                                                              const std::filesystem::path& relative);

  BuildFolderLock(BuildFolderLock&& other) noexcept;
  BuildFolderLock& operator=(BuildFolderLock&& other) noexcept;
  BuildFolderLock(const BuildFolderLock&) = delete;
  BuildFolderLock& operator=(const BuildFolderLock&) = delete;
  ~BuildFolderLock();

 private:
  explicit BuildFolderLock(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

}  // namespace quarnel
