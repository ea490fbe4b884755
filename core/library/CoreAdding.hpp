#pragma once
// Adding a library core to a project: where its files go, the header that
// marks them, and the plan that works out everything adding means (the
// cores it needs, the files with their texts, the changed project, the
// licences to accept, the instance to paste) or refuses with its reason.
// Planning reads nothing; `apply` carries a plan out.

#include "library/CoreLibrary.hpp"
#include "project/Project.hpp"
#include "project/ProjectFile.hpp"
#include "support/Failure.hpp"
#include "support/QuotedName.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct CoreAdding {
  struct Plan {
    std::vector<LibraryCore> added;          ///< dependencies first, the requested core last
    std::vector<std::string> alreadyPresent;  ///< needed cores the project lists already
    std::map<std::string, std::string> writes;  ///< project path to the whole text
    Project project;
    std::vector<LibraryCore> needsConfirmation;  ///< added cores whose licence the user must accept
    std::string snippet;
    friend bool operator==(const Plan&, const Plan&) = default;
  };

  struct Refusal {
    struct AlreadyAdded {
      std::string core, version;
      friend bool operator==(const AlreadyAdded&, const AlreadyAdded&) = default;
    };
    /// `definedIn` is a project path, or "core " and the id of another
    /// added core.
    struct ModuleCollision {
      std::string module, core, definedIn;
      friend bool operator==(const ModuleCollision&, const ModuleCollision&) = default;
    };
    struct FileConflict {
      std::string path;
      friend bool operator==(const FileConflict&, const FileConflict&) = default;
    };
    struct WrongFamily {
      std::string core;
      std::vector<std::string> families;
      std::string family;
      friend bool operator==(const WrongFamily&, const WrongFamily&) = default;
    };
    struct WrongDevice {
      std::string core;
      std::vector<std::string> devices;
      std::string device;
      friend bool operator==(const WrongDevice&, const WrongDevice&) = default;
    };
    std::variant<AlreadyAdded, ModuleCollision, FileConflict, WrongFamily, WrongDevice> reason;
    /// One sentence for the user; families by their display names.
    std::string message() const;
    friend bool operator==(const Refusal&, const Refusal&) = default;
  };

  /// One file an update creates (`old` absent), replaces or removes
  /// (`newText` absent); the two are never both absent nor equal.
  struct FileChange {
    std::string path;
    std::optional<std::string> old;
    std::optional<std::string> newText;
    friend bool operator==(const FileChange&, const FileChange&) = default;
  };

  struct UpdatePlan {
    LibraryCore core;  ///< the new version
    CoreEntry from;    ///< the project's entry before the update
    std::vector<FileChange> changes;  ///< ascending by path
    /// Files of the installed version whose text on disk isn't what that
    /// version wrote (missing and unreadable ones included), ascending;
    /// absent when the installed version is no longer in the library.
    std::optional<std::vector<std::string>> localEdits;
    std::vector<std::string> missingDependencies;  ///< in the manifest's order
    Project project;
    /// Files that couldn't be read: never changed, named to the user.
    std::vector<std::string> unreadable;
    /// The changed files the user edited, or may have when edits can't be
    /// told: they go to the Trash before they are replaced or removed.
    std::vector<std::string> trashed() const;
    friend bool operator==(const UpdatePlan&, const UpdatePlan&) = default;
  };

  struct RemovePlan {
    std::vector<std::string> deletes;  ///< ascending
    Project project;
    std::vector<std::string> neededBy;  ///< project cores whose library core needs this one
    /// Of `deletes`, the files the user edited or may have: moved to the
    /// Trash, never deleted.
    std::vector<std::string> trashed;
    friend bool operator==(const RemovePlan&, const RemovePlan&) = default;
  };

  /// What sits at a project path now, as the caller read it. A file that
  /// can't be read as UTF-8 text is no "missing" file: it refuses the plan.
  struct Unreadable {
    friend bool operator==(const Unreadable&, const Unreadable&) = default;
  };
  using Existing = std::variant<std::monostate, std::string, Unreadable>;
  using ExistingText = std::function<Existing(const std::string& path)>;

  /// Why the core itself can't go into the target's part (the families,
  /// else the devices it requires); nothing when it can.
  static std::optional<Refusal> placementRefusal(const LibraryCore& core, const DeviceTarget& target);
  /// Where a file of the core folder goes in the project: rtl/ under
  /// "src/lib/<id>/", tb/ under "sim/lib/<id>/", top-level files under
  /// "src/lib/<id>/"; nothing for files deeper in other folders.
  static std::optional<std::string> destinationPath(std::string_view path, std::string_view id);
  /// The two comment lines copied Verilog files start with.
  static std::string headerComment(const LibraryCore& core);
  /// Every file the core puts into a project with its text; Verilog files
  /// get the header comment.
  static std::map<std::string, std::string> projectFiles(const LibraryCore& core);
  /// Whether every path matches one of the valid patterns; patterns the
  /// glob refuses are passed over.
  static bool patternsCover(const std::vector<std::string>& paths, const std::vector<std::string>& patterns);

  /// Plans adding the core. `modules` gives, for every module the
  /// project's files declare, the files that declare it; the snippet's
  /// clock ports take `clock` when given, and its parameters derived from
  /// the clock their value at `clockMHz`.
  static std::expected<Plan, Refusal> plan(const LibraryCore& core, const CoreLibrary& library, const Project& project,
                                           const std::map<std::string, std::vector<std::string>>& modules,
                                           const std::map<std::string, std::string>& parameterValues,
                                           const ExistingText& existingText, std::string_view clock = {},
                                           std::optional<double> clockMHz = std::nullopt);
  /// The same with the texts already planned for a new project.
  static std::expected<Plan, Refusal> plan(const LibraryCore& core, const CoreLibrary& library, const Project& project,
                                           const std::map<std::string, std::vector<std::string>>& modules,
                                           const std::map<std::string, std::string>& parameterValues,
                                           const std::map<std::string, std::string>& existingTexts);

  /// Plans moving the project's core to the version `core`. `installed`
  /// is the library's copy of the recorded version, if it still has one;
  /// `onDisk` every file under the core's two folders. Nothing when the
  /// project doesn't list the core.
  static std::optional<UpdatePlan> updatePlan(const LibraryCore& core, const Project& project,
                                              const LibraryCore* installed,
                                              const std::map<std::string, Existing>& onDisk);
  /// The installed files whose text on disk differs from what adding
  /// wrote (missing or unreadable ones count as edited); nothing without
  /// the installed version, when edits can't be told.
  static std::optional<std::vector<std::string>> localEdits(const LibraryCore* installed,
                                                            const std::map<std::string, Existing>& onDisk);
  /// Plans taking the core out: the candidates under its folders, the
  /// project without its entries, the project's cores that still need it.
  /// `localEdits` as `localEdits` gives them; absent, every file counts as
  /// possibly edited.
  static RemovePlan removePlan(std::string_view id, const Project& project, const std::vector<LibraryCore>& cores,
                               const std::vector<std::string>& candidates,
                               const std::optional<std::vector<std::string>>& localEdits);

  /// Reads project files for `plan`: a missing file is missing; a link, a
  /// folder, a file behind a link or one that is not UTF-8 is unreadable.
  static ExistingText reader(const std::filesystem::path& projectFolder);

  struct ApplyFailure {
    struct Refused {
      Refusal refusal;
      std::string message() const { return refusal.message(); }
      friend bool operator==(const Refused&, const Refused&) = default;
    };
    struct UnsafePath {
      std::string path;
      std::string message() const { return "The core file path " + quotedName(path) + " leaves the project folder."; }
      friend bool operator==(const UnsafePath&, const UnsafePath&) = default;
    };
    struct Write {
      std::string path, error;
      std::string message() const { return path + " couldn't be written: " + error; }
      friend bool operator==(const Write&, const Write&) = default;
    };
    struct Save {
      std::string error;
      std::string message() const { return "The project file couldn't be written: " + error; }
      friend bool operator==(const Save&, const Save&) = default;
    };
    std::variant<Refused, UnsafePath, Write, Save> reason;
    std::string message() const { return messageOf(reason); }
    friend bool operator==(const ApplyFailure&, const ApplyFailure&) = default;
  };

  /// Carries the plan out in the project's folder: every destination is
  /// checked again first (a new file must still be missing, an existing
  /// one must still hold the planned text, no link on the way), then new
  /// files are created exclusively, then the project file is written
  /// without force. Any failure removes what this call created.
  static std::expected<ProjectFile, ApplyFailure> apply(const Plan& plan, const ProjectFile& project);
};

}  // namespace quarnel
