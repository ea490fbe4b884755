/*
 * Lets the user search the library, look at a core and add it to the project. The sheet keeps the
 * selection as a core id, not as a row, so it survives each new search and each new library
 * snapshot; the list model holds a copy of it for painting. refresh() runs when the project or the
 * library changes and redoes the list, the details and the footer in that order, because the later
 * two look the core up in the snapshot that the list step fetches. Adding is asynchronous: its
 * outcome is kept in added_ or failure_, and the footer is drawn from these.
 */
#include "library/AddCoreSheet.hpp"

#include "build/BuildLook.hpp"
#include "library/CoreAdding.hpp"
#include "library/CoreDetailsPane.hpp"
#include "library/CoreTexts.hpp"
#include "library/LicenceBadge.hpp"
#include "support/QtText.hpp"
#include "workspace/ProjectCoresModel.hpp"

#include <QAbstractListModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel {

namespace {

// What a core row gives its painter besides its name.
enum CoreRowRole { coreDetailRole = Qt::UserRole + 1, coreLicenceRole, coreInProjectRole, coreSelectedRole };

}  // namespace

/// The listed cores with what their rows show.
class AddCoreSheet::Rows final : public QAbstractListModel {
 public:
  // Not owned: the pointers come from the search in the sheet's current snapshot and have to be
  // replaced whenever that snapshot is.
  std::vector<const LibraryCore*> cores;
  // Changing this sends no model signal. refresh() fills it before refreshList() resets the model,
  // and that reset makes the view ask for the rows again.
  std::set<std::string> inProject;
  // The sheet's selection_ repeated for the painter; select() sets both and repaints the view
  // itself.
  std::optional<std::string> selection;
  std::optional<std::string> language;

  // A flat list: a row has no children, so a valid parent has to give 0.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(cores.size()); }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= int(cores.size())) return {};
    const auto& core = *cores[std::size_t(index.row())];
    const bool recorded = inProject.contains(core.id());
    switch (role) {
      case Qt::DisplayRole: return CoreTexts::displayName(core.manifest, language);
      case Qt::ToolTipRole: return recorded ? tr("In the project") : QVariant();
      case coreDetailRole: return qText(core.id() + " " + core.manifest.version);
      // The badge shows this id, and the painter derives the licence kind from it again to choose
      // the colour.
      case coreLicenceRole: return qText(SPDXLicence::kindOf(core.manifest.licence).id);
      case coreInProjectRole: return recorded;
      case coreSelectedRole: return selection && *selection == core.id();
      default: return {};
    }
  }

  // The reset makes the view forget its current row, so the caller has to set it again.
  void reset(std::vector<const LibraryCore*> shown) {
    beginResetModel();
    cores = std::move(shown);
    endResetModel();
  }

  // Gives -1 for a core that the search or the family filter has left out, which callers use to
  // tell whether it is listed.
  int rowOf(const std::string& id) const {
    for (std::size_t row = 0; row < cores.size(); ++row)
      if (cores[row]->id() == id) return int(row);
    return -1;
  }

  // An invalid index has row -1 and so gives null, like a row past the end.
  const LibraryCore* core(int row) const { return row >= 0 && row < int(cores.size()) ? cores[std::size_t(row)] : nullptr; }

  // Without Q_OBJECT this class would inherit the tr() of its Qt base and look its texts up in the
  // wrong context; this one uses the sheet's.
  static QString tr(const char* text) { return QCoreApplication::translate("AddCoreSheet", text); }
};

namespace {

// sizeHint() and paint() both lay the row out from these, so the height asked for and the height
// drawn stay the same.
constexpr int rowInsetX = 8, rowInsetY = 5, rowLineGap = 2;

QFont rowNameFont(const QFont& base) {
  QFont font = base;
  font.setWeight(QFont::Medium);
  return font;
}

QFont rowDetailFont(const QFont& base) {
  QFont font = fixedFont();
  font.setPointSizeF(base.pointSizeF() * 0.82);
  return font;
}

QFont rowBadgeFont(const QFont& base) {
  QFont font = base;
  font.setPointSizeF(base.pointSizeF() * 0.82);
  font.setWeight(QFont::Medium);
  return font;
}

/// Draws a row as two lines on a rounded plate that marks the selection:
/// painting rows rather than making widgets keeps a long list quick to open.
class CoreRowDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Must not depend on the row, because the list is told that all items have one size. The badge
  // counts 2 pixels more than its text. With text heights of 16 for the name, 13 for the detail
  // and 12 for the badge, a row takes 5 + 16 + 2 + 14 + 5 = 42.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    const QFontMetrics name(rowNameFont(option.font)), detail(rowDetailFont(option.font)),
        badge(rowBadgeFont(option.font));
    return {option.rect.width(), rowInsetY * 2 + name.height() + rowLineGap + std::max(detail.height(), badge.height() + 2)};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // The selection comes from the model and not from the option's state, since the view itself
    // runs without a selection.
    if (index.data(coreSelectedRole).toBool()) {
      QColor accent = option.palette.color(QPalette::Highlight);
      accent.setAlphaF(0.18f);
      QPainterPath path;
      path.addRoundedRect(plate, 6, 6);
      painter->fillPath(path, accent);
    }
    const QRect inner = option.rect.adjusted(rowInsetX, rowInsetY, -rowInsetX, -rowInsetY);
    const QColor text = option.palette.color(QPalette::Text);
    const QColor secondary = option.palette.color(QPalette::PlaceholderText);

