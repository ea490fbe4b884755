/*
 * Turns a pack folder or a single-file archive into a checked pack, and gathers the packs of
 * several locations. Both forms are first read into one map from relative path to bytes, and the
 * same validation then runs over that map, so a pack obeys the same rules however it was stored.
 * The first violation refuses the whole pack. When many packs are gathered, a refused one becomes
 * a problem entry and the others still load; of an installed pack only the greatest version is
 * read, and a newer built-in version displaces it.
 */
#include "packs/PackLoader.hpp"

#include "support/WorkSharing.hpp"

#include "boards/BoardDefinition.hpp"
#include "support/Base64.hpp"
#include "support/Files.hpp"
#include "support/Json.hpp"
#include "support/TextCompare.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <system_error>

namespace quarnel {
namespace fs = std::filesystem;

namespace {

// Quotes a text for the failure messages and escapes quotes, backslashes and a few control
// characters, so a path holding a line break stays on one line. The name a"b comes out as "a\"b".
std::string escapedText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': case '\'': case '\\': out += '\\'; out += c; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string PackLoader::lowerExtension(std::string_view path) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  // Cutting at the slash first keeps a dot in a folder name out: "v1.2/Makefile" has no extension,
  // "rtl/Top.SV" gives "sv".
  const auto name = path.substr(path.rfind('/') + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot + 1));
  // The unsigned parameter matters: std::tolower is undefined for the negative values a plain char
  // can hold.
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

namespace {

bool isHidden(const fs::path& entry) { return entry.filename().string().starts_with('.'); }

using Failure = PackLoader::Failure;

}  // namespace

// Gives a compact form of case name and details, not a sentence; the installer puts it in
// parentheses inside its own message.
std::string PackLoader::Failure::message() const {
  return std::visit(
      [](const auto& r) -> std::string {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, InvalidManifest>) return "invalidManifest(" + escapedText(r.reason) + ")";
        else if constexpr (std::is_same_v<R, UnsupportedSchema>) return fmt::format("unsupportedSchema({})", r.schema);
        else if constexpr (std::is_same_v<R, InvalidID>) return "invalidID(" + escapedText(r.id) + ")";
        else if constexpr (std::is_same_v<R, ForbiddenFile>) return "forbiddenFile(" + escapedText(r.path) + ")";
        else if constexpr (std::is_same_v<R, SymbolicLink>) return "symbolicLink(" + escapedText(r.path) + ")";
        else if constexpr (std::is_same_v<R, InvalidPath>) return "invalidPath(" + escapedText(r.path) + ")";
        else if constexpr (std::is_same_v<R, TooLarge>) return "tooLarge(" + escapedText(r.path) + ")";
        else if constexpr (std::is_same_v<R, MissingManifest>) return "missingManifest";
        else if constexpr (std::is_same_v<R, InvalidArchive>) return "invalidArchive(" + escapedText(r.reason) + ")";
        else if constexpr (std::is_same_v<R, InvalidBoard>)
          return "invalidBoard(file: " + escapedText(r.file) + ", reason: " + escapedText(r.reason) + ")";
        else if constexpr (std::is_same_v<R, DuplicateBoardID>) return "duplicateBoardID(" + escapedText(r.id) + ")";
        else return "tooManyFiles";
      },
      reason);
}

