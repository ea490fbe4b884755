#include "project/FolderSurvey.hpp"

#include "design/DesignHierarchy.hpp"
#include "design/MacroOrder.hpp"
#include "project/FolderScanner.hpp"
#include "project/PathGlob.hpp"
#include "project/ProjectFile.hpp"
#include "project/ProjectLayout.hpp"
#include "project/SourceImport.hpp"
#include "support/ListText.hpp"
#include "support/Regex.hpp"
#include "support/TextCompare.hpp"
#include "support/TextFile.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using Role = FolderSurvey::Role;

std::optional<std::string> readText(const fs::path& location) {
  std::error_code error;
  // A pipe or device named like a source would block the read.
  if (!fs::is_regular_file(location, error)) return std::nullopt;
  auto text = TextFile::readLimited(location);
  return text ? std::optional(std::move(*text)) : std::nullopt;
}

// A model has ports on every module; a testbench has a module without.
// A testbench keeps the modules it instantiates, which tell its top.
FolderSurvey::File simulationFile(const std::string& path, const std::optional<std::string>& text) {
  if (!text) return {path, Role::testbench};
  const auto structure = VerilogStructure::parseText(std::string_view(*text));
  const bool model = !structure.modules.empty() &&
                     std::ranges::all_of(structure.modules, [](const auto& module) { return !module.ports.empty(); });
  if (model) return {path, Role::simulationSource};
  FolderSurvey::File file{path, Role::testbench};
  std::set<std::string> types;
  for (const auto& module : structure.modules)
    for (const auto& instance : module.instances) types.insert(instance.type);
  file.instantiated.assign(types.begin(), types.end());
  return file;
}

void insertTreeTypes(const DesignHierarchy::Node& node, std::set<std::string>& types) {
  types.insert(node.type);
  for (const auto& child : node.children) insertTreeTypes(child, types);
}

// A testbench that instantiates nothing of the top's tree but a module of
// another top's tests that top: the folder holds two boards' designs.
void markOtherTops(std::vector<FolderSurvey::File>& files, const DesignHierarchy& hierarchy) {
  if (!hierarchy.root) return;
  std::set<std::string> own;
  insertTreeTypes(*hierarchy.root, own);
  std::vector<std::pair<std::string, std::set<std::string>>> others;
  for (const auto& tree : hierarchy.unused)
    insertTreeTypes(tree, others.emplace_back(tree.type, std::set<std::string>{}).second);
  for (auto& file : files) {
    const auto instantiates = [&](const std::set<std::string>& types) {
      return std::ranges::any_of(file.instantiated, [&](const std::string& type) { return types.contains(type); });
    };
    if (file.role != Role::testbench || instantiates(own)) continue;
    const auto other = std::ranges::find_if(others, [&](const auto& tree) { return instantiates(tree.second); });
    if (other == others.end()) continue;
    file.role = Role::otherTop;
    file.testedTop = other->first;
  }
}

// The folder's file an include names: beside the includer first, else any
// file whose path ends with the name (a folder given to the tool).
std::optional<std::string> includedPath(const std::string& includer, const std::string& name,
                                        const std::vector<std::string>& paths) {
  const auto beside = (fs::path(includer).parent_path() / name).lexically_normal().generic_string();
  if (std::ranges::find(paths, beside) != paths.end()) return beside;
  const auto found = std::ranges::find_if(
      paths, [&](const std::string& path) { return path == name || path.ends_with("/" + name); });
  return found == paths.end() ? std::nullopt : std::optional(*found);
}

// An assertion of a property, or an immediate one ("assert (ready)"), the
// word alone.
bool assertsSomething(std::string_view text) {
  const auto inWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
  for (auto at = text.find("assert"); at != std::string_view::npos; at = text.find("assert", at + 1)) {
    auto next = at + 6;
    while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
    if ((at > 0 && inWord(text[at - 1])) || next >= text.size()) continue;
    if (text[next] == '(' || text.substr(next).starts_with("property")) return true;
  }
  return false;
}

