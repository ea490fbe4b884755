#pragma once
// The shape of a project folder: its design sources, constraint files and
// testbenches, the folders searched for included files, the entries that
// name missing files, the private state folder, and the skeleton of a new
// project. Keeps the record's file lists in step with renames and removals.

#include "devices/ConstraintFormat.hpp"
#include "devices/DeviceTarget.hpp"
#include "project/FileNode.hpp"
#include "project/FolderScanner.hpp"
#include "project/Project.hpp"
#include "support/Failure.hpp"

#include <array>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct ProjectLayout {
  /// Sources that one run of patterns found whose macro uses and guards
  /// no reading order satisfies together.
  struct MacroConflict {
    std::vector<std::filesystem::path> files;  ///< in the order the patterns found them
    std::vector<std::string> macros;           ///< sorted
    /// One sentence naming the files, relative to `projectFolder`, and the macros.
    std::string message(const std::filesystem::path& projectFolder) const;
    friend bool operator==(const MacroConflict&, const MacroConflict&) = default;
  };

  /// A source that another source also `include`s: its modules would be
  /// read twice.
  struct IncludedSource {
    std::filesystem::path file;
    std::filesystem::path includer;
    /// One sentence naming both, relative to `projectFolder`.
    std::string message(const std::filesystem::path& projectFolder) const;
    friend bool operator==(const IncludedSource&, const IncludedSource&) = default;
  };

  /// A file the patterns matched that no tool is given: no regular file,
  /// or one whose links lead out of the project.
  struct RefusedFile {
    enum class Reason { outside, namedPipe, device, socket, folder, otherKind, unreadable };
    /// The list it would have been in; headers are read through `include.
    enum class Role { source, constraints, testbench, header };
    std::string path;  ///< relative to the project folder
    Reason reason = Reason::otherKind;
    Role role = Role::source;
    /// One sentence naming the file and why.
    std::string message() const;
    friend bool operator==(const RefusedFile&, const RefusedFile&) = default;
  };

  /// The project's file lists at one moment.
  struct Files {
    /// In reading order: as the entries list them, except that the files
    /// one run of patterns finds come in name order with a file that
    /// defines a macro before those that use it, and after those whose
    /// guard refuses it.
    std::vector<std::filesystem::path> sources;
    std::vector<MacroConflict> macroConflicts;
    std::vector<std::filesystem::path> constraints;
    std::vector<std::filesystem::path> testbenches;
    /// The simulation's own sources: read with each testbench, never built.
    std::vector<std::filesystem::path> simulationSources;
    std::vector<std::string> includeDirectories;  ///< project-relative, "." for the folder itself
    std::vector<std::string> missingFiles;        ///< literal entries matching nothing, as written
    /// Matched files left out of every list above (headers included), in
    /// scan order: every file a tool is given is a regular file inside
    /// the project.
    std::vector<RefusedFile> refusedFiles;
    /// The sentences of the refused files in these roles in one text;
    /// none when there are none.
    std::optional<std::string> refusal(std::initializer_list<RefusedFile::Role> roles) const;
    /// The scan stopped at its limit; the project's entries were still
    /// looked up in full (`scanStoppedIn`: the folder, project-relative,
    /// "." for the project folder itself, whose entries it left out).
    bool isTruncated = false;
    std::optional<std::string> scanStoppedIn;
    /// The entry whose search past the scan ran out of `pastScanLimit`
    /// entries, when one did: files it names further on are left out.
    std::optional<std::string> pastScanStoppedFor;
    /// The sentence for Problems of a scan that stopped; none when it didn't.
    std::optional<std::string> truncationNote() const;
    friend bool operator==(const Files&, const Files&) = default;
  };

  static constexpr std::string_view stateFolderName = ".quarnel";
  /// Read where only it exists; new projects never get it.
  static constexpr std::string_view olderStateFolderName = ".vintrop";
  /// Everything builds and simulations produce; not part of the file lists.
  static constexpr std::string_view buildFolderName = "build";
  /// The folders beneath the build folder that Quarnel's own runs make,
  /// clear or replace, besides those whose names begin with a dot; and the
  /// stems of the files it writes there besides the top's own.
  static constexpr std::array<std::string_view, 10> ownBuildFolders{
      "la", "inout", "vivado", "quartus", "memories", "images", "fonts", "hdmi", "sim", "schematic"};
  static constexpr std::array<std::string_view, 6> ownBuildStems{"constraints", "clocks",  "clock_inputs",
                                                                 "report",      "routed", "instances"};
  /// Whether a file the folder's own build made at `path`, beneath the
  /// build folder (make's `BUILD = build`), is out of the way of Quarnel's
  /// outputs, so that a project may read it there: not in a folder of
  /// theirs, and no file Quarnel writes for the top `top`.
  static bool isApartFromOutputs(std::string_view path, std::string_view top);
  static constexpr std::string_view gitignoreText = "# Quarnel\n/build/\n/.quarnel/\n*.vcd\n*.fst\n.DS_Store\n";
  /// Entries that the search past a stopped scan lists below the folders
  /// its patterns start in, all of the project's patterns together.
  static constexpr int pastScanLimit = 100000;

  /// What the project's entries name that a stopped scan (`scanned`: the
  /// files it found) didn't reach, looked up with the scan's rules: the
  /// build folder, hidden and skipped names are left out, links never
  /// followed. A pattern that reaches below a folder lists it within
  /// `budget` entries; `stoppedFor` names the first one cut short.
  struct PastTheScan {
    std::vector<std::string> paths;
    std::optional<std::string> stoppedFor;
    friend bool operator==(const PastTheScan&, const PastTheScan&) = default;
  };
  static PastTheScan namedPastTheScan(const Project& project, const std::filesystem::path& projectFolder,
                                      const std::vector<std::string>& scanned, int budget = pastScanLimit);

  /// The private state folder: ".quarnel", or ".vintrop" while only that
  /// one exists. Creates nothing.
  static std::filesystem::path stateFolder(const std::filesystem::path& projectFolder);

  /// Finds the project's files; fails only when the folder cannot be listed.
  static std::expected<Files, FileError> files(const Project& project, const std::filesystem::path& projectFolder);
  /// The same from a scan of the folder just made, so that a caller that
  /// shows the tree does not scan twice.
  static std::expected<Files, FileError> files(const Project& project, const std::filesystem::path& projectFolder,
                                               const FolderScanner::Result& scan);

  /// Creates "src", "constraints", "sim" and a ".gitignore" that never
  /// replaces an existing one.
  static std::expected<void, FileError> writeSkeleton(const std::filesystem::path& projectFolder);

  /// The record without literal entries naming `path` or anything below it.
  static Project removingPath(std::string_view path, Project project);

  /// The record whose literal entries follow a file or folder to its new place.
  static Project renamingPath(std::string_view oldPath, std::string_view newPath, Project project);

  /// Whether a relative path looks like a testbench by its name or folder.
  static bool isTestbench(std::string_view path);

  /// The extension of a path's last component in lower case; empty for a
  /// name with none or one that starts with its only dot (".gitignore").
  static std::string lowerExtension(std::string_view path);

  /// A record for a folder without project file (FolderSurvey::project),
  /// its constraint format taken from the target's family (pcf when the
  /// family is unknown).
  static std::expected<Project, FileError> inferredProject(const std::filesystem::path& folder,
                                                           const DeviceTarget& target, std::string top,
                                                           ConstraintFormat format);
  /// The same, with the format looked up in the device database's
  /// families (anything with `id` and `constraintFormat`).
  template <class Families>
  static std::expected<Project, FileError> inferredProject(const std::filesystem::path& folder,
                                                           const DeviceTarget& target, std::string top,
                                                           const Families& families) {
    ConstraintFormat format = ConstraintFormat::pcf;
    for (const auto& family : families)
      if (family.id == target.family) {
        format = family.constraintFormat;
        break;
      }
    return inferredProject(folder, target, std::move(top), format);
  }

  /// Relative paths of every file of a scanned tree, depth first, leaving
  /// out the top-level "build" folder.
  static std::vector<std::string> filePaths(const FileNode& root);

  /// The files matched by a list of patterns, each once, in entry order and
  /// then scan order; literal entries that match nothing go to `missing`.
  static std::vector<std::filesystem::path> expand(const std::vector<std::string>& entries,
                                                   const std::vector<std::string>& paths,
                                                   const std::filesystem::path& projectFolder,
                                                   std::vector<std::string>& missing);

  /// The folders of the header files and of the sources, when the project
  /// has headers or a source includes one; fails naming a source too large
  /// to search.
  static std::expected<std::vector<std::string>, FileError> includeDirectories(
      const std::vector<std::string>& paths, const std::vector<std::filesystem::path>& sources,
      const std::filesystem::path& projectFolder);

  /// The include folders of the files, as locations.
  static std::vector<std::filesystem::path> includeFolders(const Files& files, const std::filesystem::path& projectFolder);
  /// The names a Verilog text `include`s in quotes, outside line comments.
  static std::vector<std::string> includedNames(std::string_view text);
  /// The sources that another of them includes, looked for beside the
  /// includer and then in the include folders (project-relative).
  static std::vector<IncludedSource> includedSources(const std::vector<std::filesystem::path>& sources,
                                                     const std::vector<std::string>& includeDirectories,
                                                     const std::filesystem::path& projectFolder);

  /// Puts sources in the order their macro uses and guards need (as the
  /// files one run of patterns finds are ordered); returns the conflicts.
  static std::vector<MacroConflict> orderByMacroUse(std::span<std::filesystem::path> sources);

  /// Whether a relative path names an existing folder of the project.
  static bool isFolder(const std::filesystem::path& projectFolder, std::string_view relative);
};

}  // namespace quarnel