// Accepts relative paths whose pieces are non-empty and don't begin with a dot, which rules out
// "..", "." and hidden names at every level. For "a/" the first piece is "a", then start is 2, the
// end of the text, and the empty last piece refuses the path.
bool PackLoader::isValidPath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  while (true) {
    // The last piece has no slash after it: find gives npos, and min turns that into the end of
    // the path.
    const auto end = std::min(path.find('/', start), path.size());
    const auto piece = path.substr(start, end - start);
    if (piece.empty() || piece.front() == '.') return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

bool PackLoader::isAllowedExtension(std::string_view path) {
  static constexpr std::array<std::string_view, 25> allowed = {
      "json", "fpgaboard", "v", "sv", "vh", "svh", "hex", "mem", "c", "h", "s", "ld", "pcf",
      "lpf", "cst", "ccf", "xdc", "qsf", "sdc", "md", "txt", "png", "jpg", "jpeg", "svg"};
  // A path without an extension yields an empty text, which isn't in the list, so such a file is
  // refused.
  return std::ranges::find(allowed, lowerExtension(path)) != allowed.end();
}

std::expected<std::map<std::string, std::string>, Failure> PackLoader::readFolder(const fs::path& folder) {
  std::error_code error;
  const fs::path root = fs::canonical(folder, error);
  // A location that doesn't exist, can't be resolved or isn't a folder is reported as a pack
  // without a manifest.
  if (error || !fs::is_directory(root, error)) return std::unexpected(Failure{Failure::MissingManifest{}});
  fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
  if (error) return std::unexpected(Failure{Failure::MissingManifest{}});
  std::map<std::string, std::string> files;
  for (auto it = walk; it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::path& entry = it->path();
    if (isHidden(entry)) {
      // Skipping the entry alone would still let the walk go down into it, so a hidden folder such
      // as ".git" is also closed to recursion.
      if (it->is_directory(error) && !it->is_symlink(error)) it.disable_recursion_pending();
      continue;
    }
    // Written with forward slashes on every platform, so the keys match those of an archive and
    // the manifest and board lookups work for both.
    const std::string relative = entry.lexically_relative(root).generic_string();
    // Looks at the entry itself and not at what a link points to; otherwise the link test below
    // could never succeed.
    const auto status = fs::symlink_status(entry, error);
    if (error) return std::unexpected(Failure{Failure::ForbiddenFile{relative}});
    if (fs::is_symlink(status)) return std::unexpected(Failure{Failure::SymbolicLink{relative}});
    if (fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status) || !isAllowedExtension(relative))
      return std::unexpected(Failure{Failure::ForbiddenFile{relative}});
    // Tested before the read, so the file that would exceed the limit is never loaded.
    if (files.size() >= maximumFiles) return std::unexpected(Failure{Failure::TooManyFiles{}});
    // The limit is applied while reading, so a file that grows after the
    // walk looked at it is still refused.
    auto bytes = readFileLimited(entry, maximumFileSize);
    if (!bytes) {
      // Only an overrun of the limit counts as too large; other read errors are reported as a
      // forbidden file.
      if (std::holds_alternative<ReadLimitExceeded>(bytes.error()))
        return std::unexpected(Failure{Failure::TooLarge{relative}});
      return std::unexpected(Failure{Failure::ForbiddenFile{relative}});
    }
    files.emplace(relative, std::move(*bytes));
  }
  return files;
}

std::expected<PackManifest, Failure> PackLoader::decodeManifest(std::string_view bytes) {
  // Looks at the schema number before decoding, so a manifest of a later format is reported as
  // unsupported and not as malformed. When no number is found, the full decoding decides.
  if (auto schema = probeSchemaText(bytes); schema && *schema > 1)
    return std::unexpected(Failure{Failure::UnsupportedSchema{*schema}});
  auto manifest = decodeJsonText<PackManifest>(bytes);
  if (!manifest) return std::unexpected(Failure{Failure::InvalidManifest{manifest.error().description()}});
  if (!BoardDefinition::isValidID(manifest->id)) return std::unexpected(Failure{Failure::InvalidID{manifest->id}});
  return *manifest;
}

