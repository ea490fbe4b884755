#pragma once
// What the editor pane of a window shows, decided from the model alone: the
// first rule that matches wins (an open text file over everything, a
// netlist over the tool panels, a tool panel over a waveform or an image).

#include <filesystem>
#include <memory>
#include <string>
#include <variant>

namespace quarnel {

class WorkspaceContext;

struct PaneContent {
  enum class Kind {
    codeEditor,
    rtlViewer,
    pinPlanner,
    logicAnalyzer,
    programmer,
    virtualInputs,
    hdmiInput,
    serialMonitor,
    waveformViewer,
    imageFile,
    cannotOpen,
    noFile,
  };
  /// While the identity stays the same, the shown view lives on; a new one
  /// discards it with its private state (zoom, selection, scroll). A
  /// document is known by its object, held so that a later one can never
  /// take its address.
  using Identity = std::variant<std::monostate, std::shared_ptr<const void>, std::filesystem::path>;

  Kind kind = Kind::noFile;
  Identity identity;
  /// The placeholder's texts (the two placeholder kinds only).
  std::string title;
  std::string description;

  static PaneContent of(const WorkspaceContext& model);
  /// Whether a view showing `shown` must make way for one showing this.
  bool needsNewView(const PaneContent& shown) const {
    return kind != shown.kind || identity != shown.identity || description != shown.description;
  }
  friend bool operator==(const PaneContent&, const PaneContent&) = default;
};

}  // namespace quarnel
