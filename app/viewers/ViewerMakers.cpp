/*
 * Fills the editor pane's table of view makers, keyed by content kind, with functions that build a
 * waveform or netlist viewer from what the workspace model holds when a pane asks for one.
 */
#include "viewers/ViewerMakers.hpp"

#include "generators/ImageFileView.hpp"
#include "pane/EditorPane.hpp"
#include "pins/PinPlannerView.hpp"
#include "viewers/rtl/RTLInspector.hpp"
#include "viewers/rtl/RTLViewer.hpp"
#include "viewers/waveform/WaveformViewer.hpp"

namespace quarnel {

void registerViewerMakers() {
  using Kind = PaneContent::Kind;
  auto& makers = EditorPane::viewMakers();
  makers[Kind::waveformViewer] = [](WorkspaceModel& model, const PaneContent&, QWidget* parent) -> QWidget* {
    const auto document = model.waveform.get();
    // With no document in the model yet the maker gives null instead of an empty viewer.
    if (!document) return nullptr;
    auto* viewer = new WaveformViewer(document, parent);
    // Looks the hierarchy up at each call, so a later one is found too; the model must outlive
    // these calls.
    viewer->designHierarchy = [&model]() -> const DesignHierarchy* {
      const auto& hierarchy = model.hierarchy.get();
      return hierarchy ? &*hierarchy : nullptr;
    };
    return viewer;
  };
  makers[Kind::rtlViewer] = [](WorkspaceModel& model, const PaneContent&, QWidget* parent) -> QWidget* {
    const auto document = model.netlist.get();
    if (!document) return nullptr;
    auto* viewer = new RTLViewer(document, parent, &model);
    viewer->inspector()->probeSignal = ProbeAction::forWorkspace(model, model.logicAnalyzer(), model.virtualInputs());
    return viewer;
  };
  PinPlannerView::registerMaker();
  ImageFileView::registerMaker();
}

}  // namespace quarnel