std::expected<Pack, Failure> PackLoader::loadFiles(std::map<std::string, std::string> files, const fs::path& root) {
  if (files.size() > maximumFiles) return std::unexpected(Failure{Failure::TooManyFiles{}});
  // Repeats for folders what the walk already checked, because files from an archive arrive here
  // without those checks.
  for (const auto& [path, bytes] : files) {
    if (!isValidPath(path)) return std::unexpected(Failure{Failure::InvalidPath{path}});
    if (!isAllowedExtension(path)) return std::unexpected(Failure{Failure::ForbiddenFile{path}});
    if (std::ssize(bytes) > maximumFileSize) return std::unexpected(Failure{Failure::TooLarge{path}});
  }
  const auto manifestFile = files.find("pack.json");
  if (manifestFile == files.end()) return std::unexpected(Failure{Failure::MissingManifest{}});
  auto manifest = decodeManifest(manifestFile->second);
  if (!manifest) return std::unexpected(manifest.error());
  std::vector<LoadedBoard> boards;
  std::set<std::string> ids;
  for (const auto& [path, bytes] : files) {  // the map keeps its paths in ascending order
    const auto slash = path.find('/');
    // Takes only files directly inside "boards". In "boards/a.fpgaboard" the slash is at 6 and no
    // other follows, so it is loaded; "boards/old/a.fpgaboard" has a second slash and is passed
    // over. Such files still stay in the pack's contents.
    if (slash == std::string::npos || path.substr(0, slash) != "boards" || path.find('/', slash + 1) != std::string::npos ||
        !path.ends_with(".fpgaboard"))
      continue;
    auto board = BoardDefinition::load(bytes);
    if (!board) return std::unexpected(Failure{Failure::InvalidBoard{path, board.error().text()}});
    // An id may occur once in a pack; insert reports false for the second board that uses it.
    if (!ids.insert(board->id).second) return std::unexpected(Failure{Failure::DuplicateBoardID{board->id}});
    // For an archive the root is the archive file, so this location names the board within it and
    // is no path that can be opened.
    boards.push_back({std::move(*board), root / path});
  }
  return Pack{std::move(*manifest), root, std::move(files), std::move(boards)};
}

// Goes by the name alone and in exact case; any other location is read as a folder.
bool PackLoader::isArchive(const fs::path& location) { return location.extension() == ".fpgapack"; }

std::expected<Pack, Failure> PackLoader::load(const fs::path& location) {
  auto files = isArchive(location) ? readArchive(location) : readFolder(location);
  if (!files) return std::unexpected(files.error());
  return loadFiles(std::move(*files), location);
}

namespace {

// The archive document: texts, and binary contents in base64.
struct PackArchive {
  std::int64_t schema = 0;
  std::map<std::string, std::string> files;
  // Optional in the document; an archive made of texts alone can leave it out.
  std::optional<std::map<std::string, std::string>> binary;
};

void readJson(JsonIn& in, PackArchive& archive) {
  in.required("schema", archive.schema);
  in.required("files", archive.files);
  in.optional("binary", archive.binary);
}

}  // namespace

// Decodes the archive without judging its paths, extensions or sizes; a caller must pass the
// result on to loadFiles for that.
std::expected<std::map<std::string, std::string>, Failure> PackLoader::readArchive(const fs::path& file) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return std::unexpected(Failure{Failure::MissingManifest{}});
  const auto text = readFile(file);
  if (!text) return std::unexpected(Failure{Failure::MissingManifest{}});
  // Read once, where it lies and straight from the parsed text: the schema
  // is probed on the same document, since an archive may hold tens of MiB.
  std::optional<std::int64_t> schema;
  PackArchive archive;
  auto read = readJsonString(*text, DateStrategy::deferredToDate, [&](JsonIn& in) {
    schema = in.probeSchema();
    // A document of a later schema is left unread here, as its fields may have another shape.
    if (!schema || *schema <= 1) in.read(archive);
  });
  // Comes before the general read error, so that a newer archive is named as such.
  if (schema && *schema > 1) return std::unexpected(Failure{Failure::UnsupportedSchema{*schema}});
  if (!read) return std::unexpected(Failure{Failure::InvalidArchive{read.error().description()}});
  auto files = std::move(archive.files);
  // A path listed in both maps ends up with its binary contents, since this assignment replaces
  // the text.
  for (auto& [path, encoded] : archive.binary.value_or(std::map<std::string, std::string>{}))
    files[path] = base64Decode(encoded).value_or(std::string());
  return files;
}

}  // namespace quarnel

