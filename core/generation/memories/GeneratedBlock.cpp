/*
 * Builds the paths of generated files, keeps a project's source list in step with them and writes
 * or deletes them on disk. Names are checked before they become part of a path, and both list
 * operations reduce a file to the same project-relative text, so an entry added by one can be
 * found by the other. Nothing here saves the project implicitly: changes to a Project reach the
 * disk only through `save`.
 */
#include "generation/memories/GeneratedBlock.hpp"

#include "design/ModuleName.hpp"
#include "project/PathGlob.hpp"
#include "support/Files.hpp"
#include "support/TextFile.hpp"

namespace quarnel {

std::filesystem::path GeneratedBlock::projectFolder(const ProjectFile& file) { return file.file.url.parent_path(); }

std::optional<std::filesystem::path> GeneratedBlock::moduleFile(const ProjectFile& file, std::string_view folder,
                                                                std::string_view name) {
  return moduleFile(projectFolder(file), folder, name);
}

std::optional<std::filesystem::path> GeneratedBlock::moduleFile(const std::filesystem::path& projectFolder,
                                                                std::string_view folder, std::string_view name) {
  if (!isValidModuleName(name)) return std::nullopt;
  // The name is checked already, but the folder isn't, so the joined path can still be refused and
  // then gives nothing.
  auto path = safeJoin(projectFolder, "src/" + std::string(folder) + "/" + std::string(name) + ".v");
  if (!path) return std::nullopt;
  return *path;
}

std::optional<std::filesystem::path> GeneratedBlock::dataFile(const std::filesystem::path& projectFolder,
                                                             std::string_view folder, std::string_view name,
                                                             std::string_view suffix) {
  if (!isValidModuleName(name)) return std::nullopt;
  auto path = safeJoin(projectFolder, "build/" + std::string(folder) + "/" + std::string(name) + std::string(suffix));
  if (!path) return std::nullopt;
  return *path;
}

namespace {

std::string projectRelative(const std::filesystem::path& projectFolder, const std::filesystem::path& file) {
  // Purely textual, so it works for a file not written yet or already deleted. With the project in
  // "/p", "/p/src/rom/a.v" becomes "src/rom/a.v", with forward slashes on all platforms.
  return file.lexically_relative(projectFolder).generic_string();
}

}  // namespace

void GeneratedBlock::listSource(Project& project, const std::filesystem::path& projectFolder,
                                const std::filesystem::path& file) {
  const auto relative = projectRelative(projectFolder, file);
  if (!PathGlob::matchesAny(project.sources, relative)) project.sources.push_back(PathGlob::literal(relative));
}

void GeneratedBlock::unlistSource(Project& project, const std::filesystem::path& projectFolder,
                                  const std::filesystem::path& file) {
  // Compares whole entries with the literal form that listSource adds; erasing an entry that isn't
  // there changes nothing.
  std::erase(project.sources, PathGlob::literal(projectRelative(projectFolder, file)));
}

std::expected<void, std::string> GeneratedBlock::write(const std::filesystem::path& path, std::string_view text) {
  std::error_code error;
  // A folder that exists already is no error here, and the error code overload reports failures
  // without throwing.
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return std::unexpected(FileError{path.parent_path().string(), error}.message());
  if (auto written = writeFileAtomically(path, text); !written) return std::unexpected(written.error().message());
  return {};
}

std::expected<void, std::string> GeneratedBlock::writeIfChanged(const std::filesystem::path& path,
                                                                std::string_view text) {
  // A file that can't be read counts as changed and goes on to `write`, which reports any real
  // trouble.
  if (const auto current = TextFile::readLimited(path); current && *current == text) return {};
  return write(path, text);
}

void GeneratedBlock::remove(const std::filesystem::path& path) {
  std::error_code ignored;
  // The error code overload keeps a failed delete from throwing.
  std::filesystem::remove(path, ignored);
}

std::expected<ProjectFile, std::string> GeneratedBlock::save(const ProjectFile& file, const Project& changed) {
  // Callers must go on with the returned ProjectFile, since `file` itself is const and keeps the
  // old project.
  auto updated = file.update(changed, false);
  if (!updated) return std::unexpected(updated.error().message());
  return std::move(*updated);
}

}  // namespace quarnel
