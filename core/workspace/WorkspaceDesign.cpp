// The design as the editor and the navigator see it: the hierarchy's
// issues on the lines of the open file, what a line offers, whether the
// last build's usage still matches the sources, the modules that files
// outside the build declare, and revealing an instance from the usage views.
#include "workspace/WorkspaceModel.hpp"

#include "design/ModuleProviders.hpp"
#include "support/Files.hpp"
#include "support/ListText.hpp"
#include "support/ReadableFile.hpp"
#include "support/Utf8.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/FilesModel.hpp"
#include "workspace/LogicAnalyzerModel.hpp"
#include "workspace/ProbeAction.hpp"
#include "workspace/VirtualInputsModel.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// Tags the diagnostic with designIssueTool, so hierarchy issues carry one tool name of their own
// among the other diagnostics.
BuildDiagnostic issueOn(const fs::path& file, std::int64_t line, BuildDiagnostic::Severity severity,
                        std::string message) {
  BuildDiagnostic diagnostic;
  diagnostic.severity = severity;
  diagnostic.message = std::move(message);
  diagnostic.file = file.string();
  // Diagnostics count lines from 1, so a line recorded as 0 or less lands on the first line
  // instead of on none.
  diagnostic.line = std::max<std::int64_t>(line, 1);
  diagnostic.tool = std::string(WorkspaceModel::designIssueTool);
  return diagnostic;
}

// Identical paths match without asking for the canonical form; otherwise two spellings of one
// file, such as one through a symbolic link, still compare equal.
bool sameFile(const fs::path& a, const fs::path& b) { return a == b || canonicalPath(a) == canonicalPath(b); }

}  // namespace

// Turns the hierarchy's issues into diagnostics for one file, in the order the hierarchy holds
// them. The result is empty until a hierarchy exists, and one duplicate-module issue can give
// several diagnostics.
std::vector<BuildDiagnostic> WorkspaceModel::fileDesignIssues(const Path& file) const {
  std::vector<BuildDiagnostic> found;
  const auto& design = hierarchy.get();
  if (!design) return found;
  using Issue = DesignHierarchy::Issue;
  using Severity = BuildDiagnostic::Severity;
  const auto& index = *moduleIndex.get();
  for (const auto& issue : design->issues) {
    if (const auto* missing = std::get_if<Issue::MissingModule>(&issue.value)) {
      if (sameFile(missing->file, file))
        found.push_back(issueOn(file, missing->line, Severity::error,
                                fmt::format("Module \u201C{}\u201D isn't declared in any source file.", missing->type)));
    } else if (const auto* duplicate = std::get_if<Issue::DuplicateModule>(&issue.value)) {
      if (std::ranges::none_of(duplicate->files, [&](const Path& f) { return sameFile(f, file); })) continue;
      std::vector<std::string> others;
      // Decides the wording below. With declarations in a.v and b.v, a.v says "also declared in
      // b.v"; when both are in a.v, `others` stays empty and the message says "more than once in
      // this file".
      for (const auto& other : duplicate->files)
        if (!sameFile(other, file)) others.push_back(other.filename().string());
      const std::string message =
          others.empty() ? fmt::format("Module \u201C{}\u201D is declared more than once in this file.", duplicate->name)
                         : fmt::format("Module \u201C{}\u201D is also declared in {}.", duplicate->name,
                                       conjunctionText(others));
      // The lines come from the index: each declaration of the name in this file gets its own
      // warning, so two in one file mark two lines. A name the index doesn't hold marks nothing.
      const auto declarations = index.declarationsByModule();
      if (const auto named = declarations.find(duplicate->name); named != declarations.end())
        for (const auto& declaration : named->second)
          if (sameFile(declaration.file, file))
            found.push_back(issueOn(file, declaration.module.line, Severity::warning, message));
    } else if (const auto* unused = std::get_if<Issue::UnusedFile>(&issue.value)) {
      if (!sameFile(unused->file, file)) continue;
      std::int64_t line = 1;
      if (const auto entry = index.files.find(unused->file); entry != index.files.end() && !entry->second.modules.empty())
        line = entry->second.modules.front().line;
      found.push_back(issueOn(file, line, Severity::info,
                              fmt::format("Nothing in this file is used by the top module \u201C{}\u201D.",
                                          design->top.value_or(""))));
    } else if (const auto* recursive = std::get_if<Issue::RecursiveInstantiation>(&issue.value)) {
      if (sameFile(recursive->file, file))
        found.push_back(
            issueOn(file, recursive->line, Severity::error, fmt::format("\u201C{}\u201D instantiates itself.", recursive->type)));
    }
  }
  return found;
}

