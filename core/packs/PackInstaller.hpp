#pragma once
// Installs one board or library pack that a package index offers into the
// pack store: the release is checked before anything is fetched, the
// archive streams into a hidden staging folder with its size held to the
// index's and its SHA-256 taken on the way, the pack is read and checked,
// its files are written (each path checked, nothing replaced), read back
// and compared, the install record is written, and the finished version
// folder is moved into place without replacing anything. Whatever
// happens, the staging folder is removed at the end.
//
// Blocking: run it on a worker thread; a stop request cancels it.

#include "packages/IndexTrust.hpp"
#include "packages/InstallPhases.hpp"
#include "packages/PackStore.hpp"
#include "packages/PackageIndex.hpp"
#include "packs/PackLoader.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

namespace quarnel {

struct PackInstaller {
  /// One release to install, as the packages settings fill it from a
  /// catalogue entry.
  struct Item {
    std::string package;
    std::string version;
    PackageIndex::PackageType type;
    PackageIndex::Download download;
    std::optional<std::string> minAppVersion;
    IndexTrust trust;
    std::string index;  ///< the URL of the index that offers it
    friend bool operator==(const Item&, const Item&) = default;
  };

  struct Phase {
    using Downloading = InstallPhases::Downloading;
    using Verifying = InstallPhases::Verifying;
    using Finishing = InstallPhases::Finishing;
    std::variant<Downloading, Verifying, Finishing> value;
    friend bool operator==(const Phase&, const Phase&) = default;
  };

  /// Why an install failed; `message()` is the sentence the packages
  /// settings show.
  struct Failure {
    struct AlreadyInstalled { std::string version; friend bool operator==(const AlreadyInstalled&, const AlreadyInstalled&) = default; };
    struct NeedsNewerApp { std::string minimum; friend bool operator==(const NeedsNewerApp&, const NeedsNewerApp&) = default; };
    struct InvalidName { std::string name; friend bool operator==(const InvalidName&, const InvalidName&) = default; };
    struct TooLarge { std::int64_t size = 0; friend bool operator==(const TooLarge&, const TooLarge&) = default; };
    struct Download { std::string text; friend bool operator==(const Download&, const Download&) = default; };
    /// `actual` is -1 when the file's size can't be read.
    struct SizeMismatch {
      std::int64_t expected = 0;
      std::int64_t actual = 0;
      friend bool operator==(const SizeMismatch&, const SizeMismatch&) = default;
    };
    struct ChecksumMismatch {
      std::string expected;  ///< as the index writes it
      std::string actual;    ///< lower-case hexadecimal
      friend bool operator==(const ChecksumMismatch&, const ChecksumMismatch&) = default;
    };
    struct InvalidPack { PackLoader::Failure failure; friend bool operator==(const InvalidPack&, const InvalidPack&) = default; };
    /// A core of a library pack fails its checks: the check's own text.
    struct InvalidLibrary { std::string failure; friend bool operator==(const InvalidLibrary&, const InvalidLibrary&) = default; };
    struct UnexpectedPack { std::string detail; friend bool operator==(const UnexpectedPack&, const UnexpectedPack&) = default; };
    struct FileSystem { std::string text; friend bool operator==(const FileSystem&, const FileSystem&) = default; };
    struct Unverified { friend bool operator==(const Unverified&, const Unverified&) = default; };
    struct Cancelled { friend bool operator==(const Cancelled&, const Cancelled&) = default; };
    std::variant<AlreadyInstalled, NeedsNewerApp, InvalidName, TooLarge, Download, SizeMismatch, ChecksumMismatch,
                 InvalidPack, InvalidLibrary, UnexpectedPack, FileSystem, Unverified, Cancelled>
        reason;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// Called with each phase, from the installing thread.
  using Progress = std::function<void(const Phase&)>;
  /// The check of a library pack's cores: none when they pass, else the
  /// failure's text form.
  using LibraryCheck = std::function<std::optional<std::string>(const Pack&)>;

  /// Archives over this size are refused before any transfer.
  static constexpr std::int64_t maximumSize = 64 * 1024 * 1024;

  struct Options {
    std::string appVersion;
    bool allowUnverified = false;  ///< the user confirmed an unverified index
    Progress progress;
    LibraryCheck checkLibrary;  ///< none: library packs pass unchecked
  };

  /// Answers the new version as the store lists it after the move.
  static std::expected<InstalledPack, Failure> install(const Item& item, const PackStore& store,
                                                       const Options& options, std::stop_token stop);
};

}  // namespace quarnel
