/*
 * Works straight on the disk and caches nothing, so each call sees the store's folder as it is
 * then. Listing and cleanup share one directory scan and part by name: a leading dot hides an
 * entry from the list, and two of those prefixes mark it for deletion.
 */
#include "tools/ToolchainStore.hpp"

#include "support/Regex.hpp"
#include "support/Uuid.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // A missing or unreadable folder gives no names. Callers get a finished list, so they can delete
  // entries without disturbing the iteration.
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error))
    names.push_back(it->path().filename().string());
  return names;
}

}  // namespace

std::string ToolchainStore::Failure::NotAFolderName::message() const {
  return fmt::format("\"{}\" is not a toolchain folder name.", name);
}

std::string ToolchainStore::Failure::message() const { return messageOf(value); }

bool ToolchainStore::isPlainFolderName(std::string_view name) {
  return !name.empty() && !name.starts_with('.') && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string ToolchainStore::newUUID() { return Uuid::random().upperText(); }

std::vector<InstalledToolchain> ToolchainStore::installed() const {
  std::vector<InstalledToolchain> toolchains;
  for (const auto& name : namesIn(root)) {
    if (name.starts_with('.')) continue;
    if (auto toolchain = InstalledToolchain::load(root / name, *this)) toolchains.push_back(std::move(*toolchain));
  }
  // Compares text, not numbers: "9" is listed before "10".
  std::ranges::sort(toolchains, std::greater<>{}, [](const auto& t) { return t.record.version; });
  return toolchains;
}

std::expected<void, ToolchainStore::Failure> ToolchainStore::remove(std::string_view version) const {
  // Checked before the join, where ".." would climb out of the root and an absolute path would
  // replace it.
  if (!isPlainFolderName(version)) return std::unexpected(Failure{Failure::NotAFolderName{std::string(version)}});
  const fs::path source = root / version;
  // Staying in the same folder keeps the move a plain rename.
  const fs::path target = root / (".removing-" + newUUID());
  std::error_code error;
  fs::rename(source, target, error);  // writes: the toolchains in the user's data folder
  if (error) return std::unexpected(Failure{FileError{source.string(), error}});
  fs::remove_all(target, error);  // writes: the toolchains in the user's data folder
  // The version is already out of the list here; removeLeftovers can delete the rest.
  if (error) return std::unexpected(Failure{FileError{target.string(), error}});
  return {};
}

void ToolchainStore::removeLeftovers() const {
  for (const auto& name : namesIn(root)) {
    // The prefix can't tell a cut-short install from a running one, so don't call this during
    // either step.
    if (!name.starts_with(".staging-") && !name.starts_with(".removing-")) continue;
    std::error_code ignored;
    fs::remove_all(root / name, ignored);  // writes: the toolchains in the user's data folder
  }
}

bool ToolchainStore::pathIsFreeOfWhitespace() const {
  static const Regex whitespace(R"(\s)");
  return !whitespace.contains(root.string());
}

}  // namespace quarnel
