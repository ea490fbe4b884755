#include "pins/PinPlannerView.hpp"

#include "pins/PinMonitorBar.hpp"

#include "boards/PinOptions.hpp"
#include "build/BuildLook.hpp"
#include "pane/EditorPane.hpp"
#include "support/TextCompare.hpp"
#include "workspace/LivePinsModel.hpp"
#include "workspace/PinsModel.hpp"
#include "workspace/ProjectBoardModel.hpp"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <charconv>
#include <unordered_map>

namespace quarnel {

namespace {

// Edits a cell through a combo box of the view's choices, and hands what was
// chosen to the view instead of the item: the row shows the file's new
// state once the report is rebuilt.
class PinCellDelegate final : public QStyledItemDelegate {
 public:
  explicit PinCellDelegate(PinPlannerView* view) : QStyledItemDelegate(view), view_(view) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    auto* box = new QComboBox(parent);
    const auto column = PinPlannerView::Column(index.column());
    box->setEditable(column == PinPlannerView::pin || column == PinPlannerView::ioStandard);
    box->addItems(view_->choices(index.row(), column));
    return box;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* box = static_cast<QComboBox*>(editor);
    const QString shown = index.data().toString();
    if (const int at = box->findText(shown); at >= 0) box->setCurrentIndex(at);
    else if (box->isEditable()) box->setEditText(shown);
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    auto* box = static_cast<QComboBox*>(editor);
    const QString chosen = box->currentText();
    if (chosen == index.data().toString()) return;
    view_->edit(index.row(), PinPlannerView::Column(index.column()), chosen);
  }

 private:
  PinPlannerView* view_;
};

// Paints a row's live pin state; the view keeps the cells.
class PinLiveDelegate final : public QStyledItemDelegate {
 public:
  explicit PinLiveDelegate(PinPlannerView* view) : QStyledItemDelegate(view), view_(view) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    view_->liveCell(index.row()).paint(*painter, option.rect, option.palette);
  }
  // The help texts come from the cell when asked: setting them on 300
  // items at every publication would cost more than the repaint.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto content = view_->liveCell(index.row()).content(option.palette);
    const auto tip = content.warningToolTip.isEmpty() ? content.toolTip : content.toolTip + "\n" + content.warningToolTip;
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(event->globalPos(), tip, view);
    return true;
  }

 private:
  PinPlannerView* view_;
};

QString pinStatusText(PinReport::Status status) {
  using S = PinReport::Status;
  switch (status) {
    case S::ok: return QObject::tr("OK");
    case S::unassigned: return QObject::tr("No pin");
    case S::noPort: return QObject::tr("No such port");
    case S::sharedPin: return QObject::tr("Pin used twice");
    case S::notOnBoard: return QObject::tr("Not on the board");
    case S::notInPackage: return QObject::tr("Not in the package");
    case S::bankConflict: return QObject::tr("Bank standards differ");
    case S::notAPair: return QObject::tr("Not a differential pair");
    case S::widthUnknown: return QObject::tr("Width unknown");
  }
  return {};
}

QString directionText(const std::optional<VerilogStructure::Port::Direction>& direction) {
  return direction ? qText(std::string(jsonName(*direction))) : QString();
}

QString defaultChoice() { return QObject::tr("Default"); }

}  // namespace

