/*
 * Finds, reads and writes the JSON document that holds a project. Reading passes from the text
 * file through the schema probe and the decoder to a length check of the names. Both ways of
 * writing encode first, so a value without a JSON form stops them before the disk is touched. A
 * new file is created and then loaded again, while a changed document is decoded from its own new
 * text before it replaces the old one.
 */
#include "project/ProjectFile.hpp"

#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"
#include "support/TextCompare.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quarnel {

namespace fs = std::filesystem;

std::string ProjectFile::Failure::AlreadyExists::message() const {
  return fmt::format("A file named \u201c{}\u201d already exists; choose another project name or folder.",
                     fs::path(path).filename().string());
}

std::string ProjectFile::Failure::NotEncodable::message() const {
  return "The project can't be saved: " + error.message();
}

std::string ProjectFile::Failure::LongName::message() const {
  return fmt::format("The project file's \u201c{}\u201d is {} bytes long; a name may have at most {} bytes.", field,
                     bytes, maximumNameBytes);
}

namespace {

template <class Request>
void addNames(std::vector<std::pair<std::string, std::string_view>>& names, std::string_view list,
              const std::optional<std::vector<Request>>& requests) {
  // The names are views into the requests, so the project must outlive the list. The index makes
  // the field findable: the second clock is reported as "clocks[1].name".
  if (!requests) return;
  for (std::size_t i = 0; i < requests->size(); ++i)
    names.emplace_back(fmt::format("{}[{}].name", list, i), (*requests)[i].name);
}

std::optional<ProjectFile::Failure::LongName> longName(const Project& project) {
  std::vector<std::pair<std::string, std::string_view>> names{{"name", project.name}, {"top", project.top}};
  if (project.boardId) names.emplace_back("boardId", *project.boardId);
  if (project.toolchain) names.emplace_back("toolchain", *project.toolchain);
  addNames(names, "clocks", project.clocks);
  addNames(names, "memories", project.memories);
  addNames(names, "fifos", project.fifos);
  addNames(names, "filters", project.filters);
  addNames(names, "images", project.images);
  addNames(names, "fonts", project.fonts);
  // The first name over the limit is reported, in the order gathered above. Length is counted in
  // bytes: 128 letters of two bytes each make 256 and are refused, while 255 bytes pass.
  for (const auto& [field, name] : names)
    if (name.size() > ProjectFile::maximumNameBytes) return ProjectFile::Failure::LongName{field, name.size()};
  return std::nullopt;
}

std::string_view fileExtension(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

}  // namespace

std::vector<fs::path> ProjectFile::candidates(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code error;
  // The error-code forms keep an unreadable folder from throwing. An error midway ends the loop
  // too, and the part found so far is then dropped.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with('.')) continue;
    const auto extension = fileExtension(name);
    if (extension == currentExtension || extension == olderExtension) found.push_back(it->path());
  }
  if (error) return {};
  // A directory is read in no particular order, so this sort decides which file is opened. For
  // example, a.vintrop, b.quarnel and a.quarnel become a.quarnel, b.quarnel, a.vintrop.
  std::stable_sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    const bool aCurrent = fileExtension(a.filename().string()) == currentExtension;
    const bool bCurrent = fileExtension(b.filename().string()) == currentExtension;
    if (aCurrent != bCurrent) return aCurrent;
    return naturalLess(a.filename().string(), b.filename().string());
  });
  return found;
}

std::optional<std::string> ProjectFile::choice(const std::vector<fs::path>& candidates) {
  if (candidates.size() < 2) return std::nullopt;
  const auto name = [](const fs::path& path) { return path.filename().string(); };
  // Relies on the order `candidates` gives: with current files in front, the first and last
  // entries alone tell whether both extensions occur.
  const bool olderBehind = fileExtension(name(candidates.front())) == currentExtension &&
                           fileExtension(name(candidates.back())) == olderExtension;
  std::string others;
  // With four candidates the last three are joined as “b”, “c” and “d”.
  for (std::size_t i = 1; i < candidates.size(); ++i)
    others += fmt::format("{}\u201c{}\u201d", i == 1 ? "" : i + 1 == candidates.size() ? " and " : ", ",
                          name(candidates[i]));
  return fmt::format("This folder has {} project files; Quarnel opened \u201c{}\u201d, {}, and leaves {} alone. Move "
                     "the others out of the folder to open one of them.",
                     candidates.size(), name(candidates.front()),
                     olderBehind ? fmt::format("as .{} files come before the older .{} ones and then go by name",
                                               currentExtension, olderExtension)
                                 : std::string("the first by name"),
                     others);
}

std::expected<Project, ProjectFile::Failure> ProjectFile::decode(std::string_view text) {
  // Probed before decoding, since a newer document might also fail the decoder and would then be
  // reported as invalid rather than as too new. Text the probe gets no schema from goes on to the
  // decoder, which supplies the description of what is wrong.
  if (auto schema = probeSchemaText(text); schema && *schema > 1)
    return std::unexpected(Failure{Failure::UnsupportedSchema{*schema}});
  auto project = decodeJsonText<Project>(text);
  if (!project) return std::unexpected(Failure{Failure::Invalid{project.error().description()}});
  if (auto tooLong = longName(*project)) return std::unexpected(Failure{std::move(*tooLong)});
  return std::move(*project);
}

std::expected<std::string, ProjectFile::Failure> ProjectFile::encode(const Project& project) {
  auto text = prettyJSONText(project, DateStrategy::deferredToDate);
  if (!text) return std::unexpected(Failure{Failure::NotEncodable{text.error()}});
  return std::move(*text);
}

std::expected<ProjectFile, ProjectFile::Failure> ProjectFile::load(const fs::path& location) {
  auto file = TextFile::read(location);
  if (!file) return std::unexpected(Failure{Failure::File{file.error()}});
  auto project = decode(file->text);
  if (!project) return std::unexpected(project.error());
  return ProjectFile{std::move(*project), std::move(*file)};
}

std::expected<ProjectFile, ProjectFile::Failure> ProjectFile::save(const Project& project, const fs::path& location) {
  auto text = encode(project);
  if (!text) return std::unexpected(text.error());
  // Whether the name is taken is learned from the creation's own error; a test made beforehand
  // could be out of date by the time of the write.
  if (auto written = FolderBoundary(location.parent_path()).createFile(location.filename(), *text); !written) {
    if (written.error().code == std::errc::file_exists)
      return std::unexpected(Failure{Failure::AlreadyExists{location.string()}});
    return std::unexpected(Failure{Failure::File{TextFile::Failure{written.error()}}});
  }
  return load(location);
}

std::expected<ProjectFile, ProjectFile::Failure> ProjectFile::update(const Project& changed, bool force) const {
  auto text = encode(changed);
  if (!text) return std::unexpected(text.error());
  // Decoded before it is written: a document the next load would refuse
  // (a name too long) must not replace one that loads.
  auto project = decode(*text);
  if (!project) return std::unexpected(project.error());
  // `file` is the state this object was loaded with, and this object keeps it. A further update
  // belongs on the returned value, which holds the state after the write.
  auto written = file.write(FolderBoundary(file.url.parent_path()), *text, force);
  if (!written) return std::unexpected(Failure{Failure::File{written.error()}});
  return ProjectFile{std::move(*project), std::move(*written)};
}

}  // namespace quarnel
