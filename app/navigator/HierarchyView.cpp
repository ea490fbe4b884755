/*
 * Shows the design hierarchy as a flat list and turns clicks and menu choices on its rows into
 * calls on the models. rebuild() flattens the hierarchy, without what collapsed_ hides, into
 * entries that HierarchyRowsModel serves and HierarchyDelegate paints; toggle() edits only the
 * rows below one node. Node rows hold raw pointers into model_.hierarchy, so they are dropped
 * first when it is replaced. refreshUsage() stores the last build's usage in the rows model and
 * has to run before the instrument rows are made, which depend on it. The selection is a row id in
 * selected_, not the list's own selection.
 */
#include "navigator/HierarchyView.hpp"

#include "design/ModuleProviders.hpp"
#include "instruments/SignalMenuLabel.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/FilesModel.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/LogicAnalyzerModel.hpp"
#include "workspace/ProbeAction.hpp"

#include "navigator/FileActionsMenu.hpp"
#include "support/StatusColours.hpp"

#include "navigator/BusyIndicator.hpp"
#include "navigator/NavigatorSymbols.hpp"
#include "support/Preferences.hpp"
#include "workspace/ProblemsModel.hpp"
#include "workspace/ProjectCoresModel.hpp"
#include "workspace/VirtualInputsModel.hpp"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace quarnel {

namespace {

using Node = HierarchyOutline::Node;

// Pixels per level of depth. paint() indents by it and clicked() finds the chevron with it, so
// both have to use the same value.
constexpr int indentStep = 14;
constexpr int leading = 12;  // the frame's padding and inset

// Roles through which the delegate reads what HierarchyRowsModel::data() works out. They start at
// Qt::UserRole to stay clear of Qt's own roles.
enum Role {
  typeRole = Qt::UserRole,
  depthRole,
  hasChildrenRole,
  collapsedRole,
  selectedRole,
  symbolRole,
  tagRole,
  alarmingRole,
  secondaryRole,
  notBuiltRole,
  shareRole,
  staleRole,
};

// A core shown as a row of its own below the design. Its path is both the instance path looked up
// in the usage and the id of the row; title and help are translated when the row is made.
struct Instrument {
  const char* title;
  const char* path;
  const char* symbol;
  const char* help;
};
constexpr Instrument instruments[] = {
    {"Logic Analyzer", "quarnel_la", "waveform.path.ecg",
     "Added by Quarnel for the logic analyzer: its capture core, memory and readout."},
    {"Virtual Inputs", "quarnel_vin", "slider.horizontal.3",
     "Added by Quarnel for Virtual Inputs: the core that drives the chosen signals over JTAG."},
};

// Turns the stored preference back into a kind. Absent or unknown text gives nullopt, and
// refreshUsage() then falls back to lut.
std::optional<CellKind> kindFromText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  for (const auto& [kind, name] : jsonNames(CellKind{}))
    if (name == *text) return kind;
  return std::nullopt;
}

// The reverse of kindFromText(): the text goes into the combo box's item data and from there into
// the preferences, so both functions must use the same table of names.
std::string kindText(CellKind kind) {
  for (const auto& [each, name] : jsonNames(CellKind{}))
    if (each == kind) return std::string(name);
  return "lut";
}

}  // namespace

// ---- The rows ---------------------------------------------------------------

enum class HierarchyRowType { header, noTop, node, instrument, issue };

// One row of the list. The node is not owned: it points into the model's hierarchy, is set on rows
// of type node and is null on the others. The id is what selection, collapsing and menus refer to,
// because it outlives a rebuild and the pointer does not.
struct HierarchyEntry {
  HierarchyRowType type = HierarchyRowType::header;
  std::string id;
  std::string text;
  const Node* node = nullptr;
  int depth = 0;
  std::string symbol;
  std::string help;
};

// Serves the entries to the list. The view fills the public fields, while collapsed_, selected_
// and the build state are read from the view at the moment a role is asked for. A change to one of
// those is therefore not seen by the list until changedRow(), changedAll() or a reset announces
// it.
class HierarchyRowsModel final : public QAbstractListModel {
 public:
  using Type = HierarchyRowType;
  using Entry = HierarchyEntry;

  explicit HierarchyRowsModel(HierarchyView& view) : QAbstractListModel(&view), view_(view) {}

