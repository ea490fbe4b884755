/*
 * Builds a panel of rows describing the selected node or net, and throws them all away at the next
 * selection. Links don't change the panel themselves: they hand their target to onSelect, and the
 * panel changes when show is called with the new selection. Probe and drive links, shown for named
 * nets, instead run the workspace's actions with a signal path.
 */
#include "viewers/rtl/RTLInspector.hpp"

#include "rtl/RTLInspection.hpp"
#include "viewers/ViewerControls.hpp"
#include "viewers/ViewerPalette.hpp"
#include "viewers/rtl/RTLRenderer.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quarnel {

RTLInspector::RTLInspector(QWidget* parent) : QFrame(parent) {
  setObjectName("RTLInspector");
  setAutoFillBackground(true);
  setFrameShape(QFrame::StyledPanel);
  setMaximumWidth(maximumWidth);
  setStyleSheet("#RTLInspector { background: palette(window); border: 1px solid palette(mid); border-radius: 10px; }");
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(10, 10, 6, 10);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(6);
  outer->addLayout(rows_, 1);
  auto* close = new QToolButton(this);
  close->setText(QStringLiteral("\u2715"));
  close->setToolTip(tr("Close"));
  close->setAutoRaise(true);
  outer->addWidget(close, 0, Qt::AlignTop);
  connect(close, &QToolButton::clicked, this, [this] {
    // Only reports that nothing is selected; the panel hides once show is called without a
    // selection.
    if (onSelect) onSelect(std::nullopt);
  });
  hide();
}

void RTLInspector::clear() {
  // takeAt gives up the layout item but not its widget, which is a child of the panel and has to
  // go separately. Deletion is deferred because a link's click can lead through onSelect and show
  // to here, while that button is still handling its signal.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    if (QLayout* layout = item->layout()) {
      // Link rows and the node header are layouts nested one level deep, and this empties just
      // that level. Widgets in a deeper layout would stay behind on the panel.
      while (QLayoutItem* inner = layout->takeAt(0)) {
        if (inner->widget()) inner->widget()->deleteLater();
        delete inner;
      }
    }
    delete item;
  }
}

void RTLInspector::addCaption(const QString& text) {
  auto* label = new QLabel(text, this);
  label->setForegroundRole(QPalette::PlaceholderText);
  rows_->addWidget(label);
}

void RTLInspector::addLink(const QString& text, const RTLSelection& target, const QString& prefix) {
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  if (!prefix.isEmpty()) {
    auto* pin = new QLabel(prefix, this);
    pin->setFont(monospacedFont(0));
    row->addWidget(pin);
  }
  auto* link = new QPushButton(this);
  link->setFlat(true);
  link->setCursor(Qt::PointingHandCursor);
  link->setFont(monospacedFont(0));
  link->setStyleSheet("QPushButton { color: palette(link); text-align: left; border: none; padding: 0; }");
  link->setText(fontMetrics().elidedText(text, Qt::ElideRight, maximumWidth - 80));
  // The full text stays within reach when the button shows it shortened.
  link->setToolTip(text);
  // The target is captured by value: the row it comes from belongs to an inspection result that is
  // gone when show returns.
  connect(link, &QPushButton::clicked, this, [this, target] {
    if (onSelect) onSelect(target);
  });
  row->addWidget(link, 1);
  rows_->addLayout(row);
}

// One link per path the workspace offers: probe first, then drive.
void RTLInspector::addSignalActions(const std::string& signal, const std::string& module) {
  if (!probeSignal) return;
  // The button keeps its own copies of the action and the path, so a click depends neither on the
  // list of candidates nor on a later change of probeSignal.
  const auto action = [this](const QString& title, const QString& name, ProbeAction::Act act, std::string path) {
    auto* button = new QPushButton(title, this);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet("QPushButton { color: palette(link); text-align: left; border: none; padding: 0; }");
    // An action may be unset even when paths are offered for it; the click then does nothing.
    connect(button, &QPushButton::clicked, this, [act = std::move(act), path = std::move(path)] {
      if (act) act(path);
    });
    rows_->addWidget(button);
  };
  if (probeSignal->candidates)
    for (auto& path : probeSignal->candidates(signal, module))
      action(tr("Probe \u201C%1\u201D with the Logic Analyzer").arg(QString::fromStdString(path)),
             QString::fromStdString("probe:" + path), probeSignal->probe, path);
  if (probeSignal->driveCandidates)
    for (auto& path : probeSignal->driveCandidates(signal, module))
      action(tr("Drive \u201C%1\u201D with Virtual Inputs").arg(QString::fromStdString(path)),
             QString::fromStdString("drive:" + path), probeSignal->drive, path);
}

