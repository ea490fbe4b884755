/*
 * Turns the packages model into a tab picker, a search field and a list of pack rows. Clicks and
 * typing only set the model's tab and search; its observers then run showTabs and drawRows.
 * drawRows takes a new snapshot of the visible rows, builds the first batch and chooses between
 * list and empty state, and scrolling builds further batches from the same snapshot. A refused
 * index address reaches both the sources section and the empty state through setAddError.
 */
#include "settings/PackagesSettingsView.hpp"

#include "settings/BSDLSettingsSection.hpp"
#include "settings/IndexSourcesSection.hpp"
#include "settings/PackRow.hpp"
#include "settings/SettingsForm.hpp"
#include "settings/UnverifiedInstallQuestion.hpp"
#include "support/QtText.hpp"
#include "support/TextLines.hpp"
#include "support/UserFolders.hpp"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace quarnel {

namespace {

using PacksTab = PackagesModel::Tab;

// Each row is a group of widgets with its own subscriptions to the model, so the batch size bounds
// what one redraw costs.
constexpr std::size_t rowsPerBatch = 60;

QFrame* packListDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

}  // namespace

// The widgets come before the subscriptions, since the observers and the closing rowsChanged use
// members that headerBar and emptyStateWidget set. The last calls draw the state the model already
// has.
PackagesSettingsView::PackagesSettingsView(PackagesModel& model, QWidget* parent, BSDLModel* bsdl)
    : QWidget(parent), model_(model) {
  setObjectName("packagesSettings");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(headerBar());
  layout->addWidget(packListDivider(this));

  list_ = new QScrollArea(this);
  list_->setObjectName("packList");
  list_->setWidgetResizable(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setMinimumHeight(100);
  auto* content = new QWidget(list_);
  rows_ = new QVBoxLayout(content);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  // The stretch holds a short list at the top. It must stay the last item: buildMoreRows inserts
  // before it and drawRows spares it.
  rows_->addStretch(1);
  list_->setWidget(content);
  // Builds the next batch shortly before the end: with a maximum of 1000, from 960 on. New rows
  // raise the maximum, so scrolling on triggers this again.
  connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (value >= list_->verticalScrollBar()->maximum() - 40) buildMoreRows();
  });
  layout->addWidget(list_, 1);
  // The list and the empty state share this space; drawRows keeps just one of them visible.
  layout->addWidget(emptyStateWidget(), 1);
  layout->addWidget(packListDivider(this));
  sources_ = new IndexSourcesSection(model_, [this](const std::optional<std::string>& error) { setAddError(error); }, this);
  layout->addWidget(sources_);
  if (bsdl) {
    layout->addWidget(packListDivider(this));
    bsdl_ = new BSDLSettingsSection(*bsdl, this);
    layout->addWidget(bsdl_);
  }

  const auto rowsChanged = [this] {
    showTabs();
    drawRows();
  };
  subscriptions_.push_back(model_.tab.observe(rowsChanged));
  subscriptions_.push_back(model_.search.observe([this, rowsChanged] {
    // While the user types, the model already matches the field, and setting the text again would
    // move the cursor to the end. The field is written only when the search changed elsewhere, as
    // when addSearchAsIndex empties it.
    if (search_->text().toStdString() != model_.search.get()) search_->setText(QString::fromStdString(model_.search.get()));
    rowsChanged();
  }));
  subscriptions_.push_back(model_.results.observe(rowsChanged));
  subscriptions_.push_back(model_.installed.observe(rowsChanged));
  subscriptions_.push_back(model_.isRefreshing.observe([this] {
    busy_->setVisible(model_.isRefreshing.get());
    refresh_->setEnabled(!model_.isRefreshing.get());
  }));
  new UnverifiedInstallQuestion(model_, PackagesModel::InstallOrigin::settings, this);
  busy_->setVisible(model_.isRefreshing.get());
  refresh_->setEnabled(!model_.isRefreshing.get());
  rowsChanged();
}

