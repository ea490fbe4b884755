#pragma once
// Snapshots of a project's files taken before every message to the agent,
// so that the user can take the project back to how it was.
//
// The store is content-addressed: the bytes of a captured file live once
// under "checkpoints/objects/<sha256>" in the project's private folder, and
// each checkpoint is a small manifest "checkpoints/<number>.json" mapping
// relative paths to those digests. Manifests can come with a cloned
// project, so everything read from them is checked before it names a file,
// and a revert writes nothing until every file it needs is in hand.

#include "support/Date.hpp"
#include "support/Failure.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct CheckpointStore {
  struct Limits {
    std::int64_t fileSize = 2097152;     ///< larger files are listed, never captured
    std::int64_t totalSize = 52428800;   ///< above this only must-capture files are captured
    std::int64_t checkpoints = 50;       ///< how many of the newest checkpoints are kept
    friend bool operator==(const Limits&, const Limits&) = default;
  };

  struct Entry {
    std::string sha256;
    std::int64_t size = 0;
    double modified = 0;  ///< seconds since 2001-01-01 as listed
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  struct Manifest {
    std::int64_t number = 0;
    Date created;
    std::map<std::string, Entry> files;
    std::vector<std::string> skipped;  ///< present but not captured, ascending
    bool isPartial = false;
    /// Content ids right after the agent's turn that followed.
    std::optional<std::map<std::string, std::string>> after;
    friend bool operator==(const Manifest&, const Manifest&) = default;
  };

  struct RevertPlan {
    std::int64_t checkpoint = 0;
    std::vector<std::string> restore;
    std::vector<std::string> remove;  ///< files the agent created, to delete
    std::vector<std::string> keep;    ///< changed by the user since; left alone
    /// Without a recorded state after the turn nobody can tell the agent's
    /// changes from the user's: these paths of `restore` and `remove` are
    /// changed only when the user confirms each (see `confirming`).
    std::vector<std::string> needsConfirmation;
    /// Files the checkpoint did not capture (too large, or left out of a
    /// partial checkpoint); a revert leaves them as they are.
    std::vector<std::string> cannotRestore;
    /// The plan with every unconfirmed path moved to `keep`.
    RevertPlan confirming(const std::set<std::string>& confirmed) const;
    friend bool operator==(const RevertPlan&, const RevertPlan&) = default;
  };

  struct Failure {
    struct NoCheckpoint {
      std::int64_t number = 0;
      std::string message() const;
      friend bool operator==(const NoCheckpoint&, const NoCheckpoint&) = default;
    };
    struct MissingContents {
      std::string path;
      std::string message() const;
      friend bool operator==(const MissingContents&, const MissingContents&) = default;
    };
    /// A manifest names a path or an object that no checkpoint could hold.
    struct UnsafeManifest {
      std::int64_t number = 0;
      std::string detail;  ///< the offending path or digest
      std::string message() const;
      friend bool operator==(const UnsafeManifest&, const UnsafeManifest&) = default;
    };
    /// A file to restore or delete sits behind a symbolic link or is no
    /// regular file.
    struct UnsafeDestination {
      std::string path;
      std::string message() const;
      friend bool operator==(const UnsafeDestination&, const UnsafeDestination&) = default;
    };
    std::variant<NoCheckpoint, MissingContents, UnsafeManifest, UnsafeDestination, FileError> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  std::filesystem::path root;  ///< the project folder
  Limits limits;

  /// Captures the project; `mustCapture` are captured even in a partial
  /// checkpoint. Writes the manifest, prunes old checkpoints.
  std::expected<Manifest, Failure> create(const std::set<std::string>& mustCapture, Date created) const;
  /// What a revert to checkpoint `number` would do; changes nothing.
  std::expected<RevertPlan, Failure> revertPlan(std::int64_t number) const;
  /// Restores and deletes the given paths. Checks every path, destination
  /// and object before the first write; each file is replaced atomically.
  std::expected<void, Failure> revert(std::int64_t number, const std::vector<std::string>& restore,
                                      const std::vector<std::string>& remove) const;
  /// Records the state of the project after the turn that followed
  /// checkpoint `number`.
  std::expected<void, Failure> recordAfter(std::int64_t number) const;
  /// Current content ids of the project's files; `known` entries spare
  /// reading files whose size and time are unchanged.
  std::map<std::string, std::string> entries(const std::map<std::string, Entry>& known) const;

  std::expected<void, Failure> writeManifest(const Manifest& manifest) const;
  /// The manifest, checked; absent when missing, unreadable or unsafe.
  std::optional<Manifest> manifest(std::int64_t number) const;
  std::filesystem::path manifestURL(std::int64_t number) const;
  /// The manifest of checkpoint `number` in a manifest file's text, checked
  /// as `manifest` checks it.
  static std::expected<Manifest, Failure> readManifest(std::string_view text, std::int64_t number);
  std::vector<std::int64_t> numbers() const;
  std::filesystem::path objectsFolder() const;

  /// The "large:<size>:<seconds>" content id of a file over the size limit.
  static std::string largeFileID(std::int64_t size, double modified);
  /// Whether a manifest path is one the project walk can produce: relative,
  /// "/" separated, no empty, "." or ".." components, no dot-names, no NUL.
  static bool isSafeRelativePath(std::string_view path);

 private:
  struct Stat {
    std::int64_t size = 0;
    double modified = 0;
  };
  std::map<std::string, Stat> enumerateFiles() const;
  static void addFilesBelow(int folder, const std::string& prefix, std::vector<std::string>& files);
  std::expected<Manifest, Failure> checkedManifest(std::int64_t number) const;
  std::expected<void, Failure> writeNewManifest(const Manifest& manifest) const;
  std::optional<Manifest> newestManifest() const;
  void prune() const;
  std::filesystem::path folder() const;
};

}  // namespace quarnel