    const QFont nameFont = rowNameFont(option.font);
    const QFontMetrics nameMetrics(nameFont);
    painter->setFont(nameFont);
    painter->setPen(text);
    const QString mark = index.data(coreInProjectRole).toBool() ? symbolGlyph("checkmark.circle.fill") : QString();
    // The room for the mark is set aside before the name is shortened, so a long name can't push
    // it out of the row. A mark 14 wide takes 20 with its gap, which leaves 208 of 228 for the
    // name.
    const int markWidth = mark.isEmpty() ? 0 : nameMetrics.horizontalAdvance(mark) + 6;
    const QString name = nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                inner.width() - markWidth);
    QRect nameRect(inner.left(), inner.top(), inner.width(), nameMetrics.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (!mark.isEmpty()) {
      painter->setPen(secondary);
      painter->drawText(nameRect.adjusted(nameMetrics.horizontalAdvance(name) + 6, 0, 0, 0),
                        Qt::AlignLeft | Qt::AlignVCenter, mark);
    }

    const QFont detailFont = rowDetailFont(option.font), badgeFont = rowBadgeFont(option.font);
    const QFontMetrics detailMetrics(detailFont), badgeMetrics(badgeFont);
    // QRect::bottom() is the last row of pixels inside, one less than top plus height. A name at 5
    // with height 16 ends at 20, and the second line starts at 20 + 1 + 2 = 23.
    const int secondTop = nameRect.bottom() + 1 + rowLineGap;
    const int lineHeight = std::max(detailMetrics.height(), badgeMetrics.height() + 2);
    const QString licence = index.data(coreLicenceRole).toString();
    const int badgeWidth = badgeMetrics.horizontalAdvance(licence) + 10;
    painter->setFont(detailFont);
    painter->setPen(secondary);
    // The licence comes first: the detail is shortened to what the badge and a gap of 6 leave, and
    // to nothing when the badge alone fills the line.
    const QString detail = detailMetrics.elidedText(index.data(coreDetailRole).toString(), Qt::ElideRight,
                                                    std::max(0, inner.width() - badgeWidth - 6));
    // As wide as the shortened text and no wider, so the badge follows right after the words
    // instead of standing at the row's edge.
    const QRect detailRect(inner.left(), secondTop, detailMetrics.horizontalAdvance(detail), lineHeight);
    painter->drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter, detail);

    const auto kind = SPDXLicence::kindOf(licence.toStdString()).kind;
    const QColor tone = LicenceBadge::colour(kind, option.palette);
    QColor fill = tone;
    fill.setAlphaF(0.18f);
    // right() is the last pixel inside, so adding 7 leaves a gap of 6: a detail from 8 with width
    // 100 ends at 107 and the badge starts at 114. Its width is cut at the inner edge and never
    // falls below 0.
    const QRectF badge(detailRect.right() + 7, secondTop + (lineHeight - badgeMetrics.height() - 2) / 2.0,
                       std::min(badgeWidth, std::max(0, inner.right() - detailRect.right() - 6)),
                       badgeMetrics.height() + 2);
    QPainterPath capsule;
    capsule.addRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    painter->fillPath(capsule, fill);
    painter->setFont(badgeFont);
    painter->setPen(tone);
    // A badge at full width is 10 wider than its text, so taking 6 off shortens only a licence
    // whose badge was cut.
    painter->drawText(badge, Qt::AlignCenter, badgeMetrics.elidedText(licence, Qt::ElideRight, int(badge.width()) - 6));
    painter->restore();
  }
};

}  // namespace

