/*
 * Shows the modules of a netlist document one at a time as a diagram, under a toolbar with a
 * module picker, zoom, net names and export. The constructor builds the widgets and then observes
 * the document, and the workspace if there is one. Whatever changes, whether a load, a build, a
 * chosen module or a step back, ends in sync, which works out the shown drawing again and brings
 * the widgets into line with it. The module name, selection and history are kept here rather than
 * in the drawings, so they carry over when the document replaces its drawings.
 */
#include "viewers/rtl/RTLViewer.hpp"

#include "support/FileChooser.hpp"
#include "viewers/ViewerControls.hpp"
#include "viewers/rtl/RTLCanvas.hpp"
#include "viewers/rtl/RTLInspector.hpp"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quarnel {

// The numbered places let a translation put the counts in another order. 12 cells, 8 nets and 3
// registers read "Cells: 12 · Nets: 8 · Registers: 3".
QString RTLViewer::statisticsText(const RTLDrawing::Statistics& statistics) {
  return tr("Cells: %1 \u00b7 Nets: %2 \u00b7 Registers: %3")
      .arg(statistics.cells)
      .arg(statistics.nets)
      .arg(statistics.registers);
}

QString RTLViewer::zoomText(double zoom) {
  // Below 10 % a tenth tells the levels apart and keeps a large drawing
  // from reading "0 %".
  const double percent = zoom * 100;
  // The second test catches values whose tenth would round to zero, so a zoom of 0.03 reads "3 %"
  // and not "3.0 %", and 0.0997 reads "10 %".
  if (percent >= 10 || std::abs(percent - std::round(percent)) < 0.05)
    return QStringLiteral("%1 %").arg(std::llround(percent));
  // A zoom of 0.034 is 3.4 percent, 0.4 away from a whole number, and so reads "3.4 %".
  return QStringLiteral("%1 %").arg(QString::number(std::round(percent * 10) / 10, 'f', 1));
}

