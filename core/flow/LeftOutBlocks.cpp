/*
 * Compares the macros the folder's own build gives yosys with those the project's build defines,
 * and warns of the `ifdef blocks lost to the difference. warnings picks the run for the project's
 * board, then the commands that match the project, and searches the sources for the macros the
 * project lacks. definedWithTexts serves both public functions and also hands back the texts it
 * read, so the search needn't read the sources again. When a step leaves nothing to compare, the
 * work ends early without warnings.
 */
#include "flow/LeftOutBlocks.hpp"

#include "design/MacroOrder.hpp"
#include "project/FolderBuild.hpp"
#include "project/FolderSurvey.hpp"
#include "project/YosysDefines.hpp"
#include "support/TextCompare.hpp"
#include "support/TextFile.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// The run of the folder's build for the project's board: the names of its
// board and of its pin files, as the folder's board variable may take them.
const FolderBuild::Run& boardRun(const FolderBuild& build, const Project& project) {
  std::vector<std::string> names;
  // Takes what follows the first dot: "maker.board1" gives board1. Without a dot, npos + 1 wraps
  // round to 0 and the whole id is used.
  if (project.boardId) names.push_back(project.boardId->substr(project.boardId->find('.') + 1));
  for (const auto& entry : project.constraints) names.push_back(fs::path(entry).stem().string());
  return build.runFor(names);
}

// The commands of the run's build that the project is: the one that
// synthesizes its top, else one whose synthesis reads its sources, else the
// default goal's; without such a build, make's own goal's.
std::vector<FolderBuild::Command> buildCommands(const FolderBuild::Run& run, const Project& project, const fs::path& folder,
                                                const ProjectLayout::Files& files) {
  // Compares paths by spelling after normalizing, so ./rtl/a.v and rtl/a.v agree, but symbolic
  // links aren't resolved. An absolute source replaces the folder in the join.
  const auto readsSources = [&](const FolderBuild::Part& part) {
    return std::ranges::any_of(part.sources, [&](const std::string& source) {
      return std::ranges::any_of(files.sources, [&](const fs::path& read) {
        return read.lexically_normal() == (folder / source).lexically_normal();
      });
    });
  };
  // Each test goes through all the parts before the next one is tried, and only the first part it
  // finds counts. If that part has no commands, the next test takes over. The second test wants a
  // part that names no top, so that a part for another top isn't picked just for sharing sources.
  for (const auto& is : std::initializer_list<std::function<bool(const FolderBuild::Part&)>>{
           [&](const FolderBuild::Part& part) { return part.synthesized && part.top == project.top; },
           [&](const FolderBuild::Part& part) { return part.synthesized && !part.top && readsSources(part); },
           [](const FolderBuild::Part& part) { return part.isDefault; }})
    if (const auto found = std::ranges::find_if(run.parts, is); found != run.parts.end() && !found->commands.empty())
      return found->commands;
  return run.commands;
}

// The macros the project's build defines, with the texts it read for them.
std::set<std::string> definedWithTexts(const Project& project, const fs::path& folder, const ProjectLayout::Files& files,
                                       std::map<fs::path, std::string>& texts) {
  std::set<std::string> defined;
  for (const auto& define : YosysDefines::split(project.flow.yosys.extraArgs).defines) defined.insert(define.name);
  // A file that can't be read adds neither macros nor text. The text is moved into the map last,
  // because its macros are read from it first.
  const auto take = [&](const fs::path& file) {
    const auto text = TextFile::readLimited(file);
    if (!text) return false;
    if (MacroOrder::mayDefine(*text)) std::ranges::move(MacroOrder::usage(*text).defines, std::inserter(defined, defined.end()));
    texts.emplace(file, std::move(*text));
    return true;
  };
  for (const auto& source : files.sources) take(source);
  std::vector<fs::path> places;
  for (const auto& directory : files.includeDirectories) places.push_back(folder / directory);
  for (const auto& source : files.sources) {
    // The iterator stays valid while take adds entries below, since inserting into a std::map
    // doesn't move the others.
    const auto text = texts.find(source);
    if (text == texts.end()) continue;
    // Includes are followed one level only: a name inside an included file is looked up only if
    // that file is itself a source.
    for (const auto& name : ProjectLayout::includedNames(text->second)) {
      std::error_code error;
      // The including file's own folder comes before the include directories, which are tried in
      // their listed order. With the error code, a path that can't be checked counts as no file
      // instead of throwing.
      if (fs::is_regular_file(source.parent_path() / name, error)) take(source.parent_path() / name);
      else if (const auto place = std::ranges::find_if(places, [&](const fs::path& p) { return fs::is_regular_file(p / name, error); });
               place != places.end())
        take(*place / name);
    }
  }
  return defined;
}

}  // namespace

