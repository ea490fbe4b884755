/*
 * Shows the schematic change held in SchematicsModel as a bar, and its netlist differences as a
 * popup list. The bar observes that one value and keeps no copy: dismissing or asking the agent
 * clears the value, and the notification then hides the bar. The popup is built from the
 * differences at the moment it opens and is closed on every refresh, so it can't outlast the
 * change it describes. Each difference becomes a symbol and a sentence through a visitor.
 */
#include "schematic/SchematicChangeBar.hpp"

#include "support/StatusColours.hpp"
#include "support/TextLines.hpp"
#include "workspace/SchematicsModel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quarnel {

namespace {

QString changeBarText(const std::string& text) { return QString::fromStdString(text); }

QString changePinsText(const std::vector<std::string>& pins) { return changeBarText(joinedText(pins, ", ")); }

/// The net as KiCad's hierarchy shows it, less the root sheet's slash.
QString changeNetText(const std::string& net) { return changeBarText(net.starts_with('/') ? net.substr(1) : net); }

// Joined pins count as added and pins that left as removed, so three symbols serve all seven kinds
// of change.
const QString changeAddedSymbol = QStringLiteral("\u2295");
const QString changeRemovedSymbol = QStringLiteral("\u2296");
const QString changeSwappedSymbol = QStringLiteral("\u21c4");

}  // namespace

SchematicChangeList::Row SchematicChangeList::describe(const NetlistDiff::Change& change) {
  struct Describe {
    Row operator()(const NetlistDiff::PartAdded& c) const {
      // The strings go to one arg() call, which fills the places in a single pass. Chained calls
      // would take a "%2" inside a part's reference for a place to fill.
      return {changeAddedSymbol, SchematicChangeList::tr("%1 %2 added").arg(changeBarText(c.reference), changeBarText(c.value))};
    }
    Row operator()(const NetlistDiff::PartRemoved& c) const {
      return {changeRemovedSymbol, SchematicChangeList::tr("%1 %2 removed").arg(changeBarText(c.reference), changeBarText(c.value))};
    }
    Row operator()(const NetlistDiff::PartChanged& c) const {
      return {changeSwappedSymbol, SchematicChangeList::tr("%1 changed from %2 to %3").arg(changeBarText(c.reference), changeBarText(c.from), changeBarText(c.to))};
    }
    Row operator()(const NetlistDiff::NetAdded& c) const {
      return {changeAddedSymbol, SchematicChangeList::tr("Net \u201c%1\u201d added: %2").arg(changeNetText(c.net), changePinsText(c.pins))};
    }
    Row operator()(const NetlistDiff::NetRemoved& c) const {
      return {changeRemovedSymbol, SchematicChangeList::tr("Net \u201c%1\u201d removed (was %2)").arg(changeNetText(c.net), changePinsText(c.pins))};
    }
    Row operator()(const NetlistDiff::PinsJoined& c) const {
      return {changeAddedSymbol, SchematicChangeList::tr("Net \u201c%1\u201d now also reaches %2").arg(changeNetText(c.net), changePinsText(c.pins))};
    }
    Row operator()(const NetlistDiff::PinsLeft& c) const {
      return {changeRemovedSymbol, SchematicChangeList::tr("Net \u201c%1\u201d no longer reaches %2").arg(changeNetText(c.net), changePinsText(c.pins))};
    }
  };
  return std::visit(Describe{}, change);
}

// As a popup the list closes on a click outside it, and WA_DeleteOnClose then deletes it. Whoever
// holds a pointer to it must watch for its destruction.
SchematicChangeList::SchematicChangeList(const NetlistDiff& diff, QWidget* parent) : QFrame(parent, Qt::Popup) {
  setObjectName("schematicChangeList");
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameShape(QFrame::StyledPanel);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(12, 12, 12, 12);
  rows->setSpacing(6);
  for (const auto& change : diff.changes) {
    const auto row = describe(change);
    auto* line = new QWidget(content);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* symbol = new QLabel(row.symbol, line);
    symbol->setForegroundRole(QPalette::PlaceholderText);
    symbol->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(row.text, line);
    text->setWordWrap(true);
    layout->addWidget(symbol);
    layout->addWidget(text, 1);
    rows->addWidget(line);
    // The texts are kept beside the labels, so texts() needs no search through the widgets.
    texts_ << row.text;
  }
  rows->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  // The width is fixed first, because the height of wrapped rows depends on it.
  content->setFixedWidth(width);
  setFixedWidth(width + 2);
  // As high as the rows at this width, up to the limit; a longer list scrolls.
  const int rowsHeight = rows->hasHeightForWidth() ? rows->totalHeightForWidth(width) : content->sizeHint().height();
  // Rows 200 high give a list of 202; rows 500 high are held to 320, giving 322, and the rest is
  // reached by scrolling.
  setFixedHeight(std::min(rowsHeight, tallest) + 2);
}

QStringList SchematicChangeList::texts() const { return texts_; }

