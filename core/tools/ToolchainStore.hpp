#pragma once
// A folder of installed toolchains, one subfolder per version. Installs
// work in ".staging-<UUID>" folders and removals first move a version to
// ".removing-<UUID>", so a cut-short step never leaves a half toolchain
// visible; names starting with "." are never listed.

#include "support/Failure.hpp"
#include "tools/InstalledToolchain.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

class ToolchainStore {
 public:
  struct Failure {
    /// A version or archive name that could name something outside the
    /// store or one of its work folders.
    struct NotAFolderName {
      std::string name;
      std::string message() const;
      friend bool operator==(const NotAFolderName&, const NotAFolderName&) = default;
    };
    std::variant<NotAFolderName, FileError> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  std::filesystem::path root;
  /// When set, only records of this package count as installed here.
  std::optional<std::string> package;

  /// The installed toolchains, newest version (by plain text order) first.
  std::vector<InstalledToolchain> installed() const;
  /// Removes an installed version; nothing else in or outside the store.
  std::expected<void, Failure> remove(std::string_view version) const;
  /// Deletes what interrupted installs and removals left behind.
  void removeLeftovers() const;
  /// Whether the root's path holds no white space (installs refuse it).
  bool pathIsFreeOfWhitespace() const;

  /// A single, ordinary folder name: not empty, no "/", not "." or "..",
  /// not starting with "." (the store's own work folders), no NUL.
  static bool isPlainFolderName(std::string_view name);
  /// A fresh random UUID in upper-case text form, for work folder names.
  static std::string newUUID();

  friend bool operator==(const ToolchainStore&, const ToolchainStore&) = default;
};

}  // namespace quarnel