std::set<std::string> LeftOutBlocks::definedByProject(const Project& project, const fs::path& folder,
                                                      const ProjectLayout::Files& files) {
  std::map<fs::path, std::string> texts;
  return definedWithTexts(project, folder, files, texts);
}

std::vector<BuildDiagnostic> LeftOutBlocks::warnings(const Project& project, const fs::path& folder,
                                                     const ProjectLayout::Files& files, const FolderScanner::Result& scan,
                                                     std::stop_token stop) {
  FolderSurvey survey;
  survey.folder = folder;
  survey.paths = ProjectLayout::filePaths(scan.root);
  if (std::ranges::none_of(survey.paths, FolderBuild::isBuildFile)) return {};
  const auto build = FolderBuild::read(survey, stop);
  if (!build) return {};
  // Holds pointers into `defines` below, which must stay alive and unchanged until the warnings
  // are written. When a macro is given twice, the first define is kept.
  std::map<std::string, const FolderBuild::Define*> given;
  const auto defines = build->yosysDefines(buildCommands(boardRun(*build, project), project, folder, files));
  for (const auto& define : defines)
    if (!FolderSurvey::isToolMacro(define.name)) given.try_emplace(define.name, &define);
  if (given.empty()) return {};
  std::map<fs::path, std::string> texts;
  const auto defined = definedWithTexts(project, folder, files, texts);
  std::set<std::string> missing;
  for (const auto& [name, define] : given)
    if (!defined.contains(name)) missing.insert(name);
  if (missing.empty()) return {};
  // Covers any macro the project doesn't define, not just the missing ones; tool macros don't
  // count as undefined.
  const auto undefined = [&](const std::string& name) { return !defined.contains(name) && !FolderSurvey::isToolMacro(name); };
  std::map<std::string, std::vector<FolderSurvey::UndefinedMacro>> uses;
  for (const auto& source : files.sources) {
    const auto text = texts.find(source);
    if (text == texts.end()) continue;
    const auto path = source.lexically_relative(folder).generic_string();
    // The name picks the entry before push_back moves the use into it, so reading and moving it in
    // one statement is sound.
    for (auto& use : FolderSurvey::macroUses(path, text->second, missing, undefined)) uses[use.name].push_back(std::move(use));
  }
  const auto givenByFolder = [&](const std::string& name) { return given.contains(name); };
  std::vector<BuildDiagnostic> warnings;
  // The map is ordered by name, so there is at most one warning per macro and their order is
  // alphabetical.
  for (const auto& [name, macroUses] : uses) {
    const auto held = FolderSurvey::blocksText(macroUses, givenByFolder);
    if (held.empty()) continue;
    // The warning points at the first block it names.
    std::optional<std::pair<std::string, std::int64_t>> at;
    // A block may need several macros, and it counts only if the folder's build gives them all:
    // one needing A and B is passed over when only A is given. This rule must agree with the one
    // in blocksText, because `at` is read below without a check once `held` has text.
    for (const auto& use : macroUses)
      for (const auto& block : use.blocks)
        if (!at && std::ranges::all_of(block.needs, givenByFolder)) at = std::pair(use.by, block.first);
    const auto& define = *given.at(name);
    // The same spelling is used twice in the message, for what the folder gives and for what the
    // user is told to add.
    const auto argument = YosysDefines::Define{define.name, define.value}.argument();
    warnings.push_back({.severity = BuildDiagnostic::Severity::warning,
                        .message = "The folder's own build gives yosys " + argument + " (" + define.by +
                                   "), which this build doesn't: it leaves out what `ifdef " + name + " holds in " + held +
                                   ". Add " + argument + " to the Yosys Arguments to build it.",
                        .file = at->first,
                        .line = at->second,
                        .tool = "yosys",
                        .code = BuildDiagnostic::Code::blockLeftOut});
  }
  return warnings;
}

}  // namespace quarnel