  std::vector<Entry> entries;
  std::optional<InstanceUsage> usage;
  std::optional<InstanceUsage::Capacity> capacity;
  std::vector<CellKind> kinds;
  std::optional<CellKind> shownKind;
  bool stale = false;

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(entries.size()); }

  // Searches the rows in order and gives -1 when none has the id. changedRow() ignores a negative
  // row, so the result can be passed on unchecked.
  int rowOf(std::string_view id) const {
    const auto found = std::ranges::find_if(entries, [&](const Entry& entry) { return entry.id == id; });
    return found == entries.end() ? -1 : int(found - entries.begin());
  }

  void reset(std::vector<Entry> rows) {
    beginResetModel();
    entries = std::move(rows);
    endResetModel();
  }

  // The range excludes its end, while Qt expects the last row itself: eraseRows(3, 6) announces
  // and removes rows 3 to 5. An empty range returns early, since Qt has no way to announce it.
  void eraseRows(int first, int end) {
    if (end <= first) return;
    beginRemoveRows({}, first, end - 1);
    entries.erase(entries.begin() + first, entries.begin() + end);
    endRemoveRows();
  }
  // Three rows inserted at 4 are announced as rows 4 to 6. The vector may reallocate here, so
  // references into entries do not survive the call.
  void insertRows(int at, std::vector<Entry> added) {
    if (added.empty()) return;
    beginInsertRows({}, at, at + int(added.size()) - 1);
    entries.insert(entries.begin() + at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    endInsertRows();
  }

  void changedRow(int row) {
    if (row >= 0) Q_EMIT dataChanged(index(row), index(row));
  }
  // Asks for a repaint of the whole list when usage changes but the rows themselves do not. An
  // empty list has no first or last index to report.
  void changedAll() {
    if (!entries.empty()) Q_EMIT dataChanged(index(0), index(int(entries.size()) - 1));
  }

  /// The usage row of an instance path, when the last build has one.
  std::optional<InstanceUsage::Instance> usageOf(const std::optional<std::string>& path) const {
    // A result implies that both usage and shownKind hold a value, which is why callers
    // dereference the two after testing only the result.
    if (!usage || !path || !shownKind) return std::nullopt;
    return InstanceUsage::rowForPath(*path, *usage);
  }
  // Nodes of another kind than Module have no usage. For a module, the display name serves as the
  // path to look up.
  std::optional<InstanceUsage::Instance> usageOf(const Node& node) const {
    if (!std::holds_alternative<Node::Module>(node.kind)) return std::nullopt;
    return usageOf(DesignHierarchy::displayName(node));
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= int(entries.size())) return {};
    const Entry& entry = entries[std::size_t(index.row())];
    switch (role) {
      case Qt::DisplayRole: return QString::fromStdString(entry.text);
      case Qt::ToolTipRole: return toolTip(entry);
      case Qt::AccessibleTextRole: return QString::fromStdString(entry.text);
      case typeRole: return int(entry.type);
      case depthRole: return entry.depth;
      case hasChildrenRole: return entry.node && !entry.node->children.empty();
      case collapsedRole: return view_.collapsed_.contains(entry.id);
      case selectedRole: return view_.selected_ == entry.id;
      case symbolRole: return QString::fromStdString(entry.symbol);
      case tagRole: return entry.node ? QString::fromStdString(HierarchyOutline::look(*entry.node).tag) : QString();
      case alarmingRole: return entry.node && HierarchyOutline::look(*entry.node).isAlarming;
      case secondaryRole: return entry.node && (entry.node->isConditional || notBuilt(entry));
      case notBuiltRole: return notBuilt(entry);
      // A share of -1 tells the delegate to draw no bar. Rows without a node are looked up by id,
      // which works for instruments because their id is their instance path.
      case shareRole: {
        const auto instance = entry.node ? usageOf(*entry.node) : usageOf(entry.id);
        return instance ? HierarchyOutline::shownShare(*shownKind, *instance, *usage, capacity) : -1.0;
      }
      case staleRole: return stale;
      default: return {};
    }
  }

  // The type is tested first because the node is null on every other type of row.
  bool notBuilt(const Entry& entry) const {
    return entry.type == Type::node && view_.builds_.isNotInLastBuild(*entry.node);
  }

  QVariant toolTip(const Entry& entry) const {
    switch (entry.type) {
      case Type::node: {
        std::vector<std::string> lines;
        // Without usage for the instance the lines stay empty, and the tip holds just the name and
        // the row's help.
        if (const auto instance = usageOf(*entry.node))
          lines = HierarchyOutline::usageLines(*usage, *instance, *shownKind, stale, capacity);
        // The whole name first: the row may show it shortened.
        return QString::fromStdString(entry.text + "\n" + HierarchyOutline::rowHelp(*entry.node, notBuilt(entry), lines));
      }
      case Type::instrument: {
        std::string help = entry.help;
        if (const auto instance = usageOf(entry.id))
          for (const auto& line : HierarchyOutline::usageLines(*usage, *instance, *shownKind, stale, capacity))
            help += "\n" + line;
        return QString::fromStdString(help);
      }
      case Type::issue: return QString::fromStdString(entry.text);
      default: return {};
    }
  }

 private:
  HierarchyView& view_;
};

// ---- Drawing -----------------------------------------------------------------