namespace quarnel {
namespace {

std::vector<fs::path> subfolders(const fs::path& folder) {
  std::vector<fs::path> result;
  std::error_code error;
  // A missing or unreadable folder gives an empty list and no error, so a user without installed
  // packs is an ordinary case. Links to folders are left out.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (!isHidden(it->path()) && it->is_directory(error) && !it->is_symlink(error)) result.push_back(it->path());
  return result;
}

/// Of each installed pack, by name as a file browser sorts, its version
/// folders from the least to the greatest version.
std::vector<std::vector<fs::path>> installedVersions(const fs::path& installedPacks) {
  auto packFolders = subfolders(installedPacks);
  std::ranges::sort(packFolders, [](const fs::path& a, const fs::path& b) {
    return naturalLess(a.filename().string(), b.filename().string());
  });
  std::vector<std::vector<fs::path>> packs;
  for (const auto& packFolder : packFolders) {
    auto versions = subfolders(packFolder);
    std::ranges::sort(versions, [](const fs::path& a, const fs::path& b) {
      return numericCompare(a.filename().string(), b.filename().string()) < 0;
    });
    // Packs without a version folder are dropped, so each list holds at least one entry; the
    // callers rely on that for back() and end() - 1.
    if (!versions.empty()) packs.push_back(std::move(versions));
  }
  return packs;
}

}  // namespace

// Leaves out the last, greatest version of each pack: from 1.0, 1.1 and 2.0 it answers 1.0 and
// 1.1, and from a single version nothing.
std::vector<fs::path> PackLoader::earlierVersions(const fs::path& installedPacks) {
  std::vector<fs::path> folders;
  for (const auto& versions : installedVersions(installedPacks))
    folders.insert(folders.end(), versions.begin(), versions.end() - 1);
  return folders;
}

PackLoader::LoadedPacks PackLoader::loadPacks(const PackLocations& locations) {
  // Built-in packs first, then the newest version of every installed pack.
  std::vector<fs::path> folders = locations.builtInPacks;
  // Remembered before the installed packs are appended: an index below it marks a built-in pack.
  const std::size_t builtInCount = folders.size();
  if (locations.installedPacks)
    for (const auto& versions : installedVersions(*locations.installedPacks)) folders.push_back(versions.back());
  // Reading a pack is mostly waiting on the file system: several at once.
  std::vector<std::optional<std::expected<Pack, Failure>>> loaded(folders.size());
  // Each item writes only its own slot, so the slots need no lock and the loop below sees the
  // packs in folder order, whichever finished first.
  shareWork(folders.size(), 4, [&](std::size_t item, std::size_t) {
    loaded[item] = load(folders[item]);
    return true;
  });
  LoadedPacks result;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    auto& pack = *loaded[i];
    if (!pack) {
      result.problems.push_back({folders[i], pack.error()});
      continue;
    }
    const bool builtIn = i < builtInCount;
    // Built-in packs come first in the list, so those that loaded are already in the result here.
    // A built-in 2.0 drops an installed 1.5 of the same id, while an installed 2.0 or 2.1 is kept
    // beside it, after it in the order.
    const bool supersededByBuiltIn = !builtIn && std::ranges::any_of(result.packs, [&](const LoadedPack& earlier) {
      return earlier.builtIn && earlier.pack.manifest.id == pack->manifest.id &&
             numericCompare(earlier.pack.manifest.version, pack->manifest.version) > 0;
    });
    if (!supersededByBuiltIn) result.packs.push_back({std::move(*pack), builtIn});
  }
  return result;
}

}  // namespace quarnel
