#pragma once
// Puts one release of a toolchain package into its store: checks that it
// is not installed yet, that the store's path works and its volume has
// room, downloads the archive into a ".staging-<UUID>" folder with its
// SHA-256 computed on the way, compares size and digest with the verified
// index, unpacks it with tar (no shell), refuses members that lead out of
// the staging folder, probes the layout, writes the record and swaps the
// new folder in. An installed version of the same name is exchanged in
// one step and deleted only afterwards, so a failure keeps it working.
//
// Blocking: run it on a worker thread; a stop request cancels it until
// the swap begins.

#include "packages/InstallPhases.hpp"
#include "packages/PackageIndex.hpp"
#include "tools/InstalledToolchain.hpp"
#include "tools/ToolchainPackage.hpp"
#include "tools/ToolchainStore.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <variant>

namespace quarnel {

struct ToolchainInstaller {
  using Downloading = InstallPhases::Downloading;
  using Verifying = InstallPhases::Verifying;
  struct Unpacking {
    friend bool operator==(const Unpacking&, const Unpacking&) = default;
  };
  using Finishing = InstallPhases::Finishing;
  using Phase = std::variant<Downloading, Verifying, Unpacking, Finishing>;
  /// "Downloading 12 MB of 80 MB…", "Checking the download…", …
  static std::string phaseText(const Phase& phase);

  struct Failure {
    struct AlreadyInstalled {
      std::string version;
      std::string message() const;
      friend bool operator==(const AlreadyInstalled&, const AlreadyInstalled&) = default;
    };
    struct UnsupportedLocation {
      std::string path;
      std::string message() const;
      friend bool operator==(const UnsupportedLocation&, const UnsupportedLocation&) = default;
    };
    struct InsufficientSpace {
      std::int64_t needed = 0, available = 0;
      std::string message() const;
      friend bool operator==(const InsufficientSpace&, const InsufficientSpace&) = default;
    };
    struct Download {
      std::string text;
      std::string message() const;
      friend bool operator==(const Download&, const Download&) = default;
    };
    struct SizeMismatch {
      std::int64_t expected = 0, actual = 0;  ///< actual -1: unreadable
      std::string message() const;
      friend bool operator==(const SizeMismatch&, const SizeMismatch&) = default;
    };
    struct ChecksumMismatch {
      std::string expected, actual;
      std::string message() const;
      friend bool operator==(const ChecksumMismatch&, const ChecksumMismatch&) = default;
    };
    /// tar failed, or the archive holds a member that is no file, folder
    /// or link, or that leads out of the folder it unpacks into.
    struct Unpack {
      std::string text;
      std::string message() const;
      friend bool operator==(const Unpack&, const Unpack&) = default;
    };
    struct UnexpectedLayout {
      std::string detail;
      std::string message() const;
      friend bool operator==(const UnexpectedLayout&, const UnexpectedLayout&) = default;
    };
    struct FileSystem {
      std::string text;
      std::string message() const;
      friend bool operator==(const FileSystem&, const FileSystem&) = default;
    };
    struct Cancelled {
      std::string message() const { return "The installation was cancelled."; }
      friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    std::variant<AlreadyInstalled, UnsupportedLocation, InsufficientSpace, Download, SizeMismatch, ChecksumMismatch,
                 Unpack, UnexpectedLayout, FileSystem, Cancelled>
        value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// Called from the installing thread and the download's; returns at once.
  using Progress = std::function<void(const Phase&)>;

  struct Options {
    /// The free bytes of the store's volume; none skips the check.
    std::function<std::optional<std::int64_t>(const std::filesystem::path&)> availableSpace = volumeSpace;
    std::filesystem::path tar = "/usr/bin/tar";
  };

  static std::expected<InstalledToolchain, Failure> install(const PackageIndex::ToolchainRelease& release,
                                                            const ToolchainPackage& package, const ToolchainStore& store,
                                                            const Progress& progress, std::stop_token stop,
                                                            const Options& options);
  static std::expected<InstalledToolchain, Failure> install(const PackageIndex::ToolchainRelease& release,
                                                            const ToolchainPackage& package, const ToolchainStore& store,
                                                            const Progress& progress, std::stop_token stop) {
    return install(release, package, store, progress, std::move(stop), Options{});
  }

  /// The bytes an unprivileged user may still write on the folder's volume.
  static std::optional<std::int64_t> volumeSpace(const std::filesystem::path& folder);
  /// Why the unpacked tree below `root` can't be installed: an entry whose
  /// real path leaves `root`, or one that is no file, folder or link.
  static std::optional<std::string> unsafeEntry(const std::filesystem::path& root);
};

}  // namespace quarnel