namespace {

// Paints the whole row itself and never calls the base class's paint, so the selected look comes
// from selectedRole and not from Qt's selection state.
class HierarchyDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // With a 14 pixel line a header gets 28 pixels and another row gets max(22, 20) = 22. Larger
  // fonts make the rows grow, and the lower limit leaves room for the 16 pixel icon.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto type = HierarchyRowsModel::Type(index.data(typeRole).toInt());
    const int line = option.fontMetrics.height();
    return {100, type == HierarchyRowsModel::Type::header ? line + 14 : std::max(22, line + 6)};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    using Type = HierarchyRowsModel::Type;
    const auto type = Type(index.data(typeRole).toInt());
    const QPalette& palette = option.palette;
    const QColor secondary = palette.color(QPalette::PlaceholderText);
    QRect rect = option.rect;
    // Font, pen and opacity are changed below, and the painter is shared with the rows painted
    // next, so each way out of this function has to call restore().
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (type == Type::header || type == Type::noTop) {
      QFont font = option.font;
      if (type == Type::header) {
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 0.9);
      }
      painter->setFont(font);
      painter->setPen(secondary);
      painter->drawText(rect.adjusted(leading, type == Type::header ? 6 : 0, -leading, 0),
                        Qt::AlignLeft | Qt::AlignVCenter,
                        option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, rect.width() - 2 * leading));
      painter->restore();
      return;
    }
    const QRect frame = rect.adjusted(4, 1, -4, -1);
    if (index.data(selectedRole).toBool()) {
      QPainterPath path;
      path.addRoundedRect(frame, 5, 5);
      QColor fill = palette.color(QPalette::Highlight);
      fill.setAlphaF(0.25f);
      painter->fillPath(path, fill);
    }
    const bool notBuilt = index.data(notBuiltRole).toBool();
    if (notBuilt) painter->setOpacity(0.6);
    // From here x moves right as the parts are placed: the frame's inset of 4, a padding of 8, 14
    // per level, then the chevron's cell. At depth 2 the chevron starts 4 + 8 + 28 = 40 pixels
    // from the row's left edge, and clicked() repeats this sum.
    int x = frame.left() + 8;
    const int middle = frame.center().y();
    if (type == Type::node) {
      x += index.data(depthRole).toInt() * indentStep;
      if (index.data(hasChildrenRole).toBool()) {
        painter->setPen(secondary);
        const QString chevron = index.data(collapsedRole).toBool() ? QString::fromUtf8("\u25B8") : QString::fromUtf8("\u25BE");
        painter->drawText(QRect(x, frame.top(), indentStep, frame.height()), Qt::AlignCenter, chevron);
      }
      // The chevron's cell is skipped even when a node has no children, so that the icons of one
      // level line up.
      x += indentStep + 2;
    } else if (type == Type::instrument) {
      x += indentStep + 6;
    }
    const QIcon icon = navigatorSymbol(index.data(symbolRole).toString().toStdString());
    const bool alarming = index.data(alarmingRole).toBool();
    // Ordinary symbols use the icon's disabled look to stay quiet beside the names; alarming ones
    // use the normal look.
    icon.paint(painter, QRect(x, middle - 8, 16, 16), Qt::AlignCenter, alarming ? QIcon::Normal : QIcon::Disabled);
    x += 22;
    // Negative means that there is no usage to show. Issue rows are left out as well, whatever the
    // lookup gave.
    const double share = index.data(shareRole).toDouble();
    const bool hasBar = type != Type::issue && share >= 0;
    // A long file name gives the module's name room: it takes at most two
    // fifths of the row, cut in the middle so that its extension shows.
    const int roomLeft = std::max(0, frame.right() - 8 - x);
    const QString fullTag = type == Type::node && !hasBar ? index.data(tagRole).toString() : QString();
    // With 200 pixels left the tag gets at most 80. The width includes a gap of 6 pixels, which is
    // taken off again before the text is shortened to fit.
    const int tagWidth = fullTag.isEmpty() ? 0 : std::min(option.fontMetrics.horizontalAdvance(fullTag) + 6, roomLeft * 2 / 5);
    const QString tag = fullTag.isEmpty() ? fullTag : option.fontMetrics.elidedText(fullTag, Qt::ElideMiddle, tagWidth - 6);
    // The name ends where the right-hand part begins. A bar takes 50 pixels, 44 for itself and 6
    // as a gap; a row never has both a bar and a tag.
    const int right = frame.right() - 8 - (hasBar ? 50 : tagWidth);
    const QColor red = StatusColours::of(StatusColours::Tone::failure, palette);
    painter->setPen(alarming ? red
                    : (type == Type::instrument || index.data(secondaryRole).toBool()) ? secondary
                                                                                       : palette.color(QPalette::Text));
    const QString name = index.data().toString();
    const int room = std::max(0, right - x);
    painter->drawText(QRect(x, frame.top(), room, frame.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      type == Type::node ? HierarchyView::elidedName(name, option.fontMetrics, room)
                                         : option.fontMetrics.elidedText(name, Qt::ElideRight, room));
    if (hasBar) {
      const QRect bar(frame.right() - 8 - 44, middle - 4, 44, 8);
      // Multiplied rather than set, so that a row already faded for not being built stays fainter:
      // 0.6 * 0.4 = 0.24.
      if (index.data(staleRole).toBool()) painter->setOpacity(painter->opacity() * 0.4);
      painter->setPen(Qt::NoPen);
      // A faint track: drawn in the full secondary grey, an empty bar
      // looked like a full one.
      QColor track = secondary;
      track.setAlphaF(0.25f);
      painter->setBrush(track);
      painter->drawRoundedRect(bar, 3, 3);
      // Over the chip's capacity the bar fills its track in red.
      painter->setBrush(share > 1 ? red : palette.color(QPalette::Highlight));
      // Any share above zero shows at least 2 pixels: 0.01 rounds to 0 and is raised to 2, 0.5
      // gives 22, and 1.5 is capped at the full 44 and drawn in red.
      const int filled = share <= 0 ? 0 : std::max(2, int(std::round(bar.width() * std::min(share, 1.0))));
      painter->drawRoundedRect(QRect(bar.left(), bar.top(), filled, bar.height()), 3, 3);
    } else if (!tag.isEmpty()) {
      QColor tertiary = secondary;
      tertiary.setAlphaF(0.7f);
      painter->setPen(alarming ? red : tertiary);
      painter->drawText(QRect(right, frame.top(), tagWidth, frame.height()), Qt::AlignRight | Qt::AlignVCenter, tag);
    }
    painter->restore();
  }
};

}  // namespace