AddCoreSheet::AddCoreSheet(std::shared_ptr<WorkspaceContext> workspace, ProjectCoresModel& projectCores,
                           LibraryStore& store, QWidget* parent)
    : QDialog(parent),
      workspace_(std::move(workspace)),
      projectCores_(projectCores),
      store_(store),
      language_(CoreTexts::currentLanguageCode()) {
  setObjectName("addCoreSheet");
  setWindowTitle(tr("Add Core"));
  setWindowModality(Qt::WindowModal);
  setFixedSize(820, 560);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);

  auto* picker = new QWidget(this);
  picker->setFixedWidth(260);
  auto* pickerColumn = new QVBoxLayout(picker);
  pickerColumn->setContentsMargins(10, 10, 10, 10);
  pickerColumn->setSpacing(8);
  search_ = new QLineEdit(picker);
  search_->setObjectName("search");
  search_->setPlaceholderText(tr("Search cores"));
  search_->setAccessibleName(tr("Search"));
  search_->setClearButtonEnabled(true);
  pickerColumn->addWidget(search_);
  onlyTested_ = new QCheckBox(picker);
  onlyTested_->setObjectName("onlyTested");
  QFont callout = onlyTested_->font();
  callout.setPointSizeF(callout.pointSizeF() * 0.95);
  onlyTested_->setFont(callout);
  pickerColumn->addWidget(onlyTested_);

  auto* listArea = new QWidget(picker);
  auto* stack = new QGridLayout(listArea);
  stack->setContentsMargins(0, 0, 0, 0);
  list_ = new QListView(listArea);
  list_->setObjectName("cores");
  list_->setFrameShape(QFrame::NoFrame);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setSpacing(1);
  // Lets the view measure one row for all, which holds because the delegate's size ignores the
  // index.
  list_->setUniformItemSizes(true);
  // The chosen core is kept by id and painted by the delegate. The view still has a current row,
  // which the keyboard moves.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setMouseTracking(true);
  list_->viewport()->setAutoFillBackground(false);
  rows_ = new Rows;
  rows_->setParent(this);
  rows_->language = language_;
  list_->setModel(rows_);
  list_->setItemDelegate(new CoreRowDelegate(list_));
  stack->addWidget(list_, 0, 0);
  empty_ = secondaryLabel(QString(), listArea);
  empty_->setObjectName("emptyList");
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  // The label shares the grid cell with the list and lies over it, so the mouse has to pass
  // through to the list.
  empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
  stack->addWidget(empty_, 0, 0);
  pickerColumn->addWidget(listArea, 1);
  row->addWidget(picker);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::VLine);
  divider->setFrameShadow(QFrame::Sunken);
  row->addWidget(divider);
  details_ = new CoreDetailsPane(workspace_, projectCores_, this);
  row->addWidget(details_, 1);
  column->addLayout(row, 1);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  column->addWidget(line);
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(12, 12, 12, 12);
  footer->setSpacing(10);
  statusSymbol_ = new QLabel(this);
  footer->addWidget(statusSymbol_, 0, Qt::AlignVCenter);
  status_ = new QLabel(this);
  status_->setObjectName("status");
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  status_->setFont(callout);
  footer->addWidget(status_, 1);
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName("cancel");
  add_ = new QPushButton(tr("Add to Project"), this);
  add_->setObjectName("addToProject");
  copy_ = new QPushButton(tr("Copy Instantiation"), this);
  copy_->setObjectName("copyInstantiation");
  done_ = new QPushButton(tr("Done"), this);
  done_->setObjectName("done");
  for (auto* button : {cancel_, add_, copy_, done_}) {
    // Push buttons in a dialog are auto-default otherwise, and the focused one would take over
    // Return; refreshFooter() names the default button instead.
    button->setAutoDefault(false);
    footer->addWidget(button);
  }
  column->addLayout(footer);

  connect(search_, &QLineEdit::textChanged, this, [this] { narrowed(); });
  connect(onlyTested_, &QCheckBox::toggled, this, [this] { narrowed(); });
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (const auto* core = rows_->core(index.row())) select(core->id());
  });
  // The current row also moves without a click, by the arrow keys while the list has the focus.
  // The comparison skips a core that is already selected.
  connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
    if (const auto* core = rows_->core(index.row()); core && (!selection_ || *selection_ != core->id()))
      select(core->id());
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);
  connect(add_, &QPushButton::clicked, this, [this] { addSelected(); });
  connect(copy_, &QPushButton::clicked, this, [this] { copyInstantiation(); });

  const auto changed = [this] { refresh(); };
  subscriptions_.push_back(workspace_->project.observe(changed));
  // New module information concerns the details only, so the list and its position are left alone.
  subscriptions_.push_back(workspace_->moduleIndex.observe([this] { refreshDetails(); }));
  storeSubscription_ = store_.observe(changed);

  // Has to come before the first selection, as it fetches the snapshot and fills the rows.
  refresh();
  // The first core is shown from the start.
  if (!selection_ && !rows_->cores.empty()) select(rows_->cores.front()->id());
  search_->setFocus();
}