PinPlannerView::PinPlannerView(WorkspaceModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("pinPlanner");
  auto* column = new QVBoxLayout(this);
  summary_ = new QLabel;
  summary_->setObjectName("pinSummary");
  column->addWidget(summary_);
  message_ = new QLabel;
  message_->setObjectName("pinMessage");
  message_->setWordWrap(true);
  message_->setStyleSheet("color: #FF9500");
  message_->hide();
  column->addWidget(message_);
  bar_ = new PinMonitorBar(model_, environment().bsdl ? environment().bsdl() : nullptr, environment().openSettings);
  column->addWidget(bar_);
  table_ = new QTableWidget(0, columnCount);
  table_->setObjectName("pinTable");
  table_->setHorizontalHeaderLabels({tr("Port"), tr("Dir"), tr("Pin"), tr("Live"), tr("Bank"), tr("Board Signal"),
                                     tr("I/O Standard"), tr("Pull"), tr("Drive (mA)"), tr("Status")});
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
  table_->horizontalHeader()->setMinimumSectionSize(72);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::SelectedClicked);
  table_->setItemDelegate(new PinCellDelegate(this));
  table_->setItemDelegateForColumn(live, new PinLiveDelegate(this));
  column->addWidget(table_, 1);
  auto* hint = new QLabel(tr("Double-click a pin to type one or choose a board signal; the I/O standard, pull and "
                             "drive of a placed pin change the same way. The constraints file is rewritten in place."));
  hint->setWordWrap(true);
  hint->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(hint);
  subscriptions_.push_back(model_.pins().pinReport.observe([this] { fill(); }));
  subscriptions_.push_back(model_.livePins().pinMonitor->state.observe([this] { followPins(); }));
  fill();
}

PinPlannerView::Environment& PinPlannerView::environment() {
  static Environment shared;
  return shared;
}

const PinLiveCell& PinPlannerView::liveCell(int row) const {
  static const PinLiveCell none;
  return row >= 0 && std::size_t(row) < cells_.size() ? cells_[std::size_t(row)] : none;
}

void PinPlannerView::followPins() {
  const auto& state = model_.livePins().pinMonitor->state.get();
  // Snapshots are compared by identity: a new one is a new publication.
  if (state.get() == shownState_ && cells_.size() == rows_.size()) return;
  shownState_ = state.get();
  cells_.assign(rows_.size(), {});
  if (state) {
    const auto hints = state->hints(100, 2.0);
    std::unordered_map<std::string_view, std::size_t> byName;
    for (std::size_t s = state->signals.size(); s-- > 0;) byName[state->signals[s].name] = s;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      auto& cell = cells_[i];
      const auto& name = rows_[i].name;
      if (const auto found = byName.find(name); found != byName.end()) {
        cell.signal = state->signals[found->second];
        if (found->second < state->readings.size()) cell.reading = state->readings[found->second];
      }
      if (const auto hint = hints.find(name); hint != hints.end()) cell.hint = hint->second;
    }
  }
  const int x = table_->columnViewportPosition(live);
  table_->viewport()->update(QRect(x, 0, table_->columnWidth(live), table_->viewport()->height()));
}

PinPlannerView::~PinPlannerView() = default;

void PinPlannerView::registerMaker() {
  EditorPane::viewMakers()[PaneContent::Kind::pinPlanner] = [](WorkspaceModel& model, const PaneContent&,
                                                                 QWidget* parent) -> QWidget* {
    return new PinPlannerView(model, parent);
  };
}

std::optional<ConstraintFormat> PinPlannerView::rowFormat(const PinReport::Row& row) const {
  if (row.file) {
    auto extension = asciiLower(std::filesystem::path(*row.file).extension().string());
    if (!extension.empty()) extension.erase(0, 1);
    if (auto format = constraintFormatFromExtension(extension)) return format;
  }
  return model_.projectBoard().projectConstraintFormat();
}