// ---- The tab -----------------------------------------------------------------

HierarchyView::HierarchyView(WorkspaceContext& model, BuildModel& builds, FilesModel& files, ProblemsModel& problems,
                             ProjectCoresModel& projectCores, VirtualInputsModel& virtualInputs,
                             GeneratedBlocksModel& generatedBlocks, LogicAnalyzerModel& logicAnalyzer,
                             Preferences& preferences, QWidget* parent)
    : QWidget(parent),
      model_(model),
      builds_(builds),
      files_(files),
      problems_(problems),
      projectCores_(projectCores),
      virtualInputs_(virtualInputs),
      generatedBlocks_(generatedBlocks),
      logicAnalyzer_(logicAnalyzer),
      preferences_(preferences) {
  setObjectName("hierarchy");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  header_ = new QWidget(this);
  header_->setAutoFillBackground(true);
  header_->setBackgroundRole(QPalette::Base);  // one surface with the list below
  auto* headerLayout = new QHBoxLayout(header_);
  headerLayout->setContentsMargins(leading, 6, leading, 0);
  auto* title = new QLabel(tr("Design"), header_);
  QFont font = title->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 0.9);
  title->setFont(font);
  title->setForegroundRole(QPalette::PlaceholderText);
  kinds_ = new QComboBox(header_);
  kinds_->setObjectName("usageKindMenu");
  kinds_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  headerLayout->addWidget(title);
  headerLayout->addStretch(1);
  headerLayout->addWidget(kinds_);
  // The activated signal is sent for the user's choice and not for changes made in code, so
  // refreshUsage() can clear and refill the box without overwriting the stored kind.
  connect(kinds_, &QComboBox::activated, this, [this](int at) {
    preferences_.set(resourceKindKey, kinds_->itemData(at).toString().toStdString());
    refreshUsage();
  });

  list_ = new QListView(this);
  list_->setObjectName("hierarchyList");
  list_->setFrameShape(QFrame::NoFrame);
  // Qt's own selection is off because selected_ holds the selection and the delegate draws it.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  // Headers are taller than the other rows, so the list must ask for the height of each one.
  list_->setUniformItemSizes(false);
  list_->setMouseTracking(true);
  rows_ = new HierarchyRowsModel(*this);
  list_->setModel(rows_);
  list_->setItemDelegate(new HierarchyDelegate(list_));
  // Mouse events arrive at the viewport, not at the list. Filtering them gives clicked() the exact
  // position, which it needs to tell the chevron from the rest of the row.
  list_->viewport()->installEventFilter(this);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = list_->indexAt(at);
    if (!index.isValid()) return;
    QMenu menu(this);
    menu.setToolTipsVisible(true);
    fillMenu(menu, rows_->entries[std::size_t(index.row())].id);
    // Headers, the row for a missing top and instruments add no items, and then no menu opens.
    if (!menu.isEmpty()) menu.exec(list_->viewport()->mapToGlobal(at));
  });
  layout->addWidget(header_);
  layout->addWidget(list_, 1);

  spinner_ = new BusyIndicator(this);
  waiting_ = new QLabel(tr("Reading the design\u2026"), this);
  waiting_->setObjectName("hierarchyWaiting");
  waiting_->setAlignment(Qt::AlignCenter);
  waiting_->setForegroundRole(QPalette::PlaceholderText);
  // Inserted at the front, so the waiting text stands above the header and the list although it is
  // created after them.
  layout->insertWidget(0, waiting_);

  // A new run rebuilds the rows instead of just repainting them, because the instrument rows exist
  // only when the last build has usage for them. A change of staleness or of the shown kind leaves
  // the rows as they are, so refreshUsage() is enough for it.
  const auto redraw = [this] { rebuild(); };
  subscriptions_.push_back(model_.hierarchy.observe(redraw));
  subscriptions_.push_back(model_.tree.observe(redraw));
  subscriptions_.push_back(model_.project.observe([this] { showWaiting(); }));
  subscriptions_.push_back(model_.lastRun.observe(redraw));
  subscriptions_.push_back(model_.usageIsStale.observe([this] { refreshUsage(); }));
  subscriptions_.push_back(model_.revealedHierarchyNode.observe([this] { reveal(); }));
  connect(&preferences_, &Preferences::changed, this, [this](const QString& key) {
    if (key == resourceKindKey) refreshUsage();
  });
  rebuild();
  reveal();  // a request made before the tab was shown
}

HierarchyView::~HierarchyView() = default;

// Cuts the view off from the models it observes and from the preferences; later changes there no
// longer redraw it.
void HierarchyView::retire() {
  subscriptions_.clear();
  disconnect(&preferences_, nullptr, this, nullptr);
}

