#pragma once
// The wall the kernel keeps around the writes of a tool run for a project:
// before its program starts, the child gives up writing anywhere but
// beneath a few folders (Landlock), so that no argument, hook, testbench or
// link inside the project leads a write elsewhere. Reads, runs and device
// controls stay as they were.

#include "support/FolderDescriptor.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct WriteWall {
  /// The folders, links resolved, beneath which the child may write.
  std::vector<std::filesystem::path> folders;

  /// The wall of a run for the project in `folder`: its real folder (links
  /// resolved), the temporary folder, /dev, and the compiler cache that
  /// the user's environment names, if any.
  static WriteWall around(const std::filesystem::path& folder);

  /// The Landlock version this kernel offers; 0 where it has none.
  static int kernelVersion();
  /// Whether a run given a wall is kept inside it here.
  static bool enforced() { return kernelVersion() > 0; }
  /// For tests: the kernel's answer replaced (0: no Landlock) until it is
  /// given none again.
  static void pretendKernelVersion(std::optional<int> version);

  /// What an agent is told about the wall, kept or missing.
  static std::string_view note(bool enforced);
  /// The sentence a build's log gives where the kernel keeps no wall.
  static constexpr std::string_view missingNote =
      "This system's kernel has no Landlock, so the tools run for this project can write outside its folder.";

  struct SetupFailure {
    std::string path;  ///< the folder the rule failed on, empty for the ruleset itself
    int code = 0;
    friend bool operator==(const SetupFailure&, const SetupFailure&) = default;
  };
  /// The Landlock ruleset for a child to restrict itself with before its
  /// program starts: only the write rights the running kernel knows are
  /// handled, each allowed beneath the folders. An invalid descriptor
  /// where the kernel has none; a folder that doesn't exist is left out.
  std::expected<Descriptor, SetupFailure> ruleset() const;

  /// Whether `path` (a relative one from `from`) lies beneath one of the
  /// folders once its links are resolved.
  bool allows(const std::filesystem::path& path, const std::filesystem::path& from) const;

  /// A write that the wall stopped, as a tool or a file named it.
  struct Stopped {
    std::string path;      ///< as the tool wrote it
    std::string resolved;  ///< where it leads, links followed
    friend bool operator==(const Stopped&, const Stopped&) = default;
  };
  /// The write to `path` that the wall, and not the file's own permissions,
  /// stops: it lies outside the wall while its user may write there.
  std::optional<Stopped> stopsWrite(const std::filesystem::path& path, const std::filesystem::path& from) const;
  /// The writes that the lines of a run's output say were refused and that
  /// the wall stops, each once, in order; a refusal that names no path
  /// stands for the run's `arguments` that a link leads outside. None where
  /// the kernel keeps no wall.
  std::vector<Stopped> stoppedIn(std::string_view output, const std::filesystem::path& from,
                                 const std::vector<std::string>& arguments = {}) const;

  friend bool operator==(const WriteWall&, const WriteWall&) = default;
};

}  // namespace quarnel
