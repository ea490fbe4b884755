/*
 * Takes one release from a package index to an installed version folder, or answers with a typed
 * reason why not. The entry point refuses what the index entry alone rules out, makes a staging
 * folder of its own and cleans up after success and failure alike; a helper does the work between.
 * Order matters there: size and checksum are settled before the archive is parsed, and the files
 * are unpacked, read back and compared before the move puts them in place. Errors travel as
 * values, and a stop request is looked at between the long steps.
 */
#include "packs/PackInstaller.hpp"

#include "boards/BoardDefinition.hpp"
#include "packages/FileDownload.hpp"
#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/QuotedName.hpp"
#include "support/SafeNames.hpp"
#include "support/TextCompare.hpp"
#include "support/Uuid.hpp"

#include <fmt/format.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using InstallFailure = PackInstaller::Failure;
using InstallPhase = PackInstaller::Phase;

// Wraps one reason struct so that functions with different expected value types can return it
// directly.
std::unexpected<InstallFailure> failure(auto reason) { return std::unexpected(InstallFailure{std::move(reason)}); }

InstallFailure::FileSystem fileSystem(const std::error_code& error, const fs::path& path) {
  return {FileError{path.string(), error}.message()};
}

// Checks what the index says of the release; touches nothing.
std::optional<InstallFailure> checkItem(const PackInstaller::Item& item, const PackStore& store,
                                 const PackInstaller::Options& options) {
  // Package and version become folder and file names later on, so both are checked before a path
  // is built from them.
  if (!BoardDefinition::isValidID(item.package)) return InstallFailure{InstallFailure::InvalidName{item.package}};
  if (!isSafeVersionString(item.version)) return InstallFailure{InstallFailure::InvalidName{item.version}};
  if (!PackageIndex::PackageType::packTypes().contains(item.type))
    return InstallFailure{InstallFailure::UnexpectedPack{"type " + item.type.rawValue + " can't be installed"}};
  if (store.installedVersion(item.package, item.version)) return InstallFailure{InstallFailure::AlreadyInstalled{item.version}};
  if (!item.trust.isVerified() && !options.allowUnverified) return InstallFailure{InstallFailure::Unverified{}};
  // Without a minimum this check is skipped. An app version equal to the minimum passes, as only a
  // lesser one compares below zero.
  if (item.minAppVersion && numericCompare(options.appVersion, *item.minAppVersion) < 0)
    return InstallFailure{InstallFailure::NeedsNewerApp{*item.minAppVersion}};
  // The bound is 64 * 1024 * 1024 = 67108864 bytes: an archive of exactly that size passes, one
  // byte more is refused.
  if (item.download.size > PackInstaller::maximumSize) return InstallFailure{InstallFailure::TooLarge{item.download.size}};
  return std::nullopt;
}

// The pack the archive holds, checked against what the index named.
std::expected<Pack, InstallFailure> readArchive(const fs::path& archive, const PackInstaller::Item& item,
                                         const PackInstaller::Options& options) {
  auto files = PackLoader::readArchive(archive);
  if (!files) return failure(InstallFailure::InvalidPack{files.error()});
  // Reading the archive only decodes its document; the path, extension, size, manifest and board
  // checks happen in this call.
  auto pack = PackLoader::loadFiles(std::move(*files), archive);
  if (!pack) return failure(InstallFailure::InvalidPack{pack.error()});
  const auto& manifest = pack->manifest;
  // The checksum shows only that these are the bytes the index listed. The manifest must also
  // agree on package, version and type, because the destination folder and the install record are
  // taken from the item, not from the manifest.
  if (manifest.id != item.package)
    return failure(InstallFailure::UnexpectedPack{"pack " + manifest.id + ", expected " + item.package});
  if (manifest.version != item.version)
    return failure(InstallFailure::UnexpectedPack{"version " + manifest.version + ", expected " + item.version});
  if (const auto type = std::string(jsonName(manifest.type)); type != item.type.rawValue)
    return failure(InstallFailure::UnexpectedPack{"type " + type + ", expected " + item.type.rawValue});
  if (manifest.type == PackType::library && options.checkLibrary)
    if (auto problem = options.checkLibrary(*pack)) return failure(InstallFailure::InvalidLibrary{*problem});
  return std::move(*pack);
}