SchematicChangeBar::SchematicChangeBar(std::shared_ptr<WorkspaceContext> model, SchematicsModel& schematics,
                                       QWidget* parent)
    : QWidget(parent), model_(std::move(model)), schematics_(schematics) {
  setObjectName("schematicChangeBar");
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::AlternateBase);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 12, 6);
  row->setSpacing(8);
  symbol_ = new QLabel(this);
  row->addWidget(symbol_);
  message_ = new QLabel(this);
  message_->setObjectName("schematicChangeMessage");
  message_->setWordWrap(true);
  row->addWidget(message_, 1);
  showChanges_ = new QPushButton(tr("Show Changes"), this);
  showChanges_->setObjectName("showSchematicChanges");
  ask_ = new QPushButton(tr("Ask Claude"), this);
  ask_->setObjectName("askClaudeAboutSchematic");
  ask_->setToolTip(tr("Ask Claude to bring the testbench and the FPGA version up to date"));
  dismiss_ = new QToolButton(this);
  dismiss_->setObjectName("dismissSchematicChange");
  dismiss_->setText(QStringLiteral("\u2715"));
  dismiss_->setAutoRaise(true);
  dismiss_->setToolTip(tr("Dismiss"));
  for (QWidget* button : {static_cast<QWidget*>(showChanges_), static_cast<QWidget*>(ask_)}) {
    button->setAttribute(Qt::WA_MacSmallSize);
    row->addWidget(button);
  }
  row->addWidget(dismiss_);
  connect(showChanges_, &QPushButton::clicked, this, &SchematicChangeBar::openChanges);
  // The change is copied before the value is cleared, since the agent still needs it afterwards.
  // Without a change, or with the workspace closed, the click does nothing.
  connect(ask_, &QPushButton::clicked, this, [this] {
    const auto change = schematics_.schematicChange.get();
    if (!change || model_->isClosed()) return;
    schematics_.schematicChange.set(std::nullopt);
    // The hand-over follows the bar's going, as a task of its own.
    QTimer::singleShot(0, this, [model = std::weak_ptr(model_), &schematics = schematics_, change = *change] {
      // The task holds the workspace weakly, so waiting for its turn doesn't keep a closed one
      // alive. The schematics model is touched just when the workspace is still there and open.
      if (const auto m = model.lock(); m && !m->isClosed()) schematics.explainSchematicChangeWithAgent(change);
    });
  });
  connect(dismiss_, &QToolButton::clicked, this, [this] { schematics_.schematicChange.set(std::nullopt); });
  // The observer handles later changes; the call to refresh() below shows what is already there
  // when the bar is made.
  subscriptions_.push_back(schematics_.schematicChange.observe([this] { refresh(); }));
  refresh();
}

// Does nothing while a list is open, so there is at most one.
void SchematicChangeBar::openChanges() {
  const auto& change = schematics_.schematicChange.get();
  if (!change || list_) return;
  list_ = new SchematicChangeList(change->diff, this);
  // The list deletes itself on closing; without this reset list_ would dangle and no further list
  // could open.
  connect(list_, &QObject::destroyed, this, [this] { list_ = nullptr; });
  // Lines the list's right side up with the button's. With a button 120 wide the offset is 120 -
  // 380 = -260, so the list starts 260 to the left of the button and its 380 wide content ends at
  // the button's right edge.
  const QPoint below = showChanges_->mapToGlobal(QPoint(showChanges_->width() - SchematicChangeList::width, showChanges_->height()));
  list_->move(below);
  list_->show();
}

// Runs on every change of the value and reuses the same widgets, so each outcome has to set
// whatever the other one altered: texts, tint, text selection and the visible buttons.
void SchematicChangeBar::refresh() {
  // Closing schedules the deletion, so list_ stays set until the event loop has carried it out.
  if (list_) list_->close();
  const auto& change = schematics_.schematicChange.get();
  setVisible(change.has_value());
  if (!change) return;
  const QString schematic = changeBarText(change->schematic);
  if (const auto* failed = std::get_if<SchematicChange::Failed>(&change->outcome)) {
    symbol_->setText(QStringLiteral("\u26a0"));
    StatusColours::tint(symbol_, StatusColours::Tone::warning);
    message_->setText(tr("%1 changed in KiCad but wasn't imported again: %2").arg(schematic, changeBarText(failed->reason)));
    // The reason of a failure can be selected, to be copied elsewhere.
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    showChanges_->hide();
    ask_->hide();
    return;
  }
  symbol_->setText(QStringLiteral("\u21bb"));
  StatusColours::tint(symbol_, StatusColours::Tone::progress);
  message_->setText(tr("%1 changed in KiCad: %2 was written again.").arg(schematic, changeBarText(change->file)));
  message_->setTextInteractionFlags(Qt::NoTextInteraction);
  // A module can be written again without any netlist difference; the button is then hidden, as
  // its list would be empty.
  showChanges_->setVisible(!change->diff.changes.empty());
  ask_->show();
}

}  // namespace quarnel