std::vector<DesignHierarchy::Node> WorkspaceModel::missingModuleNodes(std::int64_t line, const Path& file) const {
  std::vector<DesignHierarchy::Node> nodes;
  const auto source = indexedSource(file);
  const auto& design = hierarchy.get();
  if (!source || !design || !design->root) return nodes;
  std::set<std::string> taken;
  const auto walk = [&](const auto& self, const DesignHierarchy::Node& node) -> void {
    // The insert must stay last: it runs only for a node that matched everything else, so an
    // instance on another line can't use up the type's name. A module instantiated several times
    // in the design then gives one node per missing type.
    if (std::holds_alternative<DesignHierarchy::Node::Missing>(node.kind) && node.file &&
        sameFile(*node.file, *source) && node.line == line + 1 && taken.insert(node.type).second)
      nodes.push_back(node);
    for (const auto& child : node.children) self(self, child);
  };
  walk(walk, *design->root);
  return nodes;
}

// Builds the entries in menu order: missing modules, probes, drives, then the reasons a signal
// can't be driven. An entry with an empty action only carries a message. Without a word under the
// cursor, only the missing modules are offered.
std::vector<WorkspaceModel::LineAction> WorkspaceModel::editorLineActions(std::int64_t line,
                                                                          const std::optional<std::string>& word,
                                                                          const Path& file) {
  std::vector<LineAction> actions;
  // Each action owns a copy of its node and holds the window weakly, so it still works after the
  // hierarchy is rebuilt and does nothing once the window is gone.
  for (const auto& node : missingModuleNodes(line, file))
    actions.push_back({fmt::format("Create Module \u201C{}\u201D", node.type), [weak = weak_from_this(), node] {
                         if (const auto self = weak.lock()) self->files().createMissingModule(node);
                       }});
  if (!word) return actions;
  // The identifier's signal in every instance of the module around the line.
  const auto candidates = logicAnalyzer().analyzerProbeCandidates(*word, line, file);
  const auto signalActions = ProbeAction::forWorkspace(*this, logicAnalyzer(), virtualInputs());
  const auto analyzer = logicAnalyzer().logicAnalyzerSettings();
  // Signals the analyzer already captures get no probe entry, though they may still be offered for
  // driving below.
  for (const auto& path : candidates)
    if (!analyzer.captures(path))
      actions.push_back({fmt::format("Probe \u201C{}\u201D with the Logic Analyzer", path),
                         [act = signalActions.probe, path] { act(path); }});
  // A part without Virtual Inputs says so once, instead of signals to drive.
  if (const auto unavailable = virtualInputs().unavailableReason()) {
    // The reason appears only when the word names a signal, so that other words don't bring it up.
    if (!candidates.empty()) actions.push_back({*unavailable, {}});
    return actions;
  }
  for (const auto& path : virtualInputs().driveCandidates(candidates))
    actions.push_back({fmt::format("Drive \u201C{}\u201D with Virtual Inputs", path),
                       [act = signalActions.drive, path] { act(path); }});
  // Why a signal offered for probing can't be driven.
  for (const auto& path : candidates)
    if (auto problem = virtualInputs().virtualInputSignalProblem(path)) actions.push_back({std::move(*problem), {}});
  return actions;
}

// Without a last run, or without instance usage from it, nothing is shown that could be outdated,
// so the flag is cleared.
void WorkspaceModel::refreshUsage() {
  bool stale = false;
  if (const auto& run = lastRun.get(); run && builds().lastInstanceUsage()) {
    const auto& open = document.get();
    // Unsaved edits are checked first because the files on disk don't show them yet. A dirty file
    // outside the index doesn't count, and the decision falls to the disk check.
    if (open && open->bridge->isDirty() && indexedSource(open->url)) {
      stale = true;
    } else {
      const auto& sources = *indexedSources.get();
      // Compares with the start of the run, not its end, so a source saved while the build was
      // running also counts as changed.
      stale = BuildRun::filesChangedSince(std::vector<Path>(sources.begin(), sources.end()), run->started);
    }
  }
  usageIsStale.set(stale);
}