bool HierarchyView::isSpinning() const { return !spinner_->isHidden(); }

std::vector<std::string> HierarchyView::rowIds() const {
  std::vector<std::string> ids;
  for (const auto& entry : rows_->entries) ids.push_back(entry.id);
  return ids;
}

// An id that has no row, for example one below a collapsed node, gives an empty text.
QString HierarchyView::toolTipOf(const std::string& id) const {
  const int row = rows_->rowOf(id);
  return row < 0 ? QString() : rows_->index(row).data(Qt::ToolTipRole).toString();
}

QString HierarchyView::elidedName(const QString& name, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(name) <= width) return name;
  // "instance : module": the module gives way first, so that the instance,
  // which tells the rows of one module apart, stays readable longest.
  const QString separator = QStringLiteral(" : ");
  const auto at = name.indexOf(separator);
  // A name without the separator has no instance to protect and is simply cut at its end.
  if (at < 0) return metrics.elidedText(name, Qt::ElideRight, width);
  const QString instance = name.left(at + separator.size());
  // If 100 pixels are available and the instance with its separator takes 70, the module is
  // shortened to 30. When nothing but the ellipsis would be left of the module, it is dropped with
  // the separator and the instance alone is fitted to the width.
  const int left = width - metrics.horizontalAdvance(instance);
  const QString module = metrics.elidedText(name.mid(at + separator.size()), Qt::ElideRight, left);
  if (left > 0 && module.size() > 1) return instance + module;
  return metrics.elidedText(name.left(at), Qt::ElideRight, width);
}

void HierarchyView::showWaiting() {
  // Only a project's design is read; another folder has no hierarchy to wait for.
  const bool reading = !model_.hierarchy.get() && model_.tree.get() && model_.project.get();
  spinner_->setVisible(reading);
  waiting_->setVisible(reading);
}

void HierarchyView::rebuild() {
  using Type = HierarchyRowsModel::Type;
  using Entry = HierarchyRowsModel::Entry;
  // The rows point into the hierarchy that was just replaced: they go before
  // anything can ask one of them for its data.
  rows_->reset({});
  // Runs while the list is empty. It has to come before the entries are built, because
  // instrumentEntries() reads the usage stored here.
  refreshUsage();
  const auto& hierarchy = model_.hierarchy.get();
  showWaiting();
  header_->setVisible(hierarchy.has_value());
  std::vector<Entry> entries;
  if (hierarchy) {
    const auto addNodes = [&](const Node& root) {
      std::vector<HierarchyOutline::Row> rows;
      HierarchyOutline::flatten(root, 0, collapsed_, rows);
      for (const auto& row : rows)
        entries.push_back({Type::node, row.node->id, HierarchyOutline::name(*row.node), row.node, row.depth,
                           HierarchyOutline::look(*row.node).symbol, {}});
    };
    // Without a top module a line of text takes the tree's place; the unused modules and the
    // issues still follow it.
    if (!hierarchy->root) {
      entries.push_back({Type::noTop, "noTop", std::string(HierarchyOutline::noTopText), nullptr, 0, {}, {}});
    } else {
      addNodes(*hierarchy->root);
      // The instruments stand directly after the root's subtree and disappear when the root is
      // collapsed. toggle() relies on this position when it removes and restores them.
      if (!collapsed_.contains(hierarchy->root->id))
        for (auto& entry : instrumentEntries()) entries.push_back(std::move(entry));
    }
    if (!hierarchy->unused.empty()) {
      entries.push_back({Type::header, "header:unused", tr("Not in the Design").toStdString(), nullptr, 0, {}, {}});
      for (const auto& tree : hierarchy->unused) addNodes(tree);
    }
    if (const auto issues = HierarchyOutline::issueRows(*hierarchy); !issues.empty()) {
      entries.push_back({Type::header, "header:issues", tr("Issues").toStdString(), nullptr, 0, {}, {}});
      for (const auto& issue : issues) entries.push_back({Type::issue, issue.id, issue.text, nullptr, 0, issue.symbol, {}});
    }
  }
  rows_->reset(std::move(entries));
}

// The instrument cores' rows: only for a core the last build has usage of.
std::vector<HierarchyEntry> HierarchyView::instrumentEntries() const {
  std::vector<HierarchyEntry> entries;
  for (const auto& instrument : instruments)
    if (rows_->usageOf(std::string(instrument.path)))
      entries.push_back({HierarchyRowsModel::Type::instrument, instrument.path, tr(instrument.title).toStdString(),
                         nullptr, 0, instrument.symbol, tr(instrument.help).toStdString()});
  return entries;
}

// The last build's usage, read once per change rather than per painted row.
void HierarchyView::refreshUsage() {
  rows_->usage = builds_.lastInstanceUsage();
  rows_->capacity = builds_.usageCapacity();
  rows_->kinds = rows_->usage ? BuildModel::usageKinds(*rows_->usage) : std::vector<CellKind>{};
  // A missing or unreadable preference counts as lut. shownKind() then chooses with the kinds that
  // this build has at hand, so the kind shown can differ from the stored one without changing it.
  const CellKind stored = kindFromText(preferences_.get<std::string>(resourceKindKey)).value_or(CellKind::lut);
  rows_->shownKind = HierarchyOutline::shownKind(rows_->kinds, stored);
  rows_->stale = model_.usageIsStale.get();
  kinds_->clear();
  for (CellKind kind : rows_->kinds)
    kinds_->addItem(QString::fromStdString(HierarchyOutline::cellKindTitle(kind)), QString::fromStdString(kindText(kind)));
  // The box was just refilled, so the shown kind is found again by its text; a position from
  // before may now belong to another kind.
  if (rows_->shownKind) kinds_->setCurrentIndex(kinds_->findData(QString::fromStdString(kindText(*rows_->shownKind))));
  kinds_->setVisible(!rows_->kinds.empty());
  rows_->changedAll();
}

