#pragma once
// The wall the kernel keeps around a tool run for a project: before its
// program starts, the child gives up writing anywhere but what the run is
// for (Landlock), so that no argument, hook, testbench or link inside the
// project leads a write elsewhere, and a seccomp filter takes away its
// sockets and the truncations an older Landlock lets through. Reads, runs
// and pipes stay as they were.

#include "support/Failure.hpp"
#include "support/FolderDescriptor.hpp"

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct WriteWall {
  /// The project's real folder. A run writes beneath each of its folders
  /// and in each of its files, but never at its root itself nor in an
  /// entry of the root whose name begins with a dot (.git, .quarnel,
  /// .claude, .mcp.json, .vscode, .envrc: what git, Quarnel, editors and
  /// agents read as what to run) or that is a project file; an entry that
  /// is a link, and a file that has another name, are left out too.
  std::filesystem::path project;
  /// Further folders, links resolved, beneath which the child may write:
  /// the compiler cache of a run that compiles C or C++, and the run's own
  /// temporary folder, which the runner adds.
  std::vector<std::filesystem::path> folders;

  /// The character devices a run may write: those tools open themselves.
  static constexpr std::array<std::string_view, 6> devices{"/dev/null",   "/dev/zero",    "/dev/full",
                                                           "/dev/random", "/dev/urandom", "/dev/tty"};

  /// The wall of a run for the project in `folder` (links resolved); its
  /// build folder is made, since a run makes nothing at the root.
  static WriteWall around(const std::filesystem::path& folder);
  /// The wall of a run in a folder that Quarnel made for it alone (a
  /// scratch folder, no project's): the folder whole.
  static WriteWall within(const std::filesystem::path& scratchFolder);
  /// The same wall with the compiler cache that the user's environment
  /// names, if any, for a run that compiles C or C++ (made when missing:
  /// its parent lies outside the wall).
  WriteWall withCompilerCache() const;

  /// The Landlock version this kernel offers; 0 where it has none.
  static int kernelVersion();
  /// Whether a run given a wall is kept inside it here.
  static bool enforced() { return kernelVersion() > 0; }
  /// For tests: the kernel's answer replaced (0: no Landlock) until it is
  /// given none again.
  static void pretendKernelVersion(std::optional<int> version);
  /// Whether the seccomp filter can be raised here.
  static bool filtered();

  /// What an agent is told about the wall: what this kernel keeps from a
  /// run and what it doesn't, kind by kind.
  static std::string note();
  /// The same for a kernel of that Landlock version (0: none).
  static std::string note(int version);
  /// The sentence a build's log and a simulation give where the kernel
  /// keeps no wall.
  static constexpr std::string_view missingNote =
      "This system's kernel has no Landlock, so the tools run for this project can write outside its folder.";
  /// Where a run may write, as a refusal says it.
  static constexpr std::string_view whereRunsWrite =
      "a run writes only in the project's folders and files (never at its root itself, in .git, .quarnel, the "
      "project file or another entry there whose name begins with a dot) and in a temporary folder of its own";

  /// A place the wall lets a run write: a folder with everything beneath
  /// it, or a single file (a device among them). Paths are real ones.
  struct Grant {
    std::filesystem::path path;
    bool folder = false;
    friend bool operator==(const Grant&, const Grant&) = default;
  };
  /// Every place the wall lets a run write, as things stand on the disk
  /// now; the ruleset is made from them, and nothing else is writable.
  std::vector<Grant> grants() const;

  struct SetupFailure {
    std::string path;  ///< the folder the rule failed on, empty for the ruleset itself
    int code = 0;
    friend bool operator==(const SetupFailure&, const SetupFailure&) = default;
  };
  /// The Landlock ruleset for a child to restrict itself with before its
  /// program starts: the rights the running kernel knows (writes, TCP,
  /// signals and abstract sockets) are handled, and the write rights
  /// allowed at each of the grants. An invalid descriptor where the kernel
  /// has none; a grant that is gone, or is no longer what it was, is left
  /// out.
  std::expected<Descriptor, SetupFailure> ruleset() const;

  /// A temporary folder of a run's own, made empty beneath the temporary
  /// folder (TMPDIR or /tmp), for the runner to add to the wall and hand
  /// over as TMPDIR; removed with `removeRunFolder` once the run ended.
  static std::expected<std::filesystem::path, SetupFailure> makeRunFolder();
  static void removeRunFolder(const std::filesystem::path& folder);

  /// Makes the project's files at `paths` (relative ones from the
  /// project) ready for a tool that opens them in place: one that has
  /// another name is removed first, so that the write reaches no other
  /// file, and one at the root that is missing is made empty, since a run
  /// may write the root's files but make none there. Paths the wall keeps
  /// a run from are passed over.
  std::expected<void, FileError> prepareOutputs(const std::vector<std::string>& paths) const;

  /// Whether `path` (a relative one from `from`) is a place the wall lets
  /// a run write once its links are resolved.
  bool allows(const std::filesystem::path& path, const std::filesystem::path& from) const;

  /// A write that the wall stopped, as a tool or a file named it.
  struct Stopped {
    std::string path;      ///< as the tool wrote it
    std::string resolved;  ///< where it leads, links followed; `path` itself when no link turns it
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