// Walks the tree already in memory, not the disk. Without a loaded project there is no list to be
// missing from, so the answer is empty.
std::vector<WorkspaceModel::Path> WorkspaceModel::unlistedVerilogFiles() const {
  std::vector<Path> files;
  const auto& shown = tree.get();
  if (!project.get() || !shown) return files;
  // Canonical paths on both sides keep a listed file from being reported when the project spells
  // its path differently from the tree.
  std::set<std::string> known;
  if (const auto& listed = projectFiles.get()) {
    for (const auto& source : listed->sources) known.insert(canonicalPath(source));
    for (const auto& testbench : listed->testbenches) known.insert(canonicalPath(testbench));
    for (const auto& model : listed->simulationSources) known.insert(canonicalPath(model));
  }
  const Path build = rootURL / "build";
  const auto walk = [&](const auto& self, const FileNode& node) -> void {
    if (node.isDirectory) {
      // Skips only the build folder directly under the root; a folder named build deeper down,
      // such as rtl/build, is still walked.
      if (node.url == build) return;
      if (node.children)
        for (const auto& child : *node.children) self(self, child);
      return;
    }
    std::string extension = node.url.extension().string();
    // Lower-casing lets TOP.SV match ".sv". The unsigned char parameter matters, as std::tolower
    // is undefined for negative char values.
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if ((extension == ".v" || extension == ".sv") && !known.contains(canonicalPath(node.url))) files.push_back(node.url);
  };
  walk(walk, *shown);
  return files;
}

// Collects the paths here, on the main executor that owns the tree and project, and hands the
// worker its own list, so the worker touches no window state.
void WorkspaceModel::findMissingModules(std::function<void()> done) {
  std::vector<std::pair<Path, std::string>> files;
  for (auto& file : unlistedVerilogFiles()) {
    auto relative = projectRelativePath(file);
    if (relative && !relative->empty()) files.emplace_back(std::move(file), std::move(*relative));
    // The limit counts the files kept, not those looked at, and ends the search for this round;
    // later files are left out.
    if (files.size() == unlistedFileLimit) break;
  }
  // Numbers this search so that a late result can't replace a newer one: if search 1 ends after
  // search 2 has begun, 1 no longer equals the counter and its map is dropped.
  const std::uint64_t generation = ++missingModulesGeneration_;
  inBackground(
      [files = std::move(files)](std::stop_token stop) {
        std::vector<ModuleProviders::Source> sources;
        for (const auto& [file, relative] : files) {
          if (stop.stop_requested()) break;
          // Generated or vendor trees can be huge; none of it is worth
          // more than a bounded read, and nothing blocks on a FIFO.
          auto opened = ReadableFile::open(file, relative);
          if (!opened) continue;
          auto text = opened->read(unlistedByteLimit);
          // A file that can't be read or isn't valid UTF-8 is passed over, so one bad file doesn't
          // end the search.
          if (text && Utf8::isValid(*text)) sources.push_back({relative, std::move(*text)});
        }
        return ModuleProviders::declaringFiles(sources);
      },
      [generation, done = std::move(done)](WorkspaceModel& self, std::map<std::string, std::vector<std::string>> found) {
        if (generation == self.missingModulesGeneration_) self.unbuiltModules.set(std::move(found));
        // Runs for a superseded search too, so its caller isn't left waiting.
        if (done) done();
      });
}

// The pointer leads into the hierarchy's current value, so use it before anything sets the
// hierarchy again, and don't store it.
const DesignHierarchy::Node* WorkspaceContext::nodeForInstancePath(std::string_view path) const {
  const auto& design = hierarchy.get();
  if (!design || !design->root) return nullptr;
  const DesignHierarchy::Node* found = nullptr;
  const auto walk = [&](const auto& self, const DesignHierarchy::Node& node) -> void {
    // Once a match is found, the calls still pending in the outer loops return here, which keeps
    // the first match.
    if (found) return;
    if (DesignHierarchy::displayName(node) == path) {
      found = &node;
      return;
    }
    for (const auto& child : node.children) self(self, child);
  };
  walk(walk, *design->root);
  return found;
}

void WorkspaceContext::revealInstance(std::string_view path) {
  const auto* node = nodeForInstancePath(path);
  if (!node) return;
  // Copies what is needed out of the node first: setting the observed field and opening the file
  // run other code, which may replace the hierarchy the node lives in.
  const std::string id = node->id;
  std::optional<Path> file = node->file;
  std::optional<std::int64_t> line = node->line;
  if (const auto* module = std::get_if<DesignHierarchy::Node::Module>(&node->kind)) {
    file = module->file;
    line = module->line;
  }
  revealedHierarchyNode.set(id);
  // A node without a file is still shown in the hierarchy; only the editor stays where it is.
  if (file) revealInEditor(*file, line);
}

}  // namespace quarnel