// Verification only: every module inside `ifdef FORMAL, or assertions in a
// file that assumes properties too or is named for formal verification
// (a wrapper whose checks alone are under `ifdef FORMAL among them). A file
// whose module another instantiates is design all the same (`make` checks
// that).
bool isFormalOnly(const std::string& path, std::string_view text, const VerilogStructure& structure) {
  if (structure.modules.empty()) return false;
  const auto named = [](std::string_view name) { return asciiLower(name).find("formal") != std::string::npos; };
  const bool namedForFormal =
      named(path) || std::ranges::any_of(structure.modules, [&](const auto& m) { return named(m.name); });
  const bool asserts = assertsSomething(text);
  if (text.find("`ifdef FORMAL") != std::string_view::npos)
    return std::ranges::all_of(structure.modules, [](const auto& m) { return m.isConditional; }) ||
           (namedForFormal && asserts);
  if (!asserts) return false;
  return text.find("assume property") != std::string_view::npos || namedForFormal;
}

// The text of a line before its line comment.
std::string_view codeOf(std::string_view line) { return line.substr(0, line.find("//")); }

using Guard = FolderSurvey::NamedFile::Guard;

// The preprocessor's conditionals open at a line of a Verilog text: for
// each, the tests before its branch that failed and the branch's own.
class MacroBranches {
 public:
  struct Directive {
    std::string word;  ///< ifdef, ifndef, elsif, else, endif or error
    std::string macro;
  };

  /// The directive the line's code holds, taken in; none for another line.
  std::optional<Directive> take(std::string_view code) {
    static const Regex directive(R"(^\s*`(ifdef|ifndef|elsif|else|endif|error)\b\s*(\w*))");
    const auto found = directive.search(code);
    if (!found) return std::nullopt;
    Directive taken{std::string(*found->group(1)), std::string(*found->group(2))};
    if (taken.word == "ifdef" || taken.word == "ifndef") {
      open_.push_back({{}, Guard{taken.macro, taken.word == "ifdef"}});
    } else if ((taken.word == "elsif" || taken.word == "else") && !open_.empty()) {
      auto& block = open_.back();
      if (block.test) block.failed.push_back({block.test->macro, !block.test->whenDefined});
      block.test.reset();
      if (taken.word == "elsif") block.test = Guard{taken.macro, true};
    } else if (taken.word == "endif" && !open_.empty()) {
      open_.pop_back();
    }
    return taken;
  }

  /// Every test the line lies under, outermost first.
  std::vector<Guard> guards() const {
    std::vector<Guard> all;
    for (const auto& block : open_) {
      all.insert(all.end(), block.failed.begin(), block.failed.end());
      if (block.test) all.push_back(*block.test);
    }
    return all;
  }

  /// How many conditionals are open.
  std::size_t depth() const { return open_.size(); }
  /// The tests of the innermost conditional's branch: those before it that failed, and its own.
  std::vector<Guard> branchGuards() const {
    if (open_.empty()) return {};
    auto own = open_.back().failed;
    if (open_.back().test) own.push_back(*open_.back().test);
    return own;
  }

  /// The innermost block's last test: its branch's own, else the one before its `else.
  std::optional<Guard> innermost() const {
    if (open_.empty()) return std::nullopt;
    const auto& block = open_.back();
    if (block.test) return block.test;
    return block.failed.empty() ? std::nullopt : std::optional(block.failed.back());
  }

 private:
  struct Block {
    std::vector<Guard> failed;
    std::optional<Guard> test;  ///< none in an `else
  };
  std::vector<Block> open_;
};

