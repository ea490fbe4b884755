#pragma once
// The RTL viewer of one netlist document: a toolbar (module picker with
// the top starred, zoom out / readout / in / fit, net names, statistics,
// export), a banner when a reload failed, and the canvas with the
// inspector over it; a progress caption while the first load runs and a
// placeholder when there is nothing to draw.

#include "rtl/RTLDrawing.hpp"
#include "rtl/RTLSelection.hpp"
#include "viewers/rtl/RTLExport.hpp"
#include "workspace/NetlistDocument.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QStackedWidget;
class QToolButton;

namespace quarnel {

class RTLCanvas;
class RTLInspector;

class RTLViewer final : public QWidget {
  Q_OBJECT
 public:
  /// With a workspace, a module the hierarchy asks for is shown, with Back
  /// to the diagram before it.
  explicit RTLViewer(std::shared_ptr<NetlistDocument> document, QWidget* parent = nullptr,
                     WorkspaceContext* workspace = nullptr);
  ~RTLViewer() override;

  const std::shared_ptr<NetlistDocument>& document() const { return document_; }
  RTLCanvas* canvas() const { return canvas_; }
  RTLInspector* inspector() const { return inspector_; }
  QComboBox* modulePicker() const { return picker_; }
  QLabel* moduleTitle() const { return moduleTitle_; }
  QLabel* zoomReadout() const { return zoom_; }
  QLabel* statistics() const { return statistics_; }
  QLabel* banner() const { return banner_; }
  QLabel* placeholder() const { return placeholder_; }
  /// "Loading…", or that a build runs and the diagram stays until it ends.
  QLabel* activity() const { return activity_; }
  /// Back to the module shown before one opened from the hierarchy.
  QToolButton* backButton() const { return back_; }

  /// The module shown: the chosen one, else the first (a top module).
  const RTLGraph* graph() const;
  void chooseModule(const std::string& name);
  /// Shows a module by its shown name, keeping the one before for Back;
  /// false when the netlist has no drawing of it.
  bool openModule(const std::string& displayName);
  void goBack();
  void setSelection(std::optional<RTLSelection> selection);
  const std::optional<RTLSelection>& selection() const { return selection_; }

  /// "Cells: 3 · Nets: 4 · Registers: 1".
  static QString statisticsText(const RTLDrawing::Statistics& statistics);
  /// The zoom in percent, halves away from zero: "100 %"; below 10 % to a
  /// tenth where that isn't whole: "0.4 %".
  static QString zoomText(double zoom);

  /// Asks for the file to export to; tests replace it. An empty answer cancels.
  std::function<QString(const QString& suggested, RTLExport::Format format)> chooseExportFile;
  /// Exports the module shown; the failure's message, none when written or cancelled.
  std::optional<QString> exportModule(RTLExport::Format format);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::shared_ptr<const RTLDrawing> drawing() const;
  void sync();
  void fillPicker();
  void showExportFailure(const QString& message);
  void takeModuleRequest();

  std::shared_ptr<NetlistDocument> document_;
  ObserverList::Subscription subscription_;
  WorkspaceContext* workspace_ = nullptr;
  ObserverList::Subscription requests_;
  ObserverList::Subscription building_;
  std::vector<std::string> history_;  ///< the modules to go back to, latest last
  std::optional<std::string> moduleName_;
  std::optional<RTLSelection> selection_;
  bool showsNetLabels_ = true;
  bool focused_ = false;
  std::optional<std::string> canvasModule_;
  QComboBox* picker_;
  QLabel* moduleTitle_;
  QLabel* zoom_;
  QToolButton* netNames_;
  QToolButton* back_;
  QLabel* activity_;
  QLabel* statistics_;
  QLabel* banner_;
  QStackedWidget* content_;
  QWidget* diagram_;
  RTLCanvas* canvas_;
  RTLInspector* inspector_;
  QLabel* placeholder_;
  QWidget* toolbar_;
};

}  // namespace quarnel
