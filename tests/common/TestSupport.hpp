#pragma once
// Helpers shared by every test executable.

#include <filesystem>
#include <string>
#include <string_view>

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

/// Whether an outside program is on PATH; tests that need it skip without.
bool hasProgram(std::string_view name);

/// A shell script "tools/<name>" below the folder, made executable.
std::filesystem::path writeTool(const TempFolder& folder, const std::string& name, const std::string& body);

/// Gone, or a zombie waiting for a parent that is no longer ours.
bool processGone(int pid);

}  // namespace quarnel::test