// The files a Verilog text names by a literal, each with its line and the
// macro tests it lies under.
void addNamedFiles(const std::string& path, std::string_view text, std::vector<FolderSurvey::NamedFile>& named) {
  using Kind = FolderSurvey::NamedFile::Kind;
  static const Regex include(R"re(`include\s*"([^"]+)")re");
  static const Regex memory(R"re(\$readmem[hb]\s*\(\s*"([^"]+)")re");
  MacroBranches branches;
  std::int64_t number = 0;
  for (const auto line : splitTextLines(text, true)) {
    ++number;
    const auto code = codeOf(line);
    if (branches.take(code)) continue;
    for (const auto& [pattern, kind] : {std::pair{&include, Kind::include}, std::pair{&memory, Kind::memory}})
      for (auto match = pattern->search(code); match; match = pattern->search(code, match->end()))
        named.push_back({kind, std::string(*match->group(1)), path, number, branches.guards()});
  }
}

bool isMacroChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

struct MacroUse {
  std::int64_t line = 0;
  bool needed = false;
  bool holdsFinish = false;
};

using MacroBlock = FolderSurvey::UndefinedMacro::Block;

// The branches of a text that the tools read only where one of `names` is
// defined, each from its directive to the one that ends it: a branch
// holds for a macro its own tests demand defined, the others that no file
// defines among its tests and those around it are what it needs too, and
// one that a defined macro's `ifndef shuts is read by no build.
class HeldBranches {
 public:
  HeldBranches(const std::set<std::string>& names, const std::function<bool(const std::string&)>& undefined)
      : names_(names), undefined_(undefined) {}

  /// After `branches` took the directive of line `line`.
  void directive(const MacroBranches& branches, std::string_view word, std::int64_t line) {
    if ((word == "elsif" || word == "else") && !open_.empty() && open_.size() == branches.depth()) {
      finish(line);
      open_.push_back(start(branches, line));
      return;
    }
    while (open_.size() > branches.depth()) finish(line);
    while (open_.size() < branches.depth()) open_.push_back(start(branches, line));
  }
  void code() {
    for (auto& held : open_) held.code = true;
  }
  std::map<std::string, std::vector<MacroBlock>> take(std::int64_t lastLine) {
    while (!open_.empty()) finish(lastLine);
    return std::move(blocks_);
  }

 private:
  struct Held {
    std::int64_t first = 1;
    std::vector<std::pair<std::string, std::vector<std::string>>> macros;  ///< each with what it needs
    bool code = false;
  };

  Held start(const MacroBranches& branches, std::int64_t line) const {
    Held held{line};
    const auto own = branches.branchGuards();
    auto all = branches.guards();
    if (std::ranges::any_of(all, [&](const Guard& g) { return !g.whenDefined && !undefined_(g.macro); })) return held;
    for (const auto& guard : own) {
      if (!guard.whenDefined || !names_.contains(guard.macro)) continue;
      std::vector<std::string> needs;
      for (const auto& other : all)
        if (other.whenDefined && other.macro != guard.macro && undefined_(other.macro) &&
            std::ranges::find(needs, other.macro) == needs.end())
          needs.push_back(other.macro);
      held.macros.emplace_back(guard.macro, std::move(needs));
    }
    return held;
  }
  void finish(std::int64_t line) {
    const auto held = std::move(open_.back());
    open_.pop_back();
    if (!held.code) return;
    for (const auto& [macro, needs] : held.macros) blocks_[macro].push_back({held.first, line, needs});
  }

  const std::set<std::string>& names_;
  const std::function<bool(const std::string&)>& undefined_;
  std::vector<Held> open_;
  std::map<std::string, std::vector<MacroBlock>> blocks_;
};

// How a text uses each of `names`, macros no file defines: where it first
// expands one where the text is read (or a guard demands it), else where
// it first tests it or expands it inside a branch the build leaves out (an
// `ifdef of such a macro); and whether its every $finish lies where the
// macro's `ifdef holds.
std::map<std::string, MacroUse> usesOf(std::string_view text, const std::set<std::string>& names,
                                       const std::function<bool(const std::string&)>& undefined,
                                       std::map<std::string, std::vector<MacroBlock>>& blocks) {
  std::map<std::string, MacroUse> uses;
  std::map<std::string, std::int64_t> weak;
  std::optional<std::set<std::string>> finishHeldBy;
  MacroBranches branches;
  HeldBranches heldBranches(names, undefined);
  const auto isOff = [&] {
    return std::ranges::any_of(branches.guards(), [&](const Guard& g) { return g.whenDefined && undefined(g.macro); });
  };
  const auto note = [&](const std::string& name, std::int64_t line, bool live) {
    if (!names.contains(name)) return;
    if (live && !uses.contains(name)) uses[name] = {line, true, false};
    if (!weak.contains(name)) weak[name] = line;
  };
  std::int64_t number = 0;
  for (const auto line : splitTextLines(text, true)) {
    ++number;
    const auto code = codeOf(line);
    if (const auto found = branches.take(code)) {
      const auto& [word, macro] = *found;
      if (word == "ifdef" || word == "ifndef" || word == "elsif") note(macro, number, false);
      const auto guard = branches.innermost();
      if (word == "error" && guard && !guard->whenDefined && !isOff()) note(guard->macro, number, true);
      heldBranches.directive(branches, word, number);
      continue;
    }
    if (!trimmedBlanks(code).empty()) heldBranches.code();
    const bool off = isOff();
    for (auto at = code.find('`'); at != std::string_view::npos; at = code.find('`', at + 1)) {
      auto end = at + 1;
      while (end < code.size() && isMacroChar(code[end])) ++end;
      note(std::string(code.substr(at + 1, end - at - 1)), number, !off);
    }
    if (code.find("$finish") != std::string_view::npos) {
      std::set<std::string> held;
      for (const auto& guard : branches.guards())
        if (guard.whenDefined) held.insert(guard.macro);
      if (!finishHeldBy) finishHeldBy = std::move(held);
      else std::erase_if(*finishHeldBy, [&](const std::string& name) { return !held.contains(name); });
    }
  }
  for (const auto& [name, line] : weak) uses.try_emplace(name, MacroUse{line, false, false});
  if (finishHeldBy)
    for (const auto& name : *finishHeldBy)
      if (const auto found = uses.find(name); found != uses.end()) found->second.holdsFinish = true;
  blocks = heldBranches.take(number);
  return uses;
}


// A nested project's build folder holds what Quarnel made for it: never
// one of the folder's own files.
bool isNestedBuildOutput(const std::string& path, const std::set<std::string>& projectFolders) {
  for (auto at = path.find("/build/"); at != std::string::npos; at = path.find("/build/", at + 1))
    if (projectFolders.contains(path.substr(0, at))) return true;
  return false;
}

std::set<std::string> nestedProjectFolders(const std::vector<std::string>& paths) {
  std::set<std::string> folders;
  for (const auto& path : paths) {
    const auto extension = ProjectLayout::lowerExtension(path);
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && (extension == ProjectFile::currentExtension || extension == ProjectFile::olderExtension))
      folders.insert(path.substr(0, slash));
  }
  return folders;
}

// The default patterns where they find exactly the files, else the files.
std::vector<std::string> listed(const std::vector<std::string>& patterns, const std::vector<std::string>& files,
                                const FolderSurvey& survey) {
  std::vector<std::string> missing;
  std::set<fs::path> found;
  for (auto& path : ProjectLayout::expand(patterns, survey.paths, survey.folder, missing)) found.insert(std::move(path));
  std::set<fs::path> wanted;
  for (const auto& file : files) wanted.insert(survey.folder / file);
  if (found == wanted) return patterns;
  std::vector<std::string> entries;
  // A name holding "*", "?" or "[" would not match itself as an entry.
  for (const auto& file : files) entries.push_back(PathGlob::literal(file));
  return entries;
}

}  // namespace

std::expected<FolderSurvey, FileError> FolderSurvey::make(const fs::path& folder, std::stop_token stop) {
  const auto scan = FolderScanner::scan(folder);
  if (!scan) return std::unexpected(scan.error());
  FolderSurvey survey;
  survey.folder = folder;
  survey.isTruncated = scan->isTruncated;
  survey.paths = ProjectLayout::filePaths(scan->root);
  std::erase_if(survey.paths, [projects = nestedProjectFolders(survey.paths)](const std::string& path) {
    return isNestedBuildOutput(path, projects);
  });
  std::vector<std::pair<std::string, std::vector<std::string>>> includes;
  std::vector<std::pair<std::size_t, VerilogStructure>> formalFiles;
  std::vector<std::pair<std::string, std::string>> texts;
  std::set<std::string> defined;
  const auto keepDefines = [&](const std::string& path, std::string_view text) {
    auto defines = MacroOrder::usage(text).defines;
    if (defines.empty()) return;
    defined.insert(defines.begin(), defines.end());
    survey.definedMacros[path] = std::move(defines);
  };
  for (const auto& path : survey.paths) {
    if (stop.stop_requested()) return survey;
    const std::string extension = ProjectLayout::lowerExtension(path);
    if (constraintFormatFromExtension(extension)) survey.files.push_back({path, Role::constraints});
    if (extension == "vh" || extension == "svh")
      if (const auto text = readText(folder / path)) keepDefines(path, *text);
    if (extension != "v" && extension != "sv") continue;
    const auto text = readText(folder / path);
    if (text) {
      addNamedFiles(path, *text, survey.namedFiles);
      keepDefines(path, *text);
      texts.emplace_back(path, *text);
    }
    auto kind = SourceImport::classify(path, text);
    if (kind == SourceImport::Kind::design && ProjectLayout::isTestbench(path)) kind = SourceImport::Kind::testbench;
    if (kind == SourceImport::Kind::header) {
      survey.files.push_back({path, Role::header});
    } else if (kind == SourceImport::Kind::testbench) {
      survey.files.push_back(simulationFile(path, text));
    } else {
      auto structure = text ? VerilogStructure::parseText(std::string_view(*text)) : VerilogStructure{};
      const bool formal = text && isFormalOnly(path, *text, structure);
      survey.files.push_back({path, formal ? Role::formal : Role::source});
      if (text) includes.emplace_back(path, ProjectLayout::includedNames(*text));
      if (formal) formalFiles.emplace_back(survey.files.size() - 1, std::move(structure));
      else if (text) survey.design.store(folder / path, std::move(structure));
    }
  }
  std::set<std::string> instantiated;
  for (const auto& [file, structure] : survey.design.files)
    for (const auto& module : structure.modules)
      for (const auto& instance : module.instances) instantiated.insert(instance.type);
  for (auto& [index, structure] : formalFiles) {
    if (std::ranges::none_of(structure.modules, [&](const auto& m) { return instantiated.contains(m.name); })) continue;
    survey.files[index].role = Role::source;
    survey.design.store(folder / survey.files[index].path, std::move(structure));
  }
  survey.modules = DeclarationIndex::of(survey.design);
  // An included design file keeps its modules in the index, as the
  // includer's text holds them for every tool.
  for (const auto& [includer, names] : includes)
    for (const auto& name : names) {
      const auto path = includedPath(includer, name, survey.paths);
      if (!path || *path == includer) continue;
      const auto file = std::ranges::find(survey.files, *path, &File::path);
      if (file == survey.files.end()) continue;
      if (file->role == Role::source) file->role = Role::included;
      if (file->role == Role::included || file->role == Role::header) file->includedBy = includer;
    }
  const auto undefined = [&](const std::string& name) { return !defined.contains(name) && !isToolMacro(name); };
  // Every file's own uses: a macro the build gives may hold a block of each.
  for (const auto& [path, text] : texts) {
    if (stop.stop_requested()) return survey;
    const auto usage = MacroOrder::usage(text);
    std::set<std::string> names;
    for (const auto* set : {&usage.uses, &usage.tests, &usage.forbids})
      std::ranges::copy_if(*set, std::inserter(names, names.end()), undefined);
    std::ranges::move(macroUses(path, text, names, undefined), std::back_inserter(survey.undefinedMacros));
  }
  return survey;
}

std::vector<FolderSurvey::UndefinedMacro> FolderSurvey::macroUses(const std::string& path, std::string_view text,
                                                                  const std::set<std::string>& names,
                                                                  const std::function<bool(const std::string&)>& undefined) {
  std::map<std::string, std::vector<MacroBlock>> blocks;
  std::vector<UndefinedMacro> macros;
  for (const auto& [name, use] : usesOf(text, names, undefined, blocks))
    macros.push_back({name, path, use.line, use.needed, use.holdsFinish, std::move(blocks[name])});
  return macros;
}

bool FolderSurvey::isToolMacro(std::string_view name) {
  return name == "SYNTHESIS" || name == "YOSYS" || name == "FORMAL" || name == "VERILATOR" || name == "__ICARUS__";
}

std::string FolderSurvey::blocksText(const std::vector<UndefinedMacro>& uses,
                                     const std::function<bool(const std::string&)>& given) {
  std::vector<std::string> places;
  for (const auto& use : uses) {
    std::vector<std::string> lines;
    for (const auto& block : use.blocks)
      if (std::ranges::all_of(block.needs, given))
        lines.push_back(std::to_string(block.first) + "-" + std::to_string(block.last));
    if (!lines.empty()) places.push_back(use.by + " (lines " + joinedText(lines, ", ") + ")");
  }
  return conjunctionText(places);
}

bool FolderSurvey::NamedFile::reached(const std::function<bool(const std::string&)>& defined) const {
  return std::ranges::all_of(
      guards, [&](const Guard& guard) { return isToolMacro(guard.macro) || defined(guard.macro) == guard.whenDefined; });
}

FolderSurvey::Found FolderSurvey::find(const NamedFile& named) const {
  const auto isFile = [](const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
  };
  if (named.kind == NamedFile::Kind::include)
    return includedPath(named.by, named.name, paths) || isFile(folder / named.name) ? Found::found : Found::nowhere;
  if (isFile(folder / named.name)) return Found::found;
  return isFile(folder / fs::path(named.by).parent_path() / named.name) ? Found::besideOnly : Found::nowhere;
}

std::vector<std::string> FolderSurvey::topCandidates() const {
  return DesignHierarchy::build(std::nullopt, hierarchyInputs({})).topCandidates;
}

ModuleIndex::HierarchyInputs FolderSurvey::hierarchyInputs(const std::set<std::string>& setAside,
                                                           std::set<std::string> primitiveNames) const {
  auto inputs = design.declarationsByFileName(std::move(primitiveNames), modules.byModule);
  if (setAside.empty()) return inputs;
  const auto aside = [&](const fs::path& file) { return setAside.contains(file.lexically_relative(folder).generic_string()); };
  std::erase_if(inputs.files, [&](const auto& entry) { return aside(entry.first); });
  for (auto& [name, declarations] : inputs.declarations)
    std::erase_if(declarations, [&](const ModuleIndex::Declaration& declaration) { return aside(declaration.file); });
  std::erase_if(inputs.declarations, [](const auto& entry) { return entry.second.empty(); });
  return inputs;
}

std::vector<FolderSurvey::File> FolderSurvey::reading(const std::string& top, ConstraintFormat format,
                                                      const std::set<std::string>& setAside) const {
  auto result = files;
  std::erase_if(result, [&](const File& file) {
    return file.role == Role::constraints && ProjectLayout::lowerExtension(file.path) != fileExtension(format);
  });
  const auto inputs = hierarchyInputs(setAside);
  if (!inputs.declarations.contains(top)) return result;
  std::set<fs::path> unused;
  const auto hierarchy = DesignHierarchy::build(top, inputs);
  for (const auto& issue : hierarchy.issues)
    if (const auto* file = std::get_if<DesignHierarchy::Issue::UnusedFile>(&issue.value)) unused.insert(file->file);
  for (auto& file : result)
    if (file.role == Role::source && unused.contains(folder / file.path)) file.role = Role::unused;
  markOtherTops(result, hierarchy);
  return result;
}

std::vector<std::string> FolderSurvey::pathsOf(const std::vector<File>& files, Role role) {
  std::vector<std::string> paths;
  for (const auto& file : files)
    if (file.role == role) paths.push_back(file.path);
  return paths;
}

std::vector<std::string> FolderSurvey::readingOrder(std::vector<std::string> sources) const {
  std::vector<fs::path> located;
  for (const auto& source : sources) located.push_back(folder / source);
  ProjectLayout::orderByMacroUse(located);
  for (std::size_t i = 0; i < sources.size(); ++i) sources[i] = located[i].lexically_relative(folder).generic_string();
  return sources;
}

Project FolderSurvey::project(const DeviceTarget& target, std::string top, ConstraintFormat format,
                              std::optional<std::string> boardId) const {
  const auto read = reading(top, format);
  return project(read, target, std::move(top), format, std::move(boardId));
}

Project FolderSurvey::project(const std::vector<File>& read, const DeviceTarget& target, std::string top,
                              ConstraintFormat format, std::optional<std::string> boardId) const {
  const auto components = FolderScanner::pathComponents(folder);
  Project project = Project::newProject(components.empty() ? std::string() : components.back(), target, format,
                                        std::move(top), std::move(boardId));
  project.sources = listed(project.sources, readingOrder(pathsOf(read, Role::source)), *this);
  project.constraints = listed(project.constraints, pathsOf(read, Role::constraints), *this);
  auto& simulation = *project.simulation;
  simulation.testbenches = listed(simulation.testbenches, pathsOf(read, Role::testbench), *this);
  simulation.sources = listed({}, pathsOf(read, Role::simulationSource), *this);
  return project;
}

}  // namespace quarnel