// Opens or closes a node in place, without a reset of the list. If the id has a row, that row must
// belong to a node, since its children are read when it opens.
void HierarchyView::toggle(const std::string& id) {
  using Type = HierarchyRowsModel::Type;
  const int row = rows_->rowOf(id);
  // erase() returns 0 when the node was open, and then it becomes collapsed. This happens before
  // the row is checked, so a node that is not shown now still has its new state at the next
  // rebuild.
  if (!collapsed_.erase(id)) collapsed_.insert(id);
  if (row < 0) return;
  auto& entries = rows_->entries;
  const auto& entry = entries[std::size_t(row)];
  // Compared by address: entries point at the hierarchy's own nodes, so only the row of the root
  // itself can match.
  const bool isRoot = model_.hierarchy.get() && model_.hierarchy->value().root && entry.node == &*model_.hierarchy->value().root;
  // Only the rows below the node change; the rest keep their place.
  int end = row + 1;
  // The subtree ends at the first row that is no deeper. For a node of depth 1 in row 4, followed
  // by depths 2, 3, 2 and 1, end stops at 8 and rows 5 to 7 go. A header also ends it, and for the
  // root the instrument rows are included.
  while (end < int(entries.size()) &&
         ((entries[std::size_t(end)].type == Type::node && entries[std::size_t(end)].depth > entry.depth) ||
          (isRoot && entries[std::size_t(end)].type == Type::instrument)))
    ++end;
  rows_->eraseRows(row + 1, end);
  if (!collapsed_.contains(id)) {
    std::vector<HierarchyOutline::Row> flat;
    const Node* node = entry.node;
    const int depth = entry.depth;
    // Nodes inside that were collapsed earlier are still in collapsed_, so they come back closed.
    for (const auto& child : node->children) HierarchyOutline::flatten(child, depth + 1, collapsed_, flat);
    std::vector<HierarchyEntry> added;
    for (const auto& each : flat)
      added.push_back({Type::node, each.node->id, HierarchyOutline::name(*each.node), each.node, each.depth,
                       HierarchyOutline::look(*each.node).symbol, {}});
    if (isRoot)
      for (auto& instrumentEntry : instrumentEntries()) added.push_back(std::move(instrumentEntry));
    // From here on neither entry nor id may be read: both can refer to an element of the vector,
    // which may move as it grows. The row number stays correct because the new rows go in below
    // it.
    rows_->insertRows(row + 1, std::move(added));
  }
  rows_->changedRow(row);
}

// Marks the row and opens what it stands for: the declaration of a module, the recorded place of
// another node, or the place of an issue.
void HierarchyView::select(const std::string& id) {
  // The old row is looked up before selected_ changes, so that it is repainted without its
  // highlight.
  const int before = selected_ ? rows_->rowOf(*selected_) : -1;
  selected_ = id;
  rows_->changedRow(before);
  rows_->changedRow(rows_->rowOf(id));
  const auto& hierarchy = model_.hierarchy.get();
  if (!hierarchy) return;
  if (const Node* node = HierarchyOutline::find(*hierarchy, id)) {
    // Over a diagram, the module's own diagram when the netlist has one.
    if (const auto* module = std::get_if<Node::Module>(&node->kind))
      model_.openModuleFromHierarchy(node->type, module->file, module->line);
    else if (node->file) model_.revealInEditor(*node->file, node->line);
    return;
  }
  // An id that matches no node may be that of an issue. One without a file is just selected.
  for (const auto& issue : HierarchyOutline::issueRows(*hierarchy))
    if (issue.id == id) {
      if (issue.file) model_.revealInEditor(*issue.file, issue.line);
      return;
    }
}

void HierarchyView::reveal() {
  const auto request = model_.revealedHierarchyNode.get();
  if (!request) return;
  // The request was copied above and is cleared before it is carried out, so it is served once,
  // and a call nested in this one finds nothing to do.
  model_.revealedHierarchyNode.set(std::nullopt);
  // Despite its name this is a copy of the collapsed ids, from which the ancestors are to be
  // removed. The rows are rebuilt only if that changed the set, as rows hidden until now do not
  // exist in the list.
  std::set<std::string> expanded = collapsed_;
  HierarchyOutline::expandAncestors(*request, expanded);
  if (expanded != collapsed_) {
    collapsed_ = std::move(expanded);
    rebuild();
  }
  // The id is kept as the selection even when no row has it; the row is then highlighted once a
  // rebuild brings it in. Scrolling needs an existing row.
  const int before = selected_ ? rows_->rowOf(*selected_) : -1;
  selected_ = *request;
  rows_->changedRow(before);
  const int row = rows_->rowOf(*request);
  rows_->changedRow(row);
  if (row >= 0) list_->scrollTo(rows_->index(row), QAbstractItemView::PositionAtCenter);
}