AddCoreSheet::~AddCoreSheet() = default;

// The ids in the order shown, after the search text and the family filter.
std::vector<std::string> AddCoreSheet::results() const {
  std::vector<std::string> ids;
  for (const auto* core : rows_->cores) ids.push_back(core->id());
  return ids;
}

// An id that isn't listed still becomes the selection; only the current row then stays where it
// was. A failure belongs to the attempt before, so it goes when a core is selected.
void AddCoreSheet::select(const std::string& id) {
  selection_ = id;
  failure_.reset();
  rows_->selection = id;
  if (const int row = rows_->rowOf(id); row >= 0) {
    // Keeps setCurrentIndex() from coming back here through currentChanged. The view misses that
    // signal as well, which is why it is repainted by hand below.
    const QSignalBlocker quiet(list_->selectionModel());
    list_->setCurrentIndex(rows_->index(row));
  }
  list_->viewport()->update();
  refreshDetails();
  refreshFooter();
}

// Searches the whole library and not the listed rows, so a core hidden by the filter is still
// found and its details stay up. Null without a selection, before the first snapshot, or when the
// library has no such core.
const LibraryCore* AddCoreSheet::selectedCore() const {
  if (!selection_ || !snapshot_) return nullptr;
  return snapshot_->library->core(*selection_);
}

void AddCoreSheet::refresh() {
  const auto& project = workspace_->project.get();
  // The filter needs the project's device family, so without a project the box is hidden, and
  // refreshList() ignores it even if it is checked.
  onlyTested_->setVisible(bool(project));
  if (project) onlyTested_->setText(tr("Only tested on %1").arg(CoreTexts::familyName(project->project.target.family)));
  rows_->inProject.clear();
  if (project && project->project.cores)
    for (const auto& entry : *project->project.cores) rows_->inProject.insert(entry.id);
  refreshList();
  refreshDetails();
  refreshFooter();
}

// Fetches a new snapshot and lists what matches in it. It leaves selection_ alone even when the
// core is no longer listed; narrowed() is what moves it.
void AddCoreSheet::refreshList() {
  // From here until the reset below the rows still point into the snapshot just replaced, so
  // nothing in between may read them.
  snapshot_ = store_.snapshotFor(projectCores_.coreLibrary());
  const auto& project = workspace_->project.get();
  std::optional<std::string> family;
  if (project && onlyTested_->isChecked()) family = project->project.target.family;
  rows_->reset(snapshot_->search(search_->text().toStdString(), family));
  if (selection_) {
    // The row is only put back after the reset, which isn't a new choice, so select() must not
    // run.
    const QSignalBlocker quiet(list_->selectionModel());
    if (const int row = rows_->rowOf(*selection_); row >= 0) list_->setCurrentIndex(rows_->index(row));
  }
  // The text tells a library without any cores from a search that found none.
  const bool none = rows_->cores.empty();
  empty_->setVisible(none);
  if (none)
    empty_->setText(snapshot_->library->cores.empty() ? tr("No library packs are installed.") : tr("No core matches."));
}

// Runs when the user changes the search or the filter. With one core selected and a search that
// lists only others, the first of those is selected. When nothing matches, the selection stays,
// and the footer is redrawn because canAdd() now refuses it.
void AddCoreSheet::narrowed() {
  refreshList();
  // What Return adds is what the list shows: a selection the search hid
  // gives way to the first match.
  if (!rows_->cores.empty() && (!selection_ || rows_->rowOf(*selection_) < 0)) select(rows_->cores.front()->id());
  else refreshFooter();
}

void AddCoreSheet::refreshDetails() { details_->showCore(selectedCore(), language_); }