// The workspace may be null: there are then no module requests or build state to follow, and
// exports start in the document's folder. The order matters, as sync touches nearly every widget
// and so can run only once all of them exist.
RTLViewer::RTLViewer(std::shared_ptr<NetlistDocument> document, QWidget* parent, WorkspaceContext* workspace)
    : QWidget(parent), document_(std::move(document)), workspace_(workspace) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  toolbar_ = new QWidget(this);
  auto* row = new QHBoxLayout(toolbar_);
  row->setContentsMargins(10, 5, 10, 5);
  row->setSpacing(10);
  back_ = viewerToolButton(toolbar_, QStringLiteral("\u2039 ") + tr("Back"), tr("Back"));
  back_->setObjectName("rtlBack");
  back_->hide();
  picker_ = new QComboBox(toolbar_);
  picker_->setToolTip(tr("Module"));
  picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  moduleTitle_ = new QLabel(toolbar_);
  QFont semibold = moduleTitle_->font();
  semibold.setWeight(QFont::DemiBold);
  moduleTitle_->setFont(semibold);
  // The keys (Ctrl+-, Ctrl+=, Ctrl+0) belong to the canvas: as window
  // shortcuts they would clash with the text size commands.
  auto* zoomOut = viewerToolButton(toolbar_, QStringLiteral("\u2212"), tr("Zoom Out"));
  zoom_ = new QLabel(zoomText(1), toolbar_);
  // Keeps the buttons to the right from shifting as the text changes length.
  zoom_->setMinimumWidth(44);
  zoom_->setAlignment(Qt::AlignCenter);
  auto* zoomIn = viewerToolButton(toolbar_, QStringLiteral("+"), tr("Zoom In"));
  auto* fit = viewerToolButton(toolbar_, tr("Fit"), tr("Zoom to Fit"));
  netNames_ = viewerToolButton(toolbar_, tr("Net Names"), tr("Show Net Names"));
  netNames_->setCheckable(true);
  netNames_->setChecked(true);
  activity_ = new QLabel(tr("Loading\u2026"), toolbar_);
  statistics_ = new QLabel(toolbar_);
  statistics_->setForegroundRole(QPalette::PlaceholderText);
  auto* exportButton = viewerToolButton(toolbar_, tr("Export"), tr("Export"));
  exportButton->setPopupMode(QToolButton::InstantPopup);
  auto* exportMenu = new QMenu(exportButton);
  exportMenu->addAction(tr("Export as PNG\u2026"), this, [this] {
    if (auto failure = exportModule(RTLExport::Format::png)) showExportFailure(*failure);
  });
  exportMenu->addAction(tr("Export as SVG\u2026"), this, [this] {
    if (auto failure = exportModule(RTLExport::Format::svg)) showExportFailure(*failure);
  });
  exportButton->setMenu(exportMenu);
  auto* separator = new QFrame(toolbar_);
  separator->setFrameShape(QFrame::VLine);
  separator->setFixedHeight(16);
  row->addWidget(back_);
  row->addWidget(picker_);
  row->addWidget(moduleTitle_);
  row->addWidget(separator);
  row->addWidget(zoomOut);
  row->addWidget(zoom_);
  row->addWidget(zoomIn);
  row->addWidget(fit);
  row->addWidget(netNames_);
  row->addStretch(1);
  row->addWidget(activity_);
  row->addWidget(statistics_);
  row->addWidget(exportButton);
  column->addWidget(toolbar_);
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  column->addWidget(line);

  banner_ = new QLabel(this);
  banner_->setWordWrap(true);
  banner_->setContentsMargins(10, 4, 10, 4);
  banner_->setStyleSheet("background: rgba(255, 204, 0, 0.18);");
  column->addWidget(banner_);

  content_ = new QStackedWidget(this);
  diagram_ = new QWidget(content_);
  auto* grid = new QGridLayout(diagram_);
  grid->setContentsMargins(0, 0, 0, 0);
  canvas_ = new RTLCanvas(diagram_);
  // Shares the canvas's parent and grid cell. Being made after the canvas stacks it on top; made
  // before, it would be covered.
  inspector_ = new RTLInspector(diagram_);
  grid->addWidget(canvas_, 0, 0);
  // The inspector floats over the canvas's bottom-left corner.
  auto* overlay = new QVBoxLayout;
  overlay->setContentsMargins(10, 10, 10, 10);
  overlay->addStretch(1);
  overlay->addWidget(inspector_, 0, Qt::AlignLeft | Qt::AlignBottom);
  grid->addLayout(overlay, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
  placeholder_ = new QLabel(content_);
  placeholder_->setAlignment(Qt::AlignCenter);
  placeholder_->setWordWrap(true);
  content_->addWidget(diagram_);
  content_->addWidget(placeholder_);
  column->addWidget(content_, 1);

  canvas_->onZoomChange = [this](double zoom) { zoom_->setText(zoomText(zoom)); };
  // Selections from the canvas and from the inspector take the same path, so each of the two
  // follows the other.
  canvas_->onSelect = [this](const std::optional<RTLSelection>& selection) { setSelection(selection); };
  inspector_->onSelect = [this](const std::optional<RTLSelection>& selection) { setSelection(selection); };
  connect(zoomOut, &QToolButton::clicked, this, [this] { canvas_->zoomStep(false); });
  connect(zoomIn, &QToolButton::clicked, this, [this] { canvas_->zoomStep(true); });
  connect(fit, &QToolButton::clicked, this, [this] { canvas_->zoomToFit(); });
  // The button was checked before this connection, so its starting state is not passed on: the
  // member and the canvas have to start with names shown. The member is kept for exports as well.
  connect(netNames_, &QToolButton::toggled, this, [this](bool on) {
    showsNetLabels_ = on;
    canvas_->setShowsNetLabels(on);
  });
  // The activated signal comes only from the user's choice, so refilling the picker and setting
  // its index in sync doesn't lead back here. The item's data is the raw module name, not the
  // title on display.
  connect(picker_, &QComboBox::activated, this, [this](int index) {
    chooseModule(picker_->itemData(index).toString().toStdString());
  });
  // An empty string means the user cancelled, and exportModule then writes nothing.
  chooseExportFile = [this](const QString& suggested, RTLExport::Format format) {
    const auto chosen = FileChooser::chooseOne(
        this, {.title = tr("Export"),
               .kind = FileChooser::Kind::newFile,
               .filter = format == RTLExport::Format::png ? tr("PNG image (*.png)") : tr("SVG document (*.svg)"),
               .folder = workspace_ ? workspace_->rootURL : document_->url().parent_path(),
               .selected = suggested});
    return chosen ? QString::fromStdString(chosen->string()) : QString();
  };
  connect(back_, &QToolButton::clicked, this, &RTLViewer::goBack);
  subscription_ = document_->observe([this] { sync(); });
  if (workspace_) {
    requests_ = workspace_->netlistModuleRequest.observe([this] { takeModuleRequest(); });
    building_ = workspace_->isBuilding.observe([this] { sync(); });
  }
  sync();
  // Takes up a request set before the observer above was in place.
  takeModuleRequest();
}

