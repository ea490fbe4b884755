/*
 * Shows how many cells of one kind each design instance uses, in a table with a kind chooser above
 * it. A table model owns the usage and computes cells on demand, while the view picks the kind.
 * The choice makes a round trip: the combo box writes it to the preferences, their change signal
 * calls showKind(), and that sets both the combo box and the model. A click on a row hands the
 * instance's path to the caller's callback.
 */
#include "build/InstanceUsageView.hpp"

#include "support/StatusColours.hpp"

#include "build/BuildLook.hpp"
#include "support/ByteCountText.hpp"
#include "support/Preferences.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/HierarchyOutline.hpp"

#include <QAbstractTableModel>
#include <QColor>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel {

// The rows read the usage as it is: nothing is copied per row, so a design
// of thousands of instances opens at once.
class InstanceUsageRows final : public QAbstractTableModel {
 public:
  InstanceUsageRows(InstanceUsage usage, std::optional<InstanceUsage::Capacity> capacity, QObject* parent)
      : QAbstractTableModel(parent), usage(std::move(usage)), capacity(std::move(capacity)) {}

  // The kind affects counts, shares and tooltips in every row, so the whole model is reset rather
  // than single cells reported as changed.
  void setKind(CellKind shown) {
    beginResetModel();
    kind = shown;
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    // A flat table: Qt asks for children of cells too, and those have none.
    return parent.isValid() ? 0 : int(usage.instances.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Has to hold as many titles as columnCount() reports, since the section indexes it unchecked.
    static const char* titles[] = {"Instance", "Alone", "With Below", "Share"};
    return QObject::tr(titles[section]);
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const auto& instance = usage.instances[std::size_t(index.row())];
    // Comes before the column is looked at, so the tooltip is the same across the row.
    if (role == Qt::ToolTipRole)
      return qText((instance.path.empty() ? std::string("(top)") : instance.path) + "\n" +
                   HierarchyOutline::usageHelpLine(kind, instance, usage, capacity)) +
             "\n" + QObject::tr("Click to show it in the hierarchy.");
    if (role == Qt::TextAlignmentRole && index.column() > 0) return int(Qt::AlignRight | Qt::AlignVCenter);
    // A share is a fraction, so 1 is the full capacity: exactly 1 keeps the normal colour and 1.05
    // gets the failure colour.
    if (role == Qt::ForegroundRole && index.column() == 3 &&
        HierarchyOutline::shownShare(kind, instance, usage, capacity) > 1)
      return StatusColours::of(StatusColours::Tone::failure, QGuiApplication::palette());  // over the chip's capacity
    // An empty value lets Qt use its default for the roles not handled above.
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
      case 0: return nameOf(instance.path);
      case 1: return QString::number(instance.own.count(kind));
      case 2: return QString::number(instance.total.count(kind));
      default: return qText(HierarchyOutline::shareText(HierarchyOutline::shownShare(kind, instance, usage, capacity)));
    }
  }

  InstanceUsage usage;
  std::optional<InstanceUsage::Capacity> capacity;
  // Change it through setKind() once a view is attached, or the table keeps showing the old
  // numbers.
  CellKind kind = CellKind::lut;

 private:
  // The last instance name, indented by its depth: the rows come in path order.
  static QString nameOf(const std::string& path) {
    if (path.empty()) return QObject::tr("(top)");
    // The dots give the depth: "cpu" has none and is indented by 2 spaces, "cpu.alu.add" has two
    // and shows as "add" after (2 + 1) * 2 = 6 spaces. The top, with its empty path, isn't
    // indented.
    const auto depth = std::ranges::count(path, '.');
    const auto last = path.rfind('.');
    return QString(int(depth + 1) * 2, ' ') + qText(last == std::string::npos ? path : path.substr(last + 1));
  }
};

InstanceUsageView::InstanceUsageView(InstanceUsage usage, std::optional<InstanceUsage::Capacity> capacity,
                                     Preferences& preferences, Reveal reveal, QWidget* parent)
    : QWidget(parent), preferences_(preferences) {
  setObjectName("usageSection");
  rows_ = new InstanceUsageRows(std::move(usage), std::move(capacity), this);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  auto* header = new QHBoxLayout;
  header->addWidget(headlineLabel(tr("Usage by Instance"), this));
  kinds_ = new QComboBox(this);
  kinds_->setObjectName("usageKind");
  // Each item carries the kind's JSON name, the very string stored in the preferences, so
  // showKind() can find the item by it.
  for (CellKind kind : BuildModel::usageKinds(rows_->usage))
    kinds_->addItem(qText(HierarchyOutline::cellKindTitle(kind)), qText(std::string(jsonName(kind))));
  header->addWidget(kinds_);
  header->addStretch();
  stack->addLayout(header);
  table_ = new QTableView(this);
  table_->setObjectName("usageTable");
  table_->setModel(rows_);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setShowGrid(false);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // One fixed height for all rows spares measuring thousands of them and lets the table's height
  // be computed below.
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->horizontalHeader()->setStretchLastSection(false);
  for (int column = 1; column < 4; ++column) table_->setColumnWidth(column, 90);
  table_->setFont(fixedFont());
  // At most a dozen rows high; the table scrolls within the report.
  const int shown = std::min(12, rows_->rowCount());
  // With 5 rows of 22, a header of 24 and a frame of 1 this is 24 + 110 + 2 + 2 = 138; with 40
  // rows only 12 are counted.
  table_->setFixedHeight(table_->horizontalHeader()->sizeHint().height() +
                         shown * table_->verticalHeader()->defaultSectionSize() + 2 * table_->frameWidth() + 2);
  stack->addWidget(table_);
  // Without a callback the table gets neither the hand cursor nor a click handler.
  if (reveal) {
    table_->viewport()->setCursor(Qt::PointingHandCursor);
    connect(table_, &QTableView::clicked, this, [this, reveal = std::move(reveal)](const QModelIndex& index) {
      // The rows are neither sorted nor filtered, so the row number is the index into the
      // instances.
      if (index.isValid()) reveal(rows_->usage.instances[std::size_t(index.row())].path);
    });
  }
  // activated comes only from the user's choice, not from setCurrentIndex() in showKind(), so
  // showing a kind never writes the preference.
  connect(kinds_, &QComboBox::activated, this, [this](int at) {
    preferences_.set(resourceKindKey, kinds_->itemData(at).toString().toStdString());
  });
  connect(&preferences_, &Preferences::changed, this, [this](const QString& key) {
    if (key == resourceKindKey) showKind();
  });
  showKind();
}

// The rows, the combo box and the table are children of this widget and go with it.
InstanceUsageView::~InstanceUsageView() = default;

void InstanceUsageView::showKind() {
  const auto stored = preferences_.get<std::string>(resourceKindKey);
  // A preference that is missing or names no known kind falls back to lut.
  const CellKind wanted = stored ? fromJsonName<CellKind>(*stored).value_or(CellKind::lut) : CellKind::lut;
  const auto shown = HierarchyOutline::shownKind(BuildModel::usageKinds(rows_->usage), wanted);
  // No kind to show leaves the combo box and the table as they are.
  if (!shown) return;
  kinds_->setCurrentIndex(kinds_->findData(qText(std::string(jsonName(*shown)))));
  // Spares a reset when nothing changes, as on the first call when the kind is lut, the model's
  // starting value.
  if (*shown != rows_->kind) rows_->setKind(*shown);
}

}  // namespace quarnel