// Writes every file of the pack below `folder`: each path checked first,
// so that an archive path that escapes writes nothing, then each file
// created new, never through a link.
std::expected<void, InstallFailure> unpack(const Pack& pack, const fs::path& folder) {
  std::vector<fs::path> targets;
  for (const auto& [path, bytes] : pack.contents) {
    // The first test judges the text of the path alone, the join ties it to the folder. A refusal
    // by either is reported as the same invalid path, before the second loop has created anything.
    auto target = PackLoader::isValidPath(path) ? safeJoin(folder, path) : std::unexpected(UnsafePath{path});
    if (!target) return failure(InstallFailure::InvalidPack{PackLoader::Failure{PackLoader::Failure::InvalidPath{path}}});
    targets.push_back(std::move(*target));
  }
  std::size_t i = 0;
  for (const auto& [path, bytes] : pack.contents) {
    // Both loops walk the same unchanged container, so the counter pairs each file with the target
    // worked out for it.
    const auto& target = targets[i++];
    std::error_code error;
    // A file such as "boards/a.fpgaboard" needs its "boards" folder first; a folder that already
    // exists is no error here.
    fs::create_directories(target.parent_path(), error);  // writes: unpacks a pack into the user's data folder
    if (error) return failure(fileSystem(error, target.parent_path()));
    // writes: unpacks a pack into the user's data folder
    if (auto written = createFileExclusively(target, bytes); !written)
      return failure(InstallFailure::FileSystem{written.error().message()});
  }
  return {};
}

// Does the install inside a staging folder that the caller has made and will remove, so each early
// return can leave its partial files behind.
std::expected<InstalledPack, InstallFailure> installInto(const PackInstaller::Item& item, const PackStore& store,
                                                  const PackInstaller::Options& options, const fs::path& staging,
                                                  std::stop_token stop) {
  const auto report = [&](InstallPhase phase) {
    if (options.progress) options.progress(phase);
  };
  // Kept in the staging folder, beside the unpacked files and not among them, so it goes away with
  // the staging folder and never reaches the installed version.
  const auto archive = staging / (item.package + ".fpgapack");
  report({InstallPhase::Downloading{0, item.download.size}});
  auto downloaded = FileDownload::download(
      {.url = item.download.url, .destination = archive, .expectedSize = item.download.size,
       .limit = item.download.size, .durable = false},
      [&](std::int64_t received, std::int64_t total) { report({InstallPhase::Downloading{received, total}}); }, stop);
  if (!downloaded) {
    return std::visit(
        Overloaded{[](const FileDownload::Failure::Cancelled&) { return failure(InstallFailure::Cancelled{}); },
                   [&](const FileDownload::Failure::TooLarge& f) {
                     // The transfer's limit is the size the index gives, so an overrun means index
                     // and file disagree. With 1000 bytes announced and more arriving, the answer
                     // is a size mismatch; the installer's own TooLarge reason is kept for the
                     // fixed bound checked earlier.
                     return failure(InstallFailure::SizeMismatch{item.download.size, f.size});
                   },
                   [](const FileDownload::Failure::Failed& f) { return failure(InstallFailure::Download{f.text}); }},
        downloaded.error().reason);
  }
  // A stop may arrive just after the last byte, when the download itself has already succeeded.
  if (stop.stop_requested()) return failure(InstallFailure::Cancelled{});

  report({InstallPhase::Verifying{}});
  std::error_code error;
  const auto size = fs::file_size(archive, error);
  const std::int64_t actual = error ? -1 : std::int64_t(size);
  // Measured on the file itself, so a transfer that ended short is caught here too. The checksum
  // comparison below lowers the index's text first, because the computed one is in lower case.
  if (actual != item.download.size) return failure(InstallFailure::SizeMismatch{item.download.size, actual});
  // Taken as the bytes arrived: the archive is not read a second time.
  if (downloaded->sha256 != asciiLower(item.download.sha256))
    return failure(InstallFailure::ChecksumMismatch{item.download.sha256, downloaded->sha256});
  auto pack = readArchive(archive, item, options);
  if (!pack) return std::unexpected(pack.error());
  // The last look at the stop request: from here on the install runs to its end or to an error.
  if (stop.stop_requested()) return failure(InstallFailure::Cancelled{});

  report({InstallPhase::Finishing{}});
  const auto unpacked = staging / item.version;
  if (auto written = unpack(*pack, unpacked); !written) return std::unexpected(written.error());
  // Loads the written folder from disk with the same rules as the archive, so what is installed is
  // known to be loadable later.
  auto readBack = PackLoader::load(unpacked);
  if (!readBack) return failure(InstallFailure::InvalidPack{readBack.error()});
  // Compares paths and bytes alike, so a file that is lost, added or altered on disk stops the
  // install.
  if (readBack->contents != pack->contents) return failure(InstallFailure::UnexpectedPack{"unpacked files differ"});

  // Made after the comparison, which thus covers the pack's own files alone. It keeps the computed
  // checksum, and the time is cut to whole seconds: 12:00:07.9 is recorded as 12:00:07.
  const InstalledPack::Record record{item.package, item.version, downloaded->sha256, item.download.url, item.index,
                                     item.trust.isVerified(),
                                     Date(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()))};
  // writes: unpacks a pack into the user's data folder
  if (auto written = createFileExclusively(unpacked / std::string(PackStore::recordName), PackStore::recordText(record));
      !written)
    return failure(InstallFailure::FileSystem{written.error().message()});
  // The record is already in the folder when it moves, so the version appears at its destination
  // complete.
  const auto destination = store.folder(item.package, item.version);
  // writes: unpacks a pack into the user's data folder
  if (auto moved = moveWithoutReplacing(unpacked, destination); !moved) {
    // Another install of the same version finished first.
    if (moved.error().code == std::errc::file_exists || moved.error().code == std::errc::directory_not_empty)
      return failure(InstallFailure::AlreadyInstalled{item.version});
    return failure(InstallFailure::FileSystem{moved.error().message()});
  }
  // Asks the store again instead of building the answer here, so a version the store can't list
  // counts as a failure.
  auto installed = store.installedVersion(item.package, item.version);
  if (!installed) return failure(InstallFailure::FileSystem{destination.string()});
  return std::move(*installed);
}

}  // namespace