RTLViewer::~RTLViewer() = default;

void RTLViewer::showEvent(QShowEvent* event) {
  // Only the first showing moves the focus; when the viewer is hidden and shown again, focus stays
  // where the user left it.
  QWidget::showEvent(event);
  // An opened diagram takes the keys, so that its zoom keys work at once.
  if (!focused_) {
    focused_ = true;
    canvas_->setFocus(Qt::OtherFocusReason);
  }
}

// The pointer is borrowed: it lasts only as long as something else, such as the document, holds
// the drawing. Code that needs it for longer should keep the result of drawing() instead.
const RTLGraph* RTLViewer::graph() const {
  const auto shown = drawing();
  return shown ? &shown->graph() : nullptr;
}

// Falls back to the first drawing when no module was chosen or the chosen one is gone. The chosen
// name is left as it is, so a later load that has the module again shows it again. Null only when
// there are no drawings.
std::shared_ptr<const RTLDrawing> RTLViewer::drawing() const {
  const auto& drawings = document_->drawings();
  if (drawings.empty()) return nullptr;
  if (moduleName_)
    for (const auto& drawing : drawings)
      if (drawing->graph().moduleName == *moduleName_) return drawing;
  return drawings.front();
}

// Leaves the history alone, so a choice in the picker adds no step for Back. The selection is
// dropped because it refers to parts of the module being left.
void RTLViewer::chooseModule(const std::string& name) {
  if (moduleName_ == name) return;
  moduleName_ = name;
  selection_.reset();
  sync();
}

// Looks a module up by its display name, while the history and the choice use the raw one. Going
// from top to A and then to B leaves top and A in the history, and Back returns to A. An unknown
// name returns false and changes nothing.
bool RTLViewer::openModule(const std::string& displayName) {
  const auto& drawings = document_->drawings();
  const auto found = std::ranges::find_if(drawings, [&](const auto& drawing) {
    return RTLNode::displayCellType(drawing->graph().moduleName) == displayName;
  });
  if (found == drawings.end()) return false;
  const RTLGraph* shown = graph();
  const std::string& name = (*found)->graph().moduleName;
  // Opening the module already on show adds no step, or Back would seem to do nothing.
  if (shown && shown->moduleName != name) history_.push_back(shown->moduleName);
  chooseModule(name);
  return true;
}

void RTLViewer::goBack() {
  if (history_.empty()) return;
  // A copy, since pop_back destroys the string a reference would point to.
  const std::string previous = history_.back();
  history_.pop_back();
  chooseModule(previous);
}

void RTLViewer::takeModuleRequest() {
  const auto request = workspace_ ? workspace_->netlistModuleRequest.get() : std::nullopt;
  if (!request) return;
  // Cleared before it is acted on, so one request opens a module once, even if this method is
  // entered again meanwhile. The request is a copy and outlives the clearing.
  workspace_->netlistModuleRequest.set(std::nullopt);
  openModule(*request);
}

void RTLViewer::setSelection(std::optional<RTLSelection> selection) {
  selection_ = std::move(selection);
  // Spares the canvas a selection it already holds, as when the change began there.
  if (canvas_->selection() != selection_) canvas_->setSelection(selection_);
  inspector_->show(graph(), selection_);
}

void RTLViewer::fillPicker() {
  // This runs at each sync with a diagram, so without clearing, the modules would pile up.
  // Clearing also loses the current index, which sync sets again afterwards.
  picker_->clear();
  for (const auto& drawing : document_->drawings()) {
    const RTLGraph& graph = drawing->graph();
    QString title = QString::fromStdString(RTLNode::displayCellType(graph.moduleName));
    if (graph.isTop) title += QStringLiteral(" \u2605");
    picker_->addItem(title, QString::fromStdString(graph.moduleName));
  }
}

