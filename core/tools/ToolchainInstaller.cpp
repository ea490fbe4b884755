/*
 * Turns one release from the package index into an installed toolchain folder, with install()
 * driving the helpers above it. Each step either goes on or returns one Failure alternative, whose
 * message() gives the sentence for the user. Everything up to swapIn() happens in a staging folder
 * below the store's root, so a run that ends early leaves the target folder as it was. The order
 * matters: size and digest are compared before tar sees the archive, and unsafeEntry() walks the
 * unpacked tree before it is probed or moved.
 */
#include "tools/ToolchainInstaller.hpp"

#include "packages/FileDownload.hpp"
#include "support/ByteCountText.hpp"
#include "support/Files.hpp"
#include "support/TextCompare.hpp"
#include "tools/Runner.hpp"
#include "tools/ToolchainStores.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using InstallFailure = ToolchainInstaller::Failure;

// Wraps any of the Failure alternatives, so that install() and swapIn() can return it directly
// whatever their success type is.
std::unexpected<InstallFailure> installFailed(auto reason) { return std::unexpected(InstallFailure{std::move(reason)}); }

// The query and fragment are cut off before the last slash is looked for, so a slash inside them
// can't split the name: "a/b/tools.tgz?x=1/2" gives "tools.tgz". A name that isPlainFolderName()
// rejects becomes "archive", because the result is joined to the staging folder's path.
std::string lastPathComponent(std::string_view url) {
  const auto end = url.find_first_of("?#");
  url = url.substr(0, end);
  const auto slash = url.rfind('/');
  std::string name(slash == std::string_view::npos ? url : url.substr(slash + 1));
  return ToolchainStore::isPlainFolderName(name) ? name : "archive";
}

