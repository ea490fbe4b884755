// The memory's files in the project: its data file, module and entry.

#include "generators/memories/GeneratedBlock.hpp"
#include "generators/memories/MemoryGenerator.hpp"

namespace quarnel {

namespace {

// Both writeInitFile and remove use this folder, so a removal looks for the data file where the
// addition put it.
constexpr std::string_view folder = "memories";

std::string issueText(const MemoryRequest::Issue& issue) {
  using I = MemoryRequest::Issue;
  // The generic lambda lets if constexpr discard the branches that don't match, which matters
  // because only some alternatives have a width, depth or family member. The final else takes
  // whatever is left, so a new issue type needs its own branch above it or it is reported as a
  // negative base address.
  return std::visit(
      [](const auto& found) -> std::string {
        using T = std::decay_t<decltype(found)>;
        if constexpr (std::is_same_v<T, I::WidthOutOfRange>)
          return "A width of " + std::to_string(found.width) + " bits is outside 1 to 64.";
        else if constexpr (std::is_same_v<T, I::DepthOutOfRange>)
          return "A depth of " + std::to_string(found.depth) + " words is outside 2 to 1048576.";
        else if constexpr (std::is_same_v<T, I::ByteEnablesNeedBytes>)
          return "Byte enables need a width that is a multiple of 8, not " + std::to_string(found.width) + ".";
        else if constexpr (std::is_same_v<T, I::TrueDualPortUnavailable>)
          return "The " + found.family + " family has no true dual-port block RAM.";
        else if constexpr (std::is_same_v<T, I::RomNeedsInitFile>)
          return "A ROM needs an init file.";
        else
          return "The base address can't be negative.";
      },
      issue.value);
}

}  // namespace

std::string MemoryGenerator::AddFailure::Issue::message() const { return issueText(issue); }

// Handles the requests in order and stops at the first failure, naming the request it belongs to;
// files written for earlier requests stay on disk. An empty result means success.
std::optional<MemoryGenerator::InitFileFailure> MemoryGenerator::writeInitFile(
    const std::vector<MemoryRequest>& requests, const std::filesystem::path& projectFolder,
    MemoryInitFile::Access access) {
  using Problem = MemoryInitFile::Problem;
  for (const auto& request : requests) {
    // The result has two levels: the outer one tells whether loading worked, the inner one whether
    // the request has contents at all. A request without contents is skipped and writes no file.
    const auto contents = MemoryInitFile::load(request, projectFolder, access);
    if (!contents) return InitFileFailure{request.name, contents.error()};
    if (!*contents) continue;
    const auto path = GeneratedBlock::dataFile(projectFolder, folder, request.name, ".hex");
    // Unreadable also carries the sentences for a bad name and a failed write, so callers get
    // every failure here as one Problem type.
    if (!path) return InitFileFailure{request.name, Problem{Problem::Unreadable{"“" + request.name + "” isn't a module name."}}};
    if (auto written = GeneratedBlock::write(*path, MemoryInitFile::hexWords((*contents)->words, request.width));
        !written)
      return InitFileFailure{request.name, Problem{Problem::Unreadable{written.error()}}};
  }
  return std::nullopt;
}

// Name and settings are checked before anything touches the disk. The data file comes next, so the
// module and the project entry are written only once the contents could be loaded and stored.
std::expected<ProjectFile, MemoryGenerator::AddFailure> MemoryGenerator::add(const MemoryRequest& request,
                                                                            const ProjectFile& project,
                                                                            const std::set<std::string>& modules,
                                                                            MemoryInitFile::Access access) {
  const auto path = GeneratedBlock::fileToWrite(project, &Project::memories, folder, request.name, modules);
  if (!path) return std::unexpected(AddFailure{AddFailure::InvalidName{request.name}});
  // The family matters because an issue can depend on the chip, such as true dual-port RAM. Only
  // the first issue is reported.
  if (const auto issues = request.issues(project.project.target.family); !issues.empty())
    return std::unexpected(AddFailure{AddFailure::Issue{issues.front()}});
  if (auto failed = writeInitFile({request}, GeneratedBlock::projectFolder(project), access))
    return std::unexpected(AddFailure{AddFailure::Contents{failed->problem}});
  auto saved = GeneratedBlock::writeAndStore(project, &Project::memories, *path, fileText(request), request);
  if (!saved) return std::unexpected(AddFailure{AddFailure::Write{saved.error()}});
  // The error type differs from the one in saved, so the project is moved into a new result.
  return std::move(*saved);
}

std::expected<ProjectFile, MemoryGenerator::AddFailure> MemoryGenerator::remove(std::string_view name,
                                                                               const ProjectFile& project) {
  // The extension must match the one writeInitFile uses, or the data file would be left behind.
  auto saved = GeneratedBlock::removeAndSave(project, &Project::memories, folder, name, {".hex"});
  if (!saved) return std::unexpected(AddFailure{AddFailure::Write{saved.error()}});
  return std::move(*saved);
}

}  // namespace quarnel