QWidget* PackagesSettingsView::headerBar() {
  auto* bar = new QWidget(this);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(10);

  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  tabs_ = new QButtonGroup(bar);
  tabs_->setExclusive(true);
  for (const auto& [tab, title, name] : {std::tuple{PacksTab::available, tr("Available"), "tabAvailable"},
                                         std::tuple{PacksTab::installed, tr("Installed"), "tabInstalled"},
                                         std::tuple{PacksTab::updates, tr("Updates"), "tabUpdates"}}) {
    auto* segment = new QToolButton(bar);
    segment->setObjectName(name);
    segment->setText(title);
    segment->setCheckable(true);
    segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The tab's enum value is the button's id, which lets a click be cast back to a tab, and
    // showTabs and tabButton find the button.
    tabs_->addButton(segment, static_cast<int>(tab));
    segments->addWidget(segment);
  }
  // idClicked fires for clicks but not for setChecked, so showTabs can check a button without
  // setting the model again.
  connect(tabs_, &QButtonGroup::idClicked, this, [this](int id) { model_.tab.set(static_cast<PacksTab>(id)); });
  layout->addLayout(segments);

  search_ = new QLineEdit(bar);
  search_->setObjectName("packSearch");
  search_->setAccessibleName(tr("Search"));
  search_->setPlaceholderText(tr("Search packs, boards and cores"));
  search_->setClearButtonEnabled(true);
  // Filled before the connection below, so the model's own text isn't sent back to it.
  search_->setText(QString::fromStdString(model_.search.get()));
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { model_.search.set(text.toStdString()); });
  layout->addWidget(search_, 1);

  busy_ = SettingsForm::busyBar(bar);
  busy_->setObjectName("refreshing");
  layout->addWidget(busy_);
  auto* refresh = new QToolButton(bar);
  refresh->setObjectName("refresh");
  refresh->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  refresh->setAccessibleName(tr("Refresh"));
  refresh->setToolTip(tr("Download the indexes again"));
  connect(refresh, &QToolButton::clicked, this, [this] { model_.refreshAll(true); });
  refresh_ = refresh;
  layout->addWidget(refresh);
  return bar;
}

QWidget* PackagesSettingsView::emptyStateWidget() {
  empty_ = new QWidget(this);
  empty_->setObjectName("emptyState");
  auto* layout = new QVBoxLayout(empty_);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(8);
  layout->addStretch(1);
  emptyTitle_ = new QLabel(empty_);
  QFont title = emptyTitle_->font();
  title.setPointSizeF(title.pointSizeF() + 3);
  title.setBold(true);
  emptyTitle_->setFont(title);
  emptyTitle_->setAlignment(Qt::AlignCenter);
  layout->addWidget(emptyTitle_);
  emptyDescription_ = SettingsForm::caption({}, SettingsForm::Tone::secondary, empty_);
  emptyDescription_->setAlignment(Qt::AlignCenter);
  layout->addWidget(emptyDescription_);
  addAsIndex_ = new QPushButton(tr("Add as Index"), empty_);
  addAsIndex_->setObjectName("addAsIndex");
  connect(addAsIndex_, &QPushButton::clicked, this, &PackagesSettingsView::addSearchAsIndex);
  layout->addWidget(addAsIndex_, 0, Qt::AlignHCenter);
  emptyAddError_ = SettingsForm::caption({}, SettingsForm::Tone::failure, empty_);
  emptyAddError_->setAlignment(Qt::AlignCenter);
  layout->addWidget(emptyAddError_);
  layout->addStretch(1);
  return empty_;
}

// The group is exclusive, so checking one button unchecks the other. Three updates give "Updates
// (3)", none the plain title.
void PackagesSettingsView::showTabs() {
  tabs_->button(static_cast<int>(model_.tab.get()))->setChecked(true);
  const auto updates = model_.updateCount();
  tabs_->button(static_cast<int>(PacksTab::updates))
      ->setText(updates == 0 ? tr("Updates") : tr("Updates (%1)").arg(updates));
}