// The last three lines with something on them of tar's error output.
std::string lastErrorLines(const Collector& output) {
  std::vector<std::string> lines;
  for (const auto& line : output.lines())
    if (line.stream == Runner::Stream::standardError && !line.text.empty()) lines.push_back(line.text);
  // With five lines the first two are erased. The size check also keeps end() - 3 from pointing
  // before the beginning.
  if (lines.size() > 3) lines.erase(lines.begin(), lines.end() - 3);
  std::string text;
  for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// Compares whole path components, not characters: "/a/bc" is not inside "/a/b", though the text
// starts the same. The root itself counts as inside. Nothing is resolved here, so both paths must
// come in without links or "..".
bool isInside(const fs::path& path, const fs::path& root) {
  const auto [end, _] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return end == root.end();
}

// Puts `root` at `target`: exchanged with what is there, so that the old
// tree stays whole until the new one is in place, and deleted afterwards.
std::expected<void, InstallFailure> swapIn(const fs::path& root, const fs::path& target) {
  // writes: unpacks a toolchain into the user's data folder
  if (::renameat2(AT_FDCWD, root.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return {};
  // EEXIST alone means that an older tree is in the way and leads on to the exchange; any other
  // error is final.
  if (errno != EEXIST)
    return installFailed(InstallFailure::FileSystem{fmt::format("{}: {}", target.string(), std::strerror(errno))});
  // writes: unpacks a toolchain into the user's data folder
  if (::renameat2(AT_FDCWD, root.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0)
    return installFailed(InstallFailure::FileSystem{fmt::format("{}: {}", target.string(), std::strerror(errno))});
  // The new tree is already in place, so a failed deletion doesn't make the installation fail.
  // What remains lies in the staging folder, which RemoveStaging tries to delete again.
  std::error_code ignored;
  // writes: unpacks a toolchain into the user's data folder
  fs::remove_all(root, ignored);  // the old tree, now under the new one's former name
  return {};
}

}  // namespace

// Overloaded has one lambda per phase, so a phase added to the variant doesn't compile until it
// gets a text here.
std::string ToolchainInstaller::phaseText(const Phase& phase) {
  return std::visit(Overloaded{[](const Downloading& d) {
                                 return fmt::format("Downloading {} of {}\u2026", byteCountText(d.received),
                                                    byteCountText(d.total));
                               },
                               [](const Verifying&) { return std::string("Checking the download\u2026"); },
                               [](const Unpacking&) { return std::string("Unpacking\u2026"); },
                               [](const Finishing&) { return std::string("Finishing\u2026"); }},
                    phase);
}

std::string ToolchainInstaller::Failure::AlreadyInstalled::message() const {
  return fmt::format("Toolchain {} is already installed.", version);
}
std::string ToolchainInstaller::Failure::UnsupportedLocation::message() const {
  return fmt::format("The toolchain can't be installed in {}: some of its tools don't work in a folder whose path "
                     "contains spaces.",
                     path);
}
std::string ToolchainInstaller::Failure::InsufficientSpace::message() const {
  return fmt::format("Not enough disk space: the toolchain needs about {}, {} are free.", byteCountText(needed),
                     byteCountText(available));
}
std::string ToolchainInstaller::Failure::Download::message() const { return "The download failed: " + text; }
namespace {
// Shared by both mismatches: the user reads the same advice, while the expected and actual values
// stay in the failure for the caller.
constexpr std::string_view mismatchText =
    "The download doesn't match the signed package index, so it wasn't installed. Try again; if it keeps failing, "
    "the release may have been changed.";
}
std::string ToolchainInstaller::Failure::SizeMismatch::message() const { return std::string(mismatchText); }
std::string ToolchainInstaller::Failure::ChecksumMismatch::message() const { return std::string(mismatchText); }
std::string ToolchainInstaller::Failure::Unpack::message() const { return "The archive couldn't be unpacked: " + text; }
std::string ToolchainInstaller::Failure::UnexpectedLayout::message() const {
  return fmt::format("The archive doesn't look like this toolchain: {} is missing.", detail);
}
std::string ToolchainInstaller::Failure::FileSystem::message() const {
  return "The toolchain folder couldn't be written: " + text;
}
std::string ToolchainInstaller::Failure::message() const { return messageOf(value); }

// f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 make 4,096,000 bytes. Both are
// widened before they are multiplied. When the volume can't be queried the result is empty, and
// install() then goes on without the space check.
std::optional<std::int64_t> ToolchainInstaller::volumeSpace(const fs::path& folder) {
  struct statvfs info;
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  return std::int64_t(info.f_bavail) * std::int64_t(info.f_frsize);
}

// Returns the first problem found as part of a sentence, or nothing when the whole tree passes.
// The walk doesn't descend into linked folders, so a link is judged by its target alone.
std::optional<std::string> ToolchainInstaller::unsafeEntry(const fs::path& root) {
  std::error_code error;
  // The links below are resolved to real paths, so the root must be one too; otherwise a link
  // somewhere in the store's own path would make every inner target look like an outside one.
  const fs::path realRoot = fs::canonical(root, error);
  if (error) return fmt::format("{} can't be read", root.string());
  for (fs::recursive_directory_iterator walk(realRoot, error), end; !error && walk != end; walk.increment(error)) {
    const fs::path& path = walk->path();
    const auto name = fs::relative(path, realRoot, error).string();
    // lstat describes the link itself; stat would follow it and hide it from the test below.
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return fmt::format("\"{}\" can't be read", name);
    if (S_ISLNK(info.st_mode)) {
      const fs::path target = fs::read_symlink(path, error);
      // A relative target counts from the folder that holds the link. With root /r, the link
      // /r/bin/x to "../lib" resolves to /r/lib and passes, while "../../etc" resolves to /etc and
      // is refused. The weak form accepts targets that don't exist, so a dangling link within the
      // root passes.
      const fs::path resolved = fs::weakly_canonical(target.is_absolute() ? target : path.parent_path() / target, error);
      if (error || !isInside(resolved, realRoot))
        return fmt::format("the link \"{}\" leads out of the archive's folder", name);
    } else if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
      return fmt::format("\"{}\" is no file, folder or link", name);
    }
  }
  // A walk that breaks off leaves entries unseen, so it counts as a refusal and not as a tree
  // without problems.
  if (error) return fmt::format("{} can't be read: {}", root.string(), error.message());
  return std::nullopt;
}

std::expected<InstalledToolchain, ToolchainInstaller::Failure> ToolchainInstaller::install(
    const PackageIndex::ToolchainRelease& release, const ToolchainPackage& package, const ToolchainStore& store,
    const Progress& progress, std::stop_token stop, const Options& options) {
  // The version becomes a folder name below the store's root, so it is checked before any path is
  // built from it.
  if (!ToolchainStore::isPlainFolderName(release.version))
    return installFailed(Failure::FileSystem{fmt::format("\"{}\" is not a version folder name", release.version)});
  const fs::path target = store.root / release.version;
  // A record without a revision counts as revision 1. Installed revision 1 therefore gives way to
  // release revision 2, while an equal or higher installed one ends the run here.
  if (auto existing = InstalledToolchain::load(target, store);
      existing && existing->record.revision.value_or(1) >= release.revision)
    return installFailed(Failure::AlreadyInstalled{release.version});
  if (!store.pathIsFreeOfWhitespace()) return installFailed(Failure::UnsupportedLocation{store.root.string()});
  std::error_code error;
  fs::create_directories(store.root, error);  // writes: unpacks a toolchain into the user's data folder
  if (error) return installFailed(Failure::FileSystem{error.message()});
  // Done before this run creates its own staging folder.
  store.removeLeftovers();
  if (release.download.size > 0 && package.spaceFactor > 0) {
    // An estimate of the room for archive and unpacked tree: 100 MB with a factor of 6 asks for
    // 600 MB. The division tests for overflow beforehand, and a product that wouldn't fit becomes
    // INT64_MAX.
    const std::int64_t needed = release.download.size > INT64_MAX / package.spaceFactor
                                    ? INT64_MAX
                                    : release.download.size * package.spaceFactor;
    if (const auto available = options.availableSpace(store.root); available && *available < needed)
      return installFailed(Failure::InsufficientSpace{needed, *available});
  }

  // Staging sits below the store's root because swapIn() renames, and a rename can't cross file
  // systems. The UUID gives each run a folder of its own.
  const fs::path staging = store.root / (".staging-" + ToolchainStore::newUUID());
  const fs::path archive = staging / lastPathComponent(release.download.url);
  const fs::path unpacked = staging / "unpacked";
  // Deletes the staging folder on every return from here on, success included. It is set up before
  // the folders are created, so a half-finished creation is cleared as well.
  struct RemoveStaging {
    fs::path folder;
    ~RemoveStaging() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);  // writes: unpacks a toolchain into the user's data folder
    }
  } cleanup{staging};
  fs::create_directories(unpacked, error);  // writes: unpacks a toolchain into the user's data folder
  if (error) return installFailed(Failure::FileSystem{error.message()});

  progress(Downloading{0, release.download.size});
  auto downloaded = FileDownload::download(
      {.url = release.download.url, .destination = archive, .expectedSize = release.download.size,
       .limit = release.download.size > 0 ? std::optional(release.download.size) : std::nullopt},
      [&](std::int64_t received, std::int64_t total) { progress(Downloading{received, total}); }, stop);
  // Passing the limit is reported as a size mismatch, since the limit is the size the index
  // states. Cancelling is told apart so that it isn't shown as a failed download.
  if (!downloaded) {
    if (std::holds_alternative<FileDownload::Failure::Cancelled>(downloaded.error().reason))
      return installFailed(Failure::Cancelled{});
    if (const auto* large = std::get_if<FileDownload::Failure::TooLarge>(&downloaded.error().reason))
      return installFailed(Failure::SizeMismatch{release.download.size, large->size});
    return installFailed(Failure::Download{downloaded.error().text()});
  }
  if (stop.stop_requested()) return installFailed(Failure::Cancelled{});
  progress(Verifying{});
  const auto size = fs::file_size(archive, error);
  // -1 stands for a file whose size can't be read; it equals no real size, so the comparison below
  // fails.
  const std::int64_t actualSize = error ? -1 : std::int64_t(size);
  if (actualSize != release.download.size) return installFailed(Failure::SizeMismatch{release.download.size, actualSize});
  // Hashed on the way in: the archive is not read a second time.
  if (downloaded->sha256 != asciiLower(release.download.sha256))
    return installFailed(Failure::ChecksumMismatch{release.download.sha256, downloaded->sha256});

  progress(Unpacking{});
  Collector output;
  // tar finds the compression itself (.tar.gz, .tar.xz, .tar.zst).
  Runner::Request tar;
  tar.executable = options.tar;
  tar.arguments = {"-xf", archive.string(), "-C", unpacked.string()};
  const auto ran = Runner::run(tar, output.handler(), stop);
  if (!ran) return installFailed(Failure::Unpack{ran.error().message()});
  // Tested before the exit status, because a tar that was stopped midway may also have failed, and
  // that would read as a broken archive.
  if (ran->wasCancelled || stop.stop_requested()) return installFailed(Failure::Cancelled{});
  if (!ran->succeeded()) return installFailed(Failure::Unpack{lastErrorLines(output)});
  if (auto unsafe = unsafeEntry(unpacked)) return installFailed(Failure::Unpack{*unsafe});
  fs::remove(archive, error);  // writes: unpacks a toolchain into the user's data folder
  progress(Finishing{});

  fs::path root = unpacked;
  // When the package names a folder, the archive must hold exactly that one at its top: "suite"
  // beside ".DS_Store" passes, "suite" beside "README" doesn't. Sorting keeps the failure's text
  // independent of the directory order.
  if (package.archiveFolder) {
    std::vector<std::string> names;
    for (fs::directory_iterator it(unpacked, error), end; !error && it != end; it.increment(error))
      if (const auto name = it->path().filename().string(); name != ".DS_Store") names.push_back(name);
    std::ranges::sort(names);
    if (names != std::vector<std::string>{*package.archiveFolder}) {
      std::string joined;
      for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name;
      return installFailed(Failure::UnexpectedLayout{joined});
    }
    root = unpacked / *package.archiveFolder;
    // symlink_status doesn't follow links: a link of the right name is refused, as the swap would
    // move only the link and not the tree behind it.
    if (!fs::is_directory(fs::symlink_status(root, error))) return installFailed(Failure::UnexpectedLayout{*package.archiveFolder});
  }
  const fs::path probe = root / package.probe;
  // A folder can carry the execute bit too, so an executable probe must also be a regular file.
  const bool probed = package.probeIsExecutable
                          ? fs::is_regular_file(probe, error) && ::access(probe.c_str(), X_OK) == 0
                          : fs::exists(probe, error);
  if (!probed) return installFailed(Failure::UnexpectedLayout{package.probe});

  // Written into the tree before the swap, so the target never appears without its record.
  // Revision 1 is left out, which matches the value_or(1) in the check for an existing
  // installation.
  const InstalledToolchain::Record record{
      .package = package.id,
      .version = release.version,
      .host = std::string(ToolchainStores::hostTriple()),
      .sha256 = downloaded->sha256,
      .source = release.download.url,
      .installed = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()),
      .revision = release.revision >= 2 ? std::optional(release.revision) : std::nullopt};
  // writes: unpacks a toolchain into the user's data folder
  if (auto written = writeFileAtomically(root / InstalledToolchain::recordFileName, recordText(record)); !written)
    return installFailed(Failure::FileSystem{written.error().message()});
  // The last point at which a stop request counts; the swap after it runs to its end.
  if (stop.stop_requested()) return installFailed(Failure::Cancelled{});

  if (auto swapped = swapIn(root, target); !swapped) return std::unexpected(swapped.error());
  // Read back from the final place, so the result carries the target's path and not that of the
  // staging folder.
  auto installed = InstalledToolchain::load(target, store);
  if (!installed) return installFailed(Failure::FileSystem{target.string()});
  return std::move(*installed);
}

}  // namespace quarnel