void PinPlannerView::fill() {
  filling_ = true;
  const auto& report = model_.pins().pinReport.get();
  rows_ = report ? report->rows : std::vector<PinReport::Row>{};
  table_->setRowCount(int(rows_.size()));
  std::size_t unassigned = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const auto& row = rows_[i];
    if (row.status == PinReport::Status::unassigned) ++unassigned;
    const auto& settings = row.settings;
    const QStringList texts{qText(row.name),
                            directionText(row.direction),
                            qText(row.pin.value_or("")),
                            QString(),
                            qText(row.bank.value_or("")),
                            qText(row.boardSignal.value_or("")),
                            qText(settings.ioStandard.value_or("")),
                            settings.pull ? qText(std::string(jsonName(*settings.pull))) : QString(),
                            settings.drive ? QString::number(*settings.drive) : QString(),
                            pinStatusText(row.status)};
    for (int c = 0; c < columnCount; ++c) {
      auto* item = table_->item(int(i), c);
      if (!item) {
        item = new QTableWidgetItem;
        table_->setItem(int(i), c, item);
      }
      item->setText(texts[c]);
      const bool editable = c == pin || (row.pin && (c == ioStandard || c == pull || c == drive));
      item->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                              : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      if (c == status) item->setForeground(row.status == PinReport::Status::ok ? palette().text() : QColor(255, 149, 0));
    }
  }
  if (!report) summary_->setText(tr("Open a project with a top module to plan its pins."));
  else if (!report->top) summary_->setText(tr("No top module: set one in Project Settings or add the design's sources."));
  else
    summary_->setText(tr("%1 \u00B7 %2 port bits, %3 without a pin")
                          .arg(qText(*report->top))
                          .arg(rows_.size())
                          .arg(unassigned));
  table_->resizeColumnsToContents();
  table_->setColumnWidth(live, std::max(table_->columnWidth(live), 110));
  filling_ = false;
  shownState_ = nullptr;
  followPins();
}

QStringList PinPlannerView::choices(int index, Column column) const {
  if (index < 0 || std::size_t(index) >= rows_.size()) return {};
  const auto& row = rows_[std::size_t(index)];
  const auto format = rowFormat(row);
  const auto& options = PinOptions::row(format.value_or(ConstraintFormat::pcf));
  QStringList list;
  switch (column) {
    case pin:
      list << qText(row.pin.value_or(""));
      // The board's signals on pins no row uses are offered by name.
      if (const auto board = model_.projectBoard().projectBoardEntry()) {
        std::set<std::string> used;
        for (const auto& r : rows_)
          if (r.pin) used.insert(*r.pin);
        for (const auto& signal : board->board.signals)
          if (!used.contains(signal.pin)) list << qText(signal.name);
      }
      break;
    case ioStandard:
      list << defaultChoice();
      for (const auto& standard : options.ioStandards) list << qText(standard);
      break;
    case pull:
      list << defaultChoice();
      for (const auto p : options.pulls) list << qText(std::string(jsonName(p)));
      break;
    case drive:
      list << defaultChoice();
      for (const auto mA : options.drives) list << QString::number(mA);
      break;
    default: break;
  }
  return list;
}

void PinPlannerView::edit(int index, Column column, const QString& value) {
  if (filling_ || index < 0 || std::size_t(index) >= rows_.size()) return;
  const PinReport::Row row = rows_[std::size_t(index)];
  const std::string text = value.trimmed().toStdString();
  if (column == pin) {
    if (const auto board = model_.projectBoard().projectBoardEntry())
      for (const auto& signal : board->board.signals)
        if (signal.name == text) return showMessage(model_.pins().writePinConstraint(signal, row));
    return showMessage(model_.pins().setPin(text, row));
  }
  auto settings = row.settings;
  const bool cleared = text.empty() || value == defaultChoice();
  switch (column) {
    case ioStandard: settings.ioStandard = cleared ? std::nullopt : std::optional(text); break;
    case pull: settings.pull = cleared ? std::nullopt : fromJsonName<BoardSignal::Pull>(text); break;
    case drive: {
      std::int64_t mA = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mA);
      settings.drive = cleared || error != std::errc() || end != text.data() + text.size() || mA < 1
                           ? std::nullopt
                           : std::optional(mA);
      break;
    }
    default: return;
  }
  showMessage(model_.pins().applyPinSettings(settings, row));
}

void PinPlannerView::showMessage(const std::optional<std::string>& message) {
  message_->setText(message ? qText(*message) : QString());
  message_->setVisible(message.has_value());
}

}  // namespace quarnel
