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

/// A shell command's exit status (-1 when it did not exit) and its standard
/// output and error together.
struct ShellRun {
  int status = -1;
  std::string output;
};
ShellRun runShell(const std::string& command);

}  // namespace quarnel::test