// Draws one of three states: added, failed or plain. Success is tested first, so it wins over a
// failure. Once a core is added, Cancel and Add give way to Copy and Done, and the default button
// changes with them.
void AddCoreSheet::refreshFooter() {
  const bool added = bool(added_);
  if (added_) {
    statusSymbol_->setText(symbolGlyph("checkmark.circle.fill"));
    tintedLabel(statusSymbol_, BuildPresentation::Tone::green);
    status_->setText(tr("Added %1 with %2 files to src/lib and sim/lib. Instantiate it in your design.")
                         .arg(qText(added_->core))
                         .arg(added_->files.size()));
  } else if (failure_) {
    statusSymbol_->setText(symbolGlyph("exclamationmark.triangle.fill"));
    tintedLabel(statusSymbol_, BuildPresentation::Tone::orange);
    status_->setText(sentenceText(*failure_));
  } else {
    statusSymbol_->clear();
    status_->clear();
  }
  cancel_->setVisible(!added);
  add_->setVisible(!added);
  copy_->setVisible(added);
  done_->setVisible(added);
  copy_->setText(copied_ ? tr("Copied") : tr("Copy Instantiation"));
  (added ? done_ : add_)->setDefault(true);
  (added ? add_ : done_)->setDefault(false);

  add_->setEnabled(canAdd());
}

bool AddCoreSheet::canAdd() const {
  // A selection the filter hides from an empty list isn't what the user
  // sees as chosen: there is nothing to add.
  const auto* core = selectedCore();
  if (!core || isAdding_ || rows_->inProject.contains(core->id()) || rows_->rowOf(core->id()) < 0) return false;
  const auto& project = workspace_->project.get();
  // Without a project there is no target to check the core against, so the placement doesn't count
  // against it.
  return !project || !CoreAdding::placementRefusal(*core, project->project.target);
}

// Asks canAdd() again because both the button and Return lead here; it also makes sure that
// selection_ holds a value. All state is set before addCore() is called and nothing follows the
// call, so it doesn't matter how soon the outcome arrives.
void AddCoreSheet::addSelected() {
  if (!canAdd()) return;
  // Makes canAdd() refuse until the outcome is in, so refreshFooter() disables the button and a
  // second add can't start.
  isAdding_ = true;
  failure_.reset();
  refreshFooter();
  projectCores_.addCore(*selection_, std::nullopt, std::nullopt, [sheet = QPointer(this)](CoreAddOutcome outcome) {
    // Closing the sheet doesn't stop the add; its outcome goes with the sheet.
    if (!sheet) return;
    sheet->isAdding_ = false;
    // A declined add sets neither field: the footer goes back to plain and the core can be added
    // again.
    std::visit(Overloaded{[&](const AddedCore& added) { sheet->added_ = added; },
                          [&](const CoreAddOutcome::Failed& failed) { sheet->failure_ = failed.message; },
                          [](const CoreAddOutcome::Declined&) {}},
               outcome.result);
    // Redoes the whole sheet and not just the footer, so that the mark for cores in the project is
    // up to date as well.
    sheet->refresh();
  });
}

void AddCoreSheet::copyInstantiation() {
  // The snippet comes with the outcome of the add, so there is nothing to copy before.
  if (!added_) return;
  auto* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(qText(added_->snippet));
  // Changes the button's text to show that the copy was made.
  copied_ = true;
  refreshFooter();
}

void AddCoreSheet::keyPressEvent(QKeyEvent* event) {
  // Return adds the selected core, or ends the sheet once it was added,
  // wherever the focus is in the sheet.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    auto* button = added_ ? done_ : add_;
    if (button->isVisible() && button->isEnabled()) button->click();
    // Accepted even when the button can't be pressed, so that Return does nothing then instead of
    // reaching the dialog's own handling.
    return event->accept();
  }
  // The arrows step through the list while typing in the search field.
  if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && !rows_->cores.empty()) {
    // -1 when nothing is selected or the selected core isn't listed; either arrow then goes to the
    // first row.
    const int row = selection_ ? rows_->rowOf(*selection_) : -1;
    const int last = int(rows_->cores.size()) - 1;
    // Stops at both ends and doesn't wrap: in a list of 5, Down on row 4 gives 5, which is held at
    // 4, and Up on row 0 stays at 0.
    const int next = row < 0 ? 0 : std::clamp(row + (event->key() == Qt::Key_Down ? 1 : -1), 0, last);
    select(rows_->cores[std::size_t(next)]->id());
    // select() moves the current row with signals blocked, so the view doesn't follow by itself
    // and is scrolled here.
    list_->scrollTo(rows_->index(next));
    return event->accept();
  }
  // Leaves the remaining keys to the dialog, among them Escape, which closes it.
  QDialog::keyPressEvent(event);
}

}  // namespace quarnel