void RTLViewer::sync() {
  // Holding the shared pointer keeps the graph alive to the end of the method, even when the
  // canvas lets go of its drawing.
  const auto shownDrawing = drawing();
  const RTLGraph* shown = shownDrawing ? &shownDrawing->graph() : nullptr;
  const auto& drawings = document_->drawings();
  toolbar_->setVisible(shown != nullptr);
  // A build rewrites the netlist: the diagram stays the last one until it ends.
  const bool building = workspace_ && workspace_->isBuilding.get();
  activity_->setText(building ? tr("Building: shown until the build ends") : tr("Loading\u2026"));
  activity_->setVisible((document_->isLoading() || building) && shown);
  // A failed reload with a diagram still on show is told in the banner; with none, the placeholder
  // below carries the error.
  banner_->setVisible(shown && document_->error());
  if (document_->error())
    banner_->setText(QStringLiteral("\u26a0 ") +
                     tr("The netlist couldn't be reloaded: %1").arg(QString::fromStdString(*document_->error())));
  if (!shown) {
    canvas_->setDrawing(nullptr);
    // Forgetting the module makes the next diagram count as new, so it is fitted even if it has
    // the same name.
    canvasModule_.reset();
    inspector_->show(nullptr, std::nullopt);
    // The error is escaped because the label reads the text as HTML. Title and detail go in
    // through one arg call, so a "%1" inside the message is not taken for a place to fill.
    if (document_->isLoading())
      placeholder_->setText(tr("Loading Netlist\u2026"));
    else
      placeholder_->setText(QStringLiteral("<p style='font-size:15pt;font-weight:600'>%1</p><p>%2</p>")
                                .arg(tr("Can't Show Netlist"),
                                     document_->error() ? QString::fromStdString(*document_->error()).toHtmlEscaped()
                                                        : tr("The file contains no modules.")));
    content_->setCurrentWidget(placeholder_);
    return;
  }
  fillPicker();
  back_->setVisible(!history_.empty());
  if (!history_.empty())
    back_->setToolTip(tr("Back to %1").arg(QString::fromStdString(RTLNode::displayCellType(history_.back()))));
  picker_->setVisible(drawings.size() >= 2);
  moduleTitle_->setVisible(drawings.size() < 2);
  moduleTitle_->setText(QString::fromStdString(RTLNode::displayCellType(shown->moduleName)));
  // Follows the module really shown, which differs from the chosen name after a fallback.
  picker_->setCurrentIndex(picker_->findData(QString::fromStdString(shown->moduleName)));
  statistics_->setText(statisticsText(shownDrawing->statistics()));
  if (shown->nodes.empty()) {
    placeholder_->setText(QStringLiteral("<p style='font-size:15pt;font-weight:600'>%1</p><p>%2</p>")
                              .arg(tr("Empty Module"), tr("This module has no ports or cells.")));
    content_->setCurrentWidget(placeholder_);
    canvas_->setDrawing(nullptr);
    canvasModule_.reset();
    return;
  }
  content_->setCurrentWidget(diagram_);
  // Has to be compared before the name is stored below. An empty optional equals no name, so the
  // first diagram is fitted too.
  const bool sameModule = canvasModule_ == shown->moduleName;
  canvas_->setDrawing(shownDrawing);
  canvasModule_ = shown->moduleName;
  // Checked after the drawing is set, so the canvas ends up with the viewer's selection whatever
  // it held before.
  if (canvas_->selection() != selection_) canvas_->setSelection(selection_);
  inspector_->show(shown, selection_);
  // Another module is fitted (again as the canvas gets its size); a reload
  // of the same module keeps the user's zoom and pan.
  if (!sameModule) canvas_->requestFit();
}

// Returns a message only when there is a failure to report: having no module and cancelling the
// dialog both give nullopt, like a success. The graph itself is written, so zoom and pan play no
// part.
std::optional<QString> RTLViewer::exportModule(RTLExport::Format format) {
  const RTLGraph* shown = graph();
  if (!shown) return std::nullopt;
  const QString path = chooseExportFile(RTLExport::suggestedName(*shown, format), format);
  if (path.isEmpty()) return std::nullopt;
  return RTLExport::write(*shown, format, showsNetLabels_, ViewerPalette::from(palette()), path);
}

void RTLViewer::showExportFailure(const QString& message) {
  auto* alert = new QMessageBox(QMessageBox::Warning, tr("The netlist couldn't be exported."), message,
                                QMessageBox::Ok, this);
  alert->setWindowModality(Qt::WindowModal);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  // Returns at once instead of waiting for an answer, which is why the alert lives on the heap and
  // deletes itself when closed.
  alert->open();
}

}  // namespace quarnel
