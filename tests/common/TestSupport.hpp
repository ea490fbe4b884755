#pragma once
// Helpers shared by every test executable.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::test {

/// A temporary folder ("quarnel-test-*") removed with its contents at the
/// end of the scope.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// Writes a file below the folder, creating its parent folders.
  std::filesystem::path write(std::string_view relative, std::string_view contents) const;
  /// Reads a file below the folder whole.
  std::string read(std::string_view relative) const;

 private:
  std::filesystem::path path_;
};

/// The ids of the live processes in a process group, from /proc (zombies
/// run nothing and wait for their new parent to reap them).
std::vector<int> liveProcessesInGroup(int group);

/// Whether an outside program is on PATH; tests that need it skip without.
bool hasProgram(std::string_view name);

}  // namespace quarnel::test
