// New files and folders of the project, made from the New File sheet's
// request: what Create would do, and doing it.
#include "workspace/WorkspaceModel.hpp"

#include "support/Files.hpp"
#include "workspace/ProjectBoardModel.hpp"

#include <algorithm>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// The paths of a tree's nodes below the project folder, folders included
// when asked.
std::set<std::string> treePaths(const SharedValue<FileNode>& tree, const fs::path& root, bool folders) {
  // No tree yet gives an empty set, the same result as an empty project.
  std::set<std::string> paths;
  if (!tree) return paths;
  std::string prefix = root.lexically_normal().string();
  // The closing slash keeps neighbours out: without it, /work/proj would also match
  // /work/proj2/top.v.
  if (!prefix.ends_with("/")) prefix += '/';
  // A lambda can't call itself by name, so it receives itself as the first argument.
  const auto walk = [&](const auto& self, const FileNode& node) -> void {
    // Leaving folders out drops only their own paths; their children are still visited below.
    if (!node.isDirectory || folders) {
      const std::string path = node.url.lexically_normal().string();
      if (path.starts_with(prefix)) {
        std::string_view relative = std::string_view(path).substr(prefix.size());
        while (relative.ends_with("/")) relative.remove_suffix(1);
        // With the root /work/proj, the path /work/proj/src/ is stored as "src". The root itself
        // never enters the set, because nothing is left of it after the prefix.
        if (!relative.empty()) paths.emplace(relative);
      }
    }
    if (node.children)
      for (const auto& child : *node.children) self(self, child);
  };
  walk(walk, *tree);
  return paths;
}

}  // namespace

void WorkspaceModel::newFile(NewFilePreset preset) {
  if (project.get()) newFilePreset.set(std::move(preset));
}

// Folders count here, because a new file can't take the name of an existing folder either.
std::set<std::string> WorkspaceModel::allProjectPaths() const { return treePaths(tree.get(), rootURL, true); }

std::set<std::string> WorkspaceModel::existingFilePaths() const { return treePaths(tree.get(), rootURL, false); }

std::vector<std::string> WorkspaceModel::newFileFolders() const {
  // "src" is offered even before it exists on disk. The set keeps it single when the tree has it
  // too, and sorts the list.
  std::set<std::string> folders{"src"};
  if (const auto& shown = tree.get()) {
    std::string prefix = rootURL.lexically_normal().string();
    if (!prefix.ends_with("/")) prefix += '/';
    const auto walk = [&](const auto& self, const FileNode& node, bool top) -> void {
      if (!node.isDirectory || !node.children) return;
      for (const auto& child : *node.children) {
        // Skipping happens before the descent, so everything below a folder such as .git stays out
        // as well.
        if (!child.isDirectory || child.url.filename().string().starts_with(".")) continue;
        const std::string path = child.url.lexically_normal().string();
        if (!path.starts_with(prefix)) continue;
        const std::string relative = path.substr(prefix.size());
        // Only the build folder directly below the project is left out; src/build is still
        // offered.
        if (top && relative == "build") continue;
        folders.insert(relative);
        self(self, child, false);
      }
    };
    walk(walk, *shown, true);
  }
  return {folders.begin(), folders.end()};
}

// A module declared in several files is given the file of its first declaration. Modules whose
// file has no path within the project are left out.
std::map<std::string, std::string> WorkspaceModel::moduleFilePaths() const {
  std::map<std::string, std::string> files;
  for (const auto& [module, declarations] : moduleIndex.get()->declarationsByModule()) {
    if (declarations.empty()) continue;
    const auto relative = projectRelativePath(declarations.front().file);
    if (relative && !relative->empty()) files.emplace(module, *relative);
  }
  return files;
}

// Works out the result without writing anything, so it can also serve as a preview. No value means
// no project; a request that can't be met comes back as the inner error.
std::optional<WorkspaceModel::NewFileOutcome> WorkspaceModel::newFileOutcome(NewSourceFile::Request request) const {
  if (!project.get()) return std::nullopt;
  // Only a testbench needs the ports of its module. The request is taken by value so they can be
  // filled in here; an unknown module gives an empty list.
  if (request.kind == NewSourceFile::Kind::testbench && request.module)
    request.ports = moduleIndex.get()->ports(*request.module).value_or(std::vector<VerilogStructure::Port>{});
  return NewSourceFile::make(request, project->value().project, projectBoard().familyConstraintFormat(), allProjectPaths(),
                             moduleFilePaths());
}

// Writes the file or folder first, then the project file if it changed, then reloads the tree.
// Each step that fails reports through done and ends the sequence.
void WorkspaceModel::createNewFile(NewSourceFile::Request request,
                                   std::function<void(std::expected<Path, std::string>)> done) {
  const auto outcome = newFileOutcome(std::move(request));
  if (!outcome) return done(std::unexpected(std::string(noProjectText)));
  if (!*outcome) return done(std::unexpected(outcome->error().message()));
  const auto& result = **outcome;
  const auto location = projectURL(result.path);
  if (!location) return done(std::unexpected(std::string(outsideProjectText)));
  std::error_code code;
  if (result.text) {
    fs::create_directories(location->parent_path(), code);
    if (code) return done(std::unexpected(FileError{result.path, code}.message()));
    // Never over a file that appeared since the sheet looked.
    if (auto written = createFileExclusively(*location, *result.text); !written)
      return done(std::unexpected(written.error().message()));
  } else {
    // create_directories returns false without an error when the folder is already there, so that
    // case is turned into file_exists; otherwise the message would have no cause.
    if (!fs::create_directories(*location, code) || code)
      return done(std::unexpected(FileError{result.path, code ? code : std::make_error_code(std::errc::file_exists)}.message()));
  }
  // The tree is reloaded before the file is revealed and done is called. If the model goes away in
  // between, done isn't called.
  const auto finish = [weak = weak_from_this(), location = *location, isFile = result.text.has_value(), done]() {
    const auto self = weak.lock();
    if (!self) return;
    self->reloadTree([weak, location, isFile, done] {
      const auto model = weak.lock();
      if (!model) return;
      // A folder has nothing to open in the editor, so it is only reported back.
      if (isFile) model->revealInEditor(location, 1);
      done(location);
    });
  };
  // The project file is saved only when the new file changes it. After a failed save, finish isn't
  // reached and the tree isn't reloaded.
  if (!result.projectChanged) return finish();
  saveProject(result.project, [finish, done](std::expected<void, ProjectFile::Failure> saved) {
    if (!saved) return done(std::unexpected(saved.error().message()));
    finish();
  });
}

}  // namespace quarnel