// The snapshot and the reset of built_ must come before buildMoreRows, which reads both. Each
// redraw starts again with the first batch, however many rows had been built by scrolling.
void PackagesSettingsView::drawRows() {
  SettingsForm::clearLater(rows_, 1);  // the stretch stays
  visible_ = model_.visibleRows();
  built_ = 0;
  buildMoreRows();
  list_->setVisible(!visible_.empty());
  drawEmptyState();
}

// For 150 visible rows built_ goes from 0 to 60, 120 and 150; after that a call finds nothing left
// and adds nothing.
void PackagesSettingsView::buildMoreRows() {
  const auto end = std::min(visible_.size(), built_ + rowsPerBatch);
  for (; built_ < end; ++built_) {
    auto* row = new PackRow(model_, visible_[built_], list_->widget());
    auto* line = packListDivider(list_->widget());
    // The last index is the stretch's, so the row goes in just before it and the divider then
    // lands between the two.
    rows_->insertWidget(rows_->count() - 1, row);
    rows_->insertWidget(rows_->count() - 1, line);
    // Shown now rather than at the next turn of the event loop, so that
    // the list and its rows agree at once.
    row->show();
    line->show();
  }
}

QAbstractButton* PackagesSettingsView::tabButton(PackagesModel::Tab tab) const {
  return tabs_->button(static_cast<int>(tab));
}

// Returns only rows built so far, so a list of 150 gives 60 at first. The cast skips dividers, and
// the stretch, whose widget is null.
std::vector<PackRow*> PackagesSettingsView::packRows() const {
  std::vector<PackRow*> rows;
  for (int i = 0; i < rows_->count(); ++i)
    if (auto* row = qobject_cast<PackRow*>(rows_->itemAt(i)->widget()); row && !row->isHidden()) rows.push_back(row);
  return rows;
}

void PackagesSettingsView::drawEmptyState() {
  empty_->setVisible(visible_.empty());
  // The texts are marked for translation here and translated at each use, so the static map holds
  // no fixed language. at() throws for a missing key, so a new tab needs an entry.
  static const std::map<PacksTab, std::pair<const char*, const char*>> texts{
      {PacksTab::available,
       {QT_TR_NOOP("No Packs Listed"), QT_TR_NOOP("The indexes list no packs yet, or they couldn't be loaded. "
                                                   "The built-in boards and cores are always there.")}},
      {PacksTab::installed,
       {QT_TR_NOOP("No Packs Installed"), QT_TR_NOOP("Install packs from Available to get more boards, templates and cores.")}},
      {PacksTab::updates,
       {QT_TR_NOOP("Everything Is Up to Date"), QT_TR_NOOP("Installed packs have no newer versions in the indexes.")}}};
  const auto& [title, description] = texts.at(model_.tab.get());
  emptyTitle_->setText(tr(title));
  // An index address takes precedence over the no-match text, and that over the tab's own. A
  // search of blanks alone counts as no search.
  const auto address = PackagesModel::indexAddress(model_.search.get());
  if (address) emptyDescription_->setText(tr("This is the address of an index, not a search."));
  else if (!trimmedBlanks(model_.search.get()).empty()) emptyDescription_->setText(tr("Nothing matches the search."));
  else emptyDescription_->setText(tr(description));
  addAsIndex_->setVisible(address.has_value());
  emptyAddError_->setText(addError_ ? sentenceText(*addError_) : QString());
  // The refusal shows only while the search is still an address, though addError_ is kept.
  emptyAddError_->setVisible(address && addError_);
}

// Checks the address itself, as it can be called without the button. A refusal leaves the search
// text for correction; success passes on an empty error, which clears an earlier one, before the
// search is emptied.
void PackagesSettingsView::addSearchAsIndex() {
  const auto address = PackagesModel::indexAddress(model_.search.get());
  if (!address) return;
  const auto refusal = model_.addSource(*address, "");
  setAddError(refusal);
  if (!refusal) model_.search.set("");
}

void PackagesSettingsView::setAddError(const std::optional<std::string>& error) {
  addError_ = error;
  sources_->showAddError(error);
  drawEmptyState();
}

void PackagesSettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Runs each time the view is shown, except under test, where showing it starts no refresh.
  if (!isTestEnvironment()) model_.refreshAll(false);
}

}  // namespace quarnel
