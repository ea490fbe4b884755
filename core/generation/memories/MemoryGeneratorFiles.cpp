// The memory's files in the project: its data file, module and entry.

#include "generation/memories/GeneratedBlock.hpp"
#include "generation/memories/MemoryGenerator.hpp"
#include "generation/memories/MemoryText.hpp"
#include "support/QuotedName.hpp"

namespace quarnel {

namespace {

// fileText spells this folder name again inside the path it gives $readmemh, so a change here must
// be made there too.
constexpr std::string_view memoryFolder = "memories";

}  // namespace

std::string MemoryGenerator::AddFailure::Issue::message() const { return MemoryText::issue(issue); }

// There are three outcomes: a failure, success holding nothing when the memory has no init file,
// and success holding the path and hex text. Nothing is written here; writeInitFile and add do
// that with the result.
std::expected<std::optional<GeneratedBlock::File>, MemoryGenerator::InitFileFailure> MemoryGenerator::initFile(
    const MemoryRequest& request, const std::filesystem::path& projectFolder, MemoryInitFile::Access access) {
  using Problem = MemoryInitFile::Problem;
  const auto contents = MemoryInitFile::load(request, projectFolder, access);
  if (!contents) return std::unexpected(InitFileFailure{request.name, contents.error()});
  // The outer test above was for a load error; this inner one is for a memory without contents,
  // which isn't an error.
  if (!*contents) return std::nullopt;
  const auto path = GeneratedBlock::dataFile(projectFolder, memoryFolder, request.name, ".hex");
  if (!path)
    return std::unexpected(
        InitFileFailure{request.name, Problem{Problem::Unreadable{quotedName(request.name) + " isn't a module name."}}});
  return GeneratedBlock::File{*path, MemoryInitFile::hexWords((*contents)->words, request.width)};
}

// Files written before a failure stay in place. A write error is reported as an Unreadable problem
// carrying the write's own message.
std::optional<MemoryGenerator::InitFileFailure> MemoryGenerator::writeInitFile(
    const std::vector<MemoryRequest>& requests, const std::filesystem::path& projectFolder,
    MemoryInitFile::Access access) {
  using Problem = MemoryInitFile::Problem;
  for (const auto& request : requests) {
    const auto file = initFile(request, projectFolder, access);
    if (!file) return file.error();
    // A memory without an init file is passed over, and the rest of the list still gets its files.
    if (!*file) continue;
    if (auto written = GeneratedBlock::write(projectFolder, (*file)->path, (*file)->text); !written)
      return InitFileFailure{request.name, Problem{Problem::Unreadable{written.error()}}};
  }
  return std::nullopt;
}

// The name, the request's issues and the init file are checked in that order, all before
// writeAndStore is called, so a request refused by one of them hasn't reached the writing step.
std::expected<ProjectFile, MemoryGenerator::AddFailure> MemoryGenerator::add(const MemoryRequest& request,
                                                                            const ProjectFile& project,
                                                                            const std::set<std::string>& modules,
                                                                            MemoryInitFile::Access access) {
  const auto path = GeneratedBlock::fileToWrite(project, &Project::memories, memoryFolder, request.name, modules);
  if (!path) return std::unexpected(AddFailure{AddFailure::InvalidName{request.name}});
  // The issues depend on the project's target family, so a request accepted in one project may be
  // refused in another. The first issue alone is reported.
  if (const auto issues = request.issues(project.project.target.family); !issues.empty())
    return std::unexpected(AddFailure{AddFailure::Issue{issues.front()}});
  const auto data = initFile(request, GeneratedBlock::projectFolder(project), access);
  if (!data) return std::unexpected(AddFailure{AddFailure::Contents{data.error().problem}});
  std::vector<GeneratedBlock::File> alongside;
  // The first star unwraps the expected, the second the optional. With no init file the list stays
  // empty and the module is stored without a data file.
  if (*data) alongside.push_back(**data);
  auto saved =
      GeneratedBlock::writeAndStore(project, &Project::memories, *path, fileText(request), request, std::move(alongside));
  if (!saved) return std::unexpected(AddFailure{AddFailure::Write{saved.error()}});
  return std::move(*saved);
}

// The ".hex" extension names the data file that belongs to the module, matching the one initFile
// uses. Any error comes back as a Write failure.
std::expected<ProjectFile, MemoryGenerator::AddFailure> MemoryGenerator::remove(std::string_view name,
                                                                               const ProjectFile& project) {
  auto saved = GeneratedBlock::removeAndSave(project, &Project::memories, memoryFolder, name, {".hex"});
  if (!saved) return std::unexpected(AddFailure{AddFailure::Write{saved.error()}});
  return std::move(*saved);
}

}  // namespace quarnel
