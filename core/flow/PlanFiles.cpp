/*
 * Finds and reads the files that plan paths name, and writes them. Reads go through resolve, so a
 * refused path and a failed read both come back as nothing, while write skips resolve and hands
 * the path to FolderBoundary.
 */
#include "flow/PlanFiles.hpp"

#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"
#include "support/Utf8.hpp"

namespace quarnel {

std::optional<std::filesystem::path> PlanFiles::resolve(const std::filesystem::path& folder, std::string_view path) {
  std::filesystem::path p{std::string(path)};
  if (p.is_absolute()) return p;
  auto joined = safeJoin(folder, path);
  if (!joined) return std::nullopt;
  return *joined;
}

std::optional<std::string> PlanFiles::readBytes(const std::filesystem::path& folder, std::string_view path) {
  auto file = resolve(folder, path);
  if (!file) return std::nullopt;
  auto bytes = readFile(*file);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::expected<void, FileError> PlanFiles::write(const std::filesystem::path& folder, std::string_view path,
                                               std::string_view bytes) {
  return FolderBoundary(folder).writeFile(std::string(path), bytes);
}

std::optional<std::string> PlanFiles::readText(const std::filesystem::path& folder, std::string_view path) {
  auto bytes = readBytes(folder, path);
  // An unreadable file and one that isn't UTF-8 give the same empty result; readBytes is the way
  // to tell them apart.
  if (!bytes || !Utf8::isValid(*bytes)) return std::nullopt;
  return bytes;
}

}  // namespace quarnel