std::string PackInstaller::Failure::message() const {
  // Shared by the size and checksum cases: the message leaves out the differing values, which stay
  // available in the reason.
  constexpr std::string_view mismatch = "The download doesn't match the index (size or checksum). Nothing was installed.";
  return std::visit(
      Overloaded{
          [](const AlreadyInstalled& f) { return "Version " + f.version + " is already installed."; },
          [](const NeedsNewerApp& f) { return "This pack needs Quarnel " + f.minimum + " or newer."; },
          [](const InvalidName& f) {
            return "The index names the pack or version " + quotedName(f.name) + ", which Quarnel doesn't accept.";
          },
          [](const TooLarge&) { return std::string("The pack is too large to be a data pack."); },
          [](const Download& f) { return "The download failed: " + f.text; },
          [&](const SizeMismatch&) { return std::string(mismatch); },
          [&](const ChecksumMismatch&) { return std::string(mismatch); },
          [](const InvalidPack& f) {
            return "The pack isn't a valid data-only pack (" + f.failure.message() + "). Nothing was installed.";
          },
          [](const InvalidLibrary& f) {
            return "A core in the pack doesn't match its description (" + f.failure + "). Nothing was installed.";
          },
          [](const UnexpectedPack& f) {
            return "The download isn't the pack the index named (" + f.detail + "). Nothing was installed.";
          },
          [](const FileSystem& f) { return "The pack couldn't be saved: " + f.text; },
          [](const Unverified&) { return std::string("The index isn't verified; confirm the install first."); },
          [](const Cancelled&) { return std::string("Cancelled."); }},
      reason);
}

std::expected<InstalledPack, PackInstaller::Failure> PackInstaller::install(const Item& item, const PackStore& store,
                                                                           const Options& options,
                                                                           std::stop_token stop) {
  // Runs before the first write, so a refused item leaves the store's folders untouched.
  if (auto refused = checkItem(item, store, options)) return std::unexpected(*refused);
  const auto packFolder = store.root / item.package;
  std::error_code error;
  fs::create_directories(packFolder, error);  // writes: unpacks a pack into the user's data folder
  if (error) return failure(fileSystem(error, packFolder));
  store.removeStaleStaging(item.package);
  // The random part gives each install its own staging folder, even for two installs of one
  // package at the same time.
  const auto staging = packFolder / (std::string(PackStore::stagingPrefix) + Uuid::random().upperText());
  // Only a starting value, as expected needs one: both branches below replace it.
  std::expected<InstalledPack, InstallFailure> result = failure(InstallFailure::Cancelled{});
  // writes: unpacks a pack into the user's data folder
  if (fs::create_directory(staging, error); error) result = failure(fileSystem(error, staging));
  else result = installInto(item, store, options, staging, stop);
  // Nothing of a failed install stays: not the staging folder, and not
  // the pack's folder when no version of it is installed.
  fs::remove_all(staging, error);  // writes: unpacks a pack into the user's data folder
  // writes: unpacks a pack into the user's data folder
  if (store.installed(item.package).empty()) fs::remove_all(packFolder, error);
  // Errors from the clean-up above aren't reported; the caller gets the outcome of the install
  // itself.
  return result;
}

}  // namespace quarnel