void HierarchyView::clicked(const QModelIndex& index, const QPoint& position) {
  using Type = HierarchyRowsModel::Type;
  if (!index.isValid()) return;
  const auto& entry = rows_->entries[std::size_t(index.row())];
  switch (entry.type) {
    case Type::node: {
      // The same sum as in paint(). At depth 2, a click from 40 up to 53 pixels right of the row's
      // left edge toggles the node, and one elsewhere selects it. A node without children has no
      // chevron, so a click there selects too.
      const int chevron = list_->visualRect(index).left() + 4 + 8 + entry.depth * indentStep;
      if (!entry.node->children.empty() && position.x() >= chevron && position.x() < chevron + indentStep)
        return toggle(entry.id);
      return select(entry.id);
    }
    case Type::issue: return select(entry.id);
    case Type::instrument: {
      // Selected, but there is nothing to open.
      const int before = selected_ ? rows_->rowOf(*selected_) : -1;
      selected_ = entry.id;
      rows_->changedRow(before);
      rows_->changedRow(index.row());
      return;
    }
    default: return;
  }
}

// ---- Context menus ---------------------------------------------------------

void HierarchyView::fillMenu(QMenu& menu, const std::string& id) {
  // The row is found again by id, and an id without a row adds nothing to the menu.
  const int row = rows_->rowOf(id);
  if (row < 0) return;
  const auto& entry = rows_->entries[std::size_t(row)];
  if (entry.type == HierarchyRowsModel::Type::issue) return fillIssueMenu(menu, id);
  // Setting the top module is offered on the first row of a tree outside the design. Its children
  // have a depth above 0, and the design's own root has no "unused:" in front of its id.
  if (entry.type == HierarchyRowsModel::Type::node)
    fillNodeMenu(menu, *entry.node, entry.depth == 0 && entry.id.starts_with("unused:"));
}

void HierarchyView::fillNodeMenu(QMenu& menu, const Node& node, bool offersSetTopModule) {
  // The answer may come after the window has closed, so the files model is touched only while the
  // workspace can still be locked.
  const auto reportFailure = [weak = model_.weakly(&model_), &files = files_](std::optional<std::string> failure) {
    if (const auto model = weak.lock(); model && failure) files.fileActionFailure.set(*failure);
  };
  if (offersSetTopModule) {
    menu.addAction(tr("Set as Top Module"), this,
                   [this, type = node.type, reportFailure] { files_.setTopModule(type, reportFailure); });
    menu.addSeparator();
  }
  // A missing module has no declaration to edit, test or probe, so its menu holds the ways to
  // supply it instead.
  if (std::holds_alternative<Node::Missing>(node.kind)) return fillMissingModuleMenu(menu, node);
  if (!std::holds_alternative<Node::Module>(node.kind)) return;
  if (node.instanceName && node.file) {
    // The statement that instantiates it, where a click opens the declaration.
    menu.addAction(tr("Show Instance in %1").arg(QString::fromStdString(node.file->filename().string())), this,
                   [this, id = node.id, file = *node.file, line = node.line] {
                     // Moves the selection as select() does, but without calling it, since
                     // select() would open the module and not the statement that creates the
                     // instance.
                     const int before = selected_ ? rows_->rowOf(*selected_) : -1;
                     selected_ = id;
                     rows_->changedRow(before);
                     rows_->changedRow(rows_->rowOf(id));
                     model_.revealInEditor(file, line);
                   });
    menu.addSeparator();
  }
  // A generated module is known by the file that declares it.
  if (const auto declarations = model_.moduleIndex.get()->declarationsByModule(); declarations.contains(node.type))
    FileActionsMenu::addEditBlockItem(menu, generatedBlocks_, declarations.at(node.type).front().file);
  // The node is copied into the action. The hierarchy can be replaced while the menu is open, and
  // a reference into it would then dangle.
  menu.addAction(tr("Write Testbench for \u201C%1\u201D with Claude").arg(QString::fromStdString(node.type)), this,
                 [this, node] { problems_.writeTestbenchWithAgent(node); });
  addSignalMenus(menu, node);
  // A trailing divider of the last group is dropped.
  if (!menu.actions().isEmpty() && menu.actions().back()->isSeparator()) menu.removeAction(menu.actions().back());
}

