// An image ROM's files in the project: its module and hex files, made
// again from the picture before every build and simulation, and its entry.

#include "generators/MemoryInitFile.hpp"
#include "generation/images/ImageROMGenerator.hpp"
#include "generation/memories/GeneratedBlock.hpp"
#include "support/BitWidth.hpp"
#include "support/QuotedName.hpp"

namespace quarnel {
namespace {

// Adding, rebuilding and removing all pass this folder to GeneratedBlock. fileNames spells the
// same word out in its paths, so the two have to change together.
constexpr std::string_view imageFolder = "images";

template <class T>
std::vector<std::uint64_t> asWords(const std::vector<T>& values) {
  // The braces choose the vector's iterator-range constructor, since iterators don't convert to
  // numbers; each value is widened to 64 bits on the way.
  return {values.begin(), values.end()};
}

}  // namespace

// The widths must match the arrays moduleText declares: wordBits for pixels, 24 for palette (8
// bits per colour) and bitsFor(tileCount) for tile_map.
std::map<std::string, std::string> ImageROMGenerator::memoryFiles(const ImageConverter::Contents& contents,
                                                                  const HexPaths& paths) {
  std::map<std::string, std::string> files{{paths[0], MemoryInitFile::hexWords(contents.words, contents.wordBits)}};
  if (contents.palette) files[paths[1]] = MemoryInitFile::hexWords(asWords(*contents.palette), 24);
  if (contents.map) files[paths[2]] = MemoryInitFile::hexWords(asWords(*contents.map), bitsFor(contents.tileCount));
  return files;
}

std::expected<std::vector<GeneratedBlock::File>, ImageROMGenerator::WriteFailure> ImageROMGenerator::filesOf(
    const ImageROMRequest& request, const std::filesystem::path& projectFolder) {
  using Problem = ImageConverter::Problem;
  const auto contents = ImageConverter::load(request, projectFolder);
  if (!contents) return std::unexpected(WriteFailure{request.name, contents.error()});
  // The name makes the paths: one that is no module name could leave the project.
  const auto module = GeneratedBlock::moduleFile(projectFolder, imageFolder, request.name);
  if (!module)
    return std::unexpected(
        WriteFailure{request.name, Problem{Problem::Unreadable{quotedName(request.name) + " isn't a module name."}}});
  auto texts = memoryFiles(*contents, fileNames(request));
  // The module's path is made relative, with forward slashes, so that it has the same form as the
  // hex paths it shares the map with; the loop below puts the project folder in front of all of
  // them again.
  texts[std::filesystem::relative(*module, projectFolder).generic_string()] = fileText(request, *contents);
  std::vector<GeneratedBlock::File> files;
  for (auto& [path, text] : texts) files.push_back({projectFolder / path, std::move(text)});
  return files;
}

std::optional<ImageROMGenerator::WriteFailure> ImageROMGenerator::writeFiles(
    const std::vector<ImageROMRequest>& requests, const std::filesystem::path& projectFolder) {
  using Problem = ImageConverter::Problem;
  // A ROM's files are all made before the first of them is written, so a picture that fails to
  // convert leaves that ROM's files untouched. ROMs earlier in the list keep what was already
  // written.
  for (const auto& request : requests) {
    const auto files = filesOf(request, projectFolder);
    if (!files) return files.error();
    for (const auto& [path, text] : *files)
      if (auto written = GeneratedBlock::writeIfChanged(projectFolder, path, text); !written)
        return WriteFailure{request.name, Problem{Problem::Unreadable{written.error()}}};
  }
  return std::nullopt;
}

std::expected<ProjectFile, ImageROMGenerator::AddFailure> ImageROMGenerator::addToProject(
    const ImageROMRequest& request, const ProjectFile& project, const std::set<std::string>& modules) {
  // Handing over filesOf makes a new ROM's files by the same conversion that writeFiles repeats
  // later.
  return GeneratedBlock::checkWriteAndStore<AddFailure>(project, &Project::images, imageFolder, request, modules,
                                                        &ImageROMGenerator::filesOf);
}

std::expected<ProjectFile, ImageROMGenerator::AddFailure> ImageROMGenerator::remove(std::string_view name,
                                                                                   const ProjectFile& project) {
  // Only the name is known here, not the contents, so all three endings are listed. This also
  // covers a palette or map left from earlier settings of the ROM.
  auto saved =
      GeneratedBlock::removeAndSave(project, &Project::images, imageFolder, name, {".hex", "_palette.hex", "_map.hex"});
  if (!saved) return std::unexpected(AddFailure{AddFailure::Write{saved.error()}});
  return std::move(*saved);
}

}  // namespace quarnel