// Clears first in every case, so rows of the previous selection never mix with the new ones or
// linger while the panel is hidden.
void RTLInspector::show(const RTLGraph* graph, const std::optional<RTLSelection>& selection) {
  clear();
  if (!graph || !selection) {
    hide();
    return;
  }
  const auto more = [this](std::size_t count) {
    if (count > 0) addCaption(tr("and %1 more").arg(count));
  };
  if (selection->kind == RTLSelection::Kind::node) {
    if (const auto node = RTLInspection::node(*graph, selection->id)) {
      auto* header = new QHBoxLayout;
      auto* dot = new QLabel(this);
      dot->setFixedSize(8, 8);
      // The renderer's own colour for this kind, so the dot matches the diagram. A radius of 4 on
      // a label of 8 × 8 makes it round.
      dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;")
                             .arg(RTLRenderer::kindColor(node->kind, ViewerPalette::from(palette())).name()));
      auto* title = new QLabel(QString::fromStdString(node->title), this);
      title->setFont(monospacedFont(0, true));
      header->addWidget(dot);
      header->addWidget(title);
      if (node->name) {
        auto* name = new QLabel(QString::fromStdString(*node->name), this);
        name->setForegroundRole(QPalette::PlaceholderText);
        header->addWidget(name, 1);
      } else {
        // Takes up the space a name would fill, which keeps the dot and title at the left.
        header->addStretch(1);
      }
      rows_->addLayout(header);
      if (!node->inputs.empty()) addCaption(tr("Inputs"));
      for (const auto& row : node->inputs)
        addLink(QString::fromStdString(row.link), row.target, QString::fromStdString(row.pin));
      if (!node->outputs.empty()) addCaption(tr("Outputs"));
      for (const auto& row : node->outputs)
        addLink(QString::fromStdString(row.link), row.target, QString::fromStdString(row.pin));
      // The inspection can hold back some outputs; their number stands here in place of links.
      more(node->moreOutputs);
    }
  } else if (const auto net = RTLInspection::net(*graph, selection->id)) {
    // Synthesis names nets with kilobytes of text: the panel shows both
    // ends, the tooltip all of it.
    const QString name = QString::fromStdString(net->title);
    auto* title = new QLabel(this);
    title->setObjectName("netTitle");
    title->setFont(monospacedFont(0, true));
    // Measured with the title's bold font, so the font has to be set before this. The limit of 420
    // - 60 = 360 pixels leaves room for the margins and the close button.
    title->setText(RTLRenderer::fitted(name, QFontMetricsF(title->font()), maximumWidth - 60));
    if (title->text() != name) title->setToolTip(name);
    rows_->addWidget(title);
    // A single-bit net gets no width row; one of 8 reads "8 bits".
    if (net->width >= 2) {
      auto* width = new QLabel(tr("%1 bits").arg(net->width), this);
      width->setForegroundRole(QPalette::PlaceholderText);
      rows_->addWidget(width);
    }
    // Probing goes by signal name and module, so a net without a name of its own gets no such
    // links.
    if (net->isNamed && !net->baseName.empty()) addSignalActions(net->baseName, graph->moduleName);
    addCaption(tr("Driver"));
    addLink(QString::fromStdString(net->driver.link), net->driver.target);
    addCaption(tr("Loads"));
    for (const auto& row : net->loads) addLink(QString::fromStdString(row.link), row.target);
    more(net->moreLoads);
  }
  // Sized only once all rows are in, then shown. The base class is named because this class's own
  // show hides the one without arguments. Raising puts the panel above its siblings.
  adjustSize();
  QFrame::show();
  raise();
}

}  // namespace quarnel