// The instance's own signals: Probe Signal offers each of them, Drive
// Signal those virtual inputs can drive; one already chosen is disabled.
void HierarchyView::addSignalMenus(QMenu& menu, const DesignHierarchy::Node& node) {
  const auto& project = model_.project.get();
  // Modules outside the design have no signals in the built circuit, so neither submenu is offered
  // for them.
  if (!project || node.id.starts_with("unused:")) return;
  const auto candidates = LogicAnalyzerSettings::nodeSignals(node, model_.moduleIndex.get().value(), project->project.top);
  if (candidates.empty()) return;
  // Each item below copies the function it needs out of this local object, which is gone when the
  // item is chosen.
  const auto action = ProbeAction::forWorkspace(model_, logicAnalyzer_, virtualInputs_);
  const auto& analyzer = project->project.logicAnalyzer;
  auto* probe = menu.addMenu(tr("Probe Signal"));
  for (const auto& signal : candidates) {
    auto* item = probe->addAction(signalMenuLabel(signal), this, [act = action.probe, path = signal.path] { act(path); });
    // A signal the analyzer captures already stays in the list, but cannot be chosen again.
    item->setEnabled(!(analyzer && analyzer->captures(signal.path)));
  }
  std::unordered_set<std::string> drivable;
  for (const auto& signal : virtualInputs_.drivableSignals()) drivable.insert(signal.path);
  const auto& inputs = project->project.virtualInputs;
  QMenu* drive = nullptr;
  // A part without Virtual Inputs shows why instead of signals to drive.
  const bool anyDrivable = std::ranges::any_of(candidates, [&](const auto& signal) { return drivable.contains(signal.path); });
  // The reason appears only if one of these signals could otherwise be driven; for an instance
  // with none, the submenu is left out entirely.
  if (const auto unavailable = virtualInputs_.unavailableReason(); unavailable && anyDrivable) {
    drive = menu.addMenu(tr("Drive Signal"));
    drive->setToolTipsVisible(true);
    auto* reason = drive->addAction(tr("Not available for this project"));
    reason->setToolTip(QString::fromStdString(*unavailable));
    reason->setEnabled(false);
    return;
  }
  for (const auto& signal : candidates) {
    if (!drivable.contains(signal.path)) continue;
    // The submenu is created with its first signal, so an empty one never appears.
    if (!drive) drive = menu.addMenu(tr("Drive Signal"));
    auto* item = drive->addAction(signalMenuLabel(signal), this, [act = action.drive, path = signal.path] { act(path); });
    item->setEnabled(!(inputs && containsVirtualInput(inputs->inputs, signal.path)));
  }
}

// Offers the ways to supply a missing module, nearest first: project files listed for it that are
// not built, library cores that provide it, files from elsewhere, and last a new module. The final
// two are there even when the first two find nothing.
void HierarchyView::fillMissingModuleMenu(QMenu& menu, const Node& node) {
  const auto& unbuilt = model_.unbuiltModules.get();
  if (const auto found = unbuilt.find(node.type); found != unbuilt.end())
    for (const auto& path : found->second)
      menu.addAction(tr("Add %1 to the Project").arg(QString::fromStdString(path)), this, [this, path] {
        files_.addSourcePath(path,
                             [weak = model_.weakly(&model_), &files = files_](std::optional<std::string> failure) {
                               if (const auto model = weak.lock(); model && failure)
                                 files.fileActionFailure.set(*failure);
                             });
      });
  for (const auto& core : ModuleProviders::coresProviding(node.type, projectCores_.coreLibrary()->cores))
    menu.addAction(
        tr("Add Library Core \u201C%1\u201D").arg(QString::fromStdString(core.manifest.name)), this,
        [this, id = core.id()] {
          projectCores_.addCore(
              id, std::nullopt, std::nullopt, [weak = model_.weakly(&model_), &files = files_](CoreAddOutcome outcome) {
                // Locked before the outcome is looked at, because the core may finish being added
                // after the window is gone. Outcomes other than a failure are not reported here.
                const auto model = weak.lock();
                if (const auto* failed = std::get_if<CoreAddOutcome::Failed>(&outcome.result); model && failed)
                  files.fileActionFailure.set(failed->message);
              });
        });
  menu.addAction(tr("Add Files to Project\u2026"), this, [this] { FileActionsMenu::addFiles(files_, this); });
  menu.addSeparator();
  menu.addAction(tr("Create Module \u201C%1\u201D").arg(QString::fromStdString(node.type)), this,
                 [this, node] { files_.createMissingModule(node); });
}

void HierarchyView::fillIssueMenu(QMenu& menu, const std::string& issueID) {
  const auto& hierarchy = model_.hierarchy.get();
  // Without a root there is no tree in which to look for the missing instance, so the issue gets
  // no menu.
  if (!hierarchy || !hierarchy->root) return;
  std::optional<std::string> module;
  for (const auto& issue : HierarchyOutline::issueRows(*hierarchy))
    if (issue.id == issueID) module = issue.missingModule;
  // Issues that are not about a missing module add no items.
  if (!module) return;
  // Only the design itself is searched, not the modules outside it.
  const Node* found = nullptr;
  // Goes depth first and stops at the first missing node of that type, so with several such
  // instances the menu acts for the topmost one. The lambda receives itself as an argument in
  // order to recurse.
  const auto walk = [&](const auto& self, const Node& node) -> void {
    if (found) return;
    if (std::holds_alternative<Node::Missing>(node.kind) && node.type == *module) {
      found = &node;
      return;
    }
    for (const auto& child : node.children) self(self, child);
  };
  walk(walk, *hierarchy->root);
  if (found) fillMissingModuleMenu(menu, *found);
}

bool HierarchyView::eventFilter(QObject* watched, QEvent* event) {
  // Acts on the release of the left button; the right one is left to the context menu. The event
  // is passed on afterwards, so the list still does its own handling.
  if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) clicked(list_->indexAt(mouse->position().toPoint()), mouse->position().toPoint());
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quarnel
