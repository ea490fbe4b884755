/*
 * Keeps installed packs as folders root/id/version, each with a JSON record, and lists or removes
 * them. The folders themselves are the truth: nothing is cached, so each query walks the disk
 * again, and a pack without a readable record is still listed. Folders whose names start with a
 * dot are not taken for packs, which lets removal rename a folder out of sight before deleting it.
 */
#include "packages/PackStore.hpp"

#include "support/Files.hpp"
#include "support/JsonText.hpp"
#include "support/SafeNames.hpp"
#include "support/TextCompare.hpp"
#include "support/UserFolders.hpp"
#include "support/Uuid.hpp"

#include <algorithm>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

bool isHidden(const fs::path& entry) { return entry.filename().string().starts_with('.'); }

std::vector<fs::path> visibleSubfolders(const fs::path& folder) {
  std::vector<fs::path> result;
  std::error_code error;
  // A folder that is missing or can't be opened gives an empty list, and an error partway keeps
  // what was found. Each entry has its own error code, so one that can't be examined is skipped
  // without ending the walk.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code entryError;
    if (!isHidden(it->path()) && it->is_directory(entryError) && !entryError) result.push_back(it->path());
  }
  return result;
}

FileError invalidName(std::string_view name) {
  return FileError{std::string(name), std::make_error_code(std::errc::invalid_argument)};
}

// Moves `target` aside under a hidden name in `folder`, then deletes it.
std::expected<void, FileError> moveAsideAndDelete(const fs::path& target, const fs::path& folder) {
  std::error_code error;
  // symlink_status doesn't follow links, so a link whose target is gone still counts as present
  // and can be removed.
  if (fs::symlink_status(target, error).type() == fs::file_type::not_found)
    return std::unexpected(FileError{target.string(), std::make_error_code(std::errc::no_such_file_or_directory)});
  const auto aside = folder / (std::string(PackStore::removingPrefix) + Uuid::random().upperText());
  // writes: the packs installed in the user's data folder
  if (auto moved = moveWithoutReplacing(target, aside); !moved) return std::unexpected(moved.error());
  // The rename has already taken the folder out of the listings, so a failed deletion isn't
  // reported as an error.
  fs::remove_all(aside, error);  // writes: the packs installed in the user's data folder
  return {};
}

}  // namespace

void readJson(JsonIn& in, InstalledPack::Record& r) {
  in.required("package", r.package);
  in.required("version", r.version);
  in.required("sha256", r.sha256);
  in.required("source", r.source);
  in.required("index", r.index);
  in.required("verified", r.verified);
  in.required("installed", r.installed);
}

void writeJson(JsonOut& out, const InstalledPack::Record& r) {
  out.put("package", r.package);
  out.put("version", r.version);
  out.put("sha256", r.sha256);
  out.put("source", r.source);
  out.put("index", r.index);
  out.put("verified", r.verified);
  // The fraction of a second is dropped: 12:00:05.9 is written as 12:00:05.
  out.put("installed", Date(std::chrono::floor<std::chrono::seconds>(r.installed)));
}

std::string PackStore::recordText(const InstalledPack::Record& record) {
  // installed decodes with the same date strategy; the two must stay alike or the records can't be
  // read back.
  return prettyJSONString(record, DateStrategy::iso8601);
}

PackStore PackStore::forUser() { return {UserFolders::fromEnvironment().data / "Packages"}; }

fs::path PackStore::folder(std::string_view id, std::string_view version) const {
  return root / std::string(id) / std::string(version);
}

std::vector<InstalledPack> PackStore::installed(std::string_view id) const {
  std::vector<InstalledPack> packs;
  for (const auto& folder : visibleSubfolders(root / std::string(id))) {
    InstalledPack pack{std::string(id), folder.filename().string(), folder, std::nullopt};
    if (auto text = readFileLimited(folder / std::string(recordName), 1024 * 1024))
      if (auto record = decodeJsonText<InstalledPack::Record>(*text, DateStrategy::iso8601)) pack.record = *record;
    packs.push_back(std::move(pack));
  }
  // Newest first by numeric comparison, so 1.10 comes before 1.9.
  std::ranges::stable_sort(packs, [](const InstalledPack& a, const InstalledPack& b) {
    return numericCompare(a.version, b.version) > 0;
  });
  return packs;
}

std::optional<InstalledPack> PackStore::installedVersion(std::string_view id, std::string_view version) const {
  for (auto& pack : installed(id))
    if (pack.version == version) return std::move(pack);
  return std::nullopt;
}

std::vector<InstalledPack> PackStore::allInstalled() const {
  std::vector<InstalledPack> packs;
  for (const auto& folder : visibleSubfolders(root))
    std::ranges::move(installed(folder.filename().string()), std::back_inserter(packs));
  return packs;
}

void PackStore::removeStaleStaging(std::string_view id) const {
  std::error_code error;
  const auto packFolder = root / std::string(id);
  // Collected first and deleted afterwards, since changing a folder during the walk leaves open
  // what the iterator still visits.
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(packFolder, error), end; !error && it != end; it.increment(error)) {
    const auto name = it->path().filename().string();
    if (name.starts_with(stagingPrefix) || name.starts_with(removingPrefix)) leftovers.push_back(it->path());
  }
  // writes: the packs installed in the user's data folder
  for (const auto& leftover : leftovers) fs::remove_all(leftover, error);
}

std::expected<void, FileError> PackStore::remove(std::string_view id, const std::optional<std::string>& version) const {
  // Both names become parts of a path that is deleted with its contents, so they are checked
  // before that path is built.
  if (!isSafeIdentifier(id)) return std::unexpected(invalidName(id));
  if (version && !isSafeVersionString(*version)) return std::unexpected(invalidName(*version));
  const auto packFolder = root / std::string(id);
  // The whole pack moves aside into root, because a folder can't be moved into itself.
  if (!version) return moveAsideAndDelete(packFolder, root);
  if (auto removed = moveAsideAndDelete(packFolder / *version, packFolder); !removed) return removed;
  // Hidden leftovers don't count as versions, so they go with the folder once the last version is
  // removed.
  if (visibleSubfolders(packFolder).empty()) {
    std::error_code ignored;
    fs::remove_all(packFolder, ignored);  // writes: the packs installed in the user's data folder
  }
  return {};
}

}  // namespace quarnel
