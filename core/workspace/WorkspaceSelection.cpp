// The selection and the viewer it opens: text editor, netlist diagram,
// waveform or image.
#include "workspace/WorkspaceModel.hpp"

#include "devices/DeviceDatabase.hpp"

#include "flow/AgentSummary.hpp"
#include "flow/RunHistory.hpp"
#include "rtl/RTLNode.hpp"
#include "design/VerilogStructure.hpp"
#include "simulation/WaveformSavedView.hpp"
#include "support/Files.hpp"
#include "support/FileContainment.hpp"
#include "support/TextCompare.hpp"
#include "workspace/ROMsModel.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace quarnel {

namespace {

// The analyzer trigger of the bitstream on the board, as the alignment a
// comparison of its captures starts from.
std::optional<WaveformComparison::Alignment> captureAlignment(const std::filesystem::path& projectFolder) {
  const auto trigger = AgentSummary::latestAnalyzerTrigger(RunHistory::forProject(projectFolder));
  if (!trigger) return std::nullopt;
  return WaveformComparison::Alignment{
      WaveformComparison::Alignment::Condition{trigger->probe, trigger->condition, trigger->value}};
}

}  // namespace

void WorkspaceModel::openSelection(const std::optional<Path>& url) {
  // The way back lasts while the sources opened from the diagram are read.
  if (diagramToReturnTo.get() && url == diagramToReturnTo.get()) diagramToReturnTo.set(std::nullopt);
  flushAutosave();
  // Edits that could not be saved because of a conflict are never dropped
  // with the document.
  preserveUnsavedEdits();
  stopWatchingFile();
  cancel(netlistTask);
  hasConflict.set(false);
  document.set(std::nullopt);
  netlist.set(nullptr);
  if (const auto& shown = waveform.get()) {
    (void)shown->saveViewNow();
    // A large dump's read ends within a window rather than with its viewer.
    (void)shown->stopWork(std::chrono::milliseconds(0));
    waveform.set(nullptr);
  }
  imageFile.set(std::nullopt);
  file.set(std::nullopt);
  openError.set(std::nullopt);
  if (!url || isDirectory(*url)) return;
  // Selections come from views and agents too: nothing outside the
  // project folder is opened, links included, except the files a tool
  // named, which open read-only.
  if (!isInsideOnDisk(*url, rootURL) && !readOnlyFiles.contains(*url)) {
    openError.set("This file isn't inside the project folder.");
    return;
  }
  for (Panel panel : {Panel::pinPlanner, Panel::logicAnalyzer, Panel::programmer, Panel::virtualInputs,
                      Panel::hdmiInput, Panel::serialMonitor})
    panelFlag(panel).set(false);
  std::string extension = asciiLower(url->extension().string());
  if (!extension.empty()) extension.erase(0, 1);
  if (extension == "json") {
    openNetlist(*url);
  } else if (extension == "vcd") {
    openWaveform(*url);
  } else if (roms().imageFileExtensions().contains(extension)) {
    imageFile.set(*url);
  } else {
    openFile(*url);
  }
}

void WorkspaceModel::revealInEditor(const Path& file, std::optional<std::int64_t> line) {
  select(file);
  if (line && document.get() && document.get()->url == file) editorReveal.set(EditorReveal{file, *line});
}

void WorkspaceContext::openModuleFromHierarchy(const std::string& module, const Path& file,
                                               std::optional<std::int64_t> line) {
  const auto shown = netlist.get();
  if (shown && selection.get() == shown->url()) {
    const bool drawn = std::ranges::any_of(shown->drawings(), [&](const auto& drawing) {
      return RTLNode::displayCellType(drawing->graph().moduleName) == module;
    });
    if (drawn) {
      netlistModuleRequest.set(module);
      return;
    }
    const Path diagram = shown->url();
    revealInEditor(file, line);
    // Kept only when the source did open in the diagram's place.
    if (selection.get() == file) diagramToReturnTo.set(diagram);
    return;
  }
  revealInEditor(file, line);
}

void WorkspaceContext::returnToDiagram() {
  const auto diagram = diagramToReturnTo.get();
  if (!diagram) return;
  diagramToReturnTo.set(std::nullopt);
  select(*diagram);
}

void WorkspaceModel::openNetlist(const Path& url) {
  const auto shown = std::make_shared<NetlistDocument>(url);
  netlist.set(shown);
  const TaskHandle task = TaskHandle::start();
  netlistTask.set(task);
  // The callback holds the document weakly: the document owns the loader
  // that holds the callback.
  shown->load(main_, [weak = weak_from_this(), viewer = std::weak_ptr(shown), task, url](bool loaded) {
    const auto self = weak.lock();
    const auto shown = viewer.lock();
    // A newer selection replaced this viewer: its late result is dropped.
    if (!self || !shown || task.isCancelled() || self->netlist.get() != shown) return;
    if (loaded) {
      self->watchOpenFile(url);
      self->netlist.set(shown);
    } else {
      self->netlist.set(nullptr);
      self->openFile(url);
    }
  });
}

namespace {

/// The signals module `module` declares, ports included, in source order:
/// testbenches first, as a dump's top scope is mostly one.
std::vector<std::string> declaredNames(const std::string& module, const ProjectLayout::Files& files) {
  for (const auto* list : {&files.testbenches, &files.sources})
    for (const auto& file : *list) {
      const auto text = readFile(file);
      if (!text || !text->contains(module)) continue;
      const auto structure = VerilogStructure::parseText(std::string_view(*text));
      for (const auto& declared : structure.modules) {
        if (declared.name != module) continue;
        std::vector<std::pair<std::int64_t, std::string>> lines;
        for (const auto& port : declared.ports) lines.emplace_back(port.line, port.name);
        for (const auto& signal : declared.signals) lines.emplace_back(signal.line, signal.name);
        std::ranges::stable_sort(lines, {}, &std::pair<std::int64_t, std::string>::first);
        std::vector<std::string> names;
        for (auto& [line, name] : lines) names.push_back(std::move(name));
        return names;
      }
    }
  return {};
}

}  // namespace

void WorkspaceModel::openWaveform(const Path& url) {
  const auto shown = std::make_shared<WaveformDocument>(url, WaveformSavedView::fileURL(url, rootURL), rootURL);
  if (url.parent_path().filename() == "la") shown->alignmentHint = captureAlignment(rootURL);
  shown->declarationOrder = [files = projectFiles.get()](const std::string& scope) {
    return files ? declaredNames(scope, *files) : std::vector<std::string>{};
  };
  waveform.set(shown);
  const TaskHandle task = TaskHandle::start();
  netlistTask.set(task);
  shown->load(main_, [weak = weak_from_this(), viewer = std::weak_ptr(shown), task, url] {
    const auto self = weak.lock();
    const auto shown = viewer.lock();
    if (!self || !shown || task.isCancelled() || self->waveform.get() != shown) return;
    self->watchOpenFile(url);
    self->waveform.set(shown);
  });
}

}  // namespace quarnel
