/*
 * Shows one row for each connected device that needs the user's attention: recognised boards,
 * adapters that several boards share, and packs that would add support. Model changes ask redraw_
 * for a refresh, which recomputes the prompt and rebuilds the rows only when the prompt differs
 * from shown_. Progress of an identification or install isn't part of the prompt, so those
 * observers rebuild directly. Notices take a separate path into a message box. Clicks go back to
 * the models, whose changes then redraw the rows.
 */
#include "window/ConnectedBoardsPromptView.hpp"

#include "build/BuildLook.hpp"
#include "packs/BoardStore.hpp"
#include "devices/DeviceDatabase.hpp"
#include "programmers/ChipIdentifier.hpp"
#include "settings/UnverifiedInstallQuestion.hpp"
#include "support/SettingsStore.hpp"
#include "support/UserFolders.hpp"
#include "usb/USBMonitor.hpp"
#include "workspace/ConnectedBoardsIdentification.hpp"
#include "workspace/PackagesModel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quarnel {

namespace {

// Scales the label's own font rather than setting a fixed size, so the glyph follows the text
// size: a 10 pt font gives a 16 pt symbol.
QLabel* symbolOf(const std::string& symbol, QWidget* parent) {
  auto* label = tintedLabel(new QLabel(symbolGlyph(symbol), parent), BuildPresentation::Tone::accent);
  QFont big = label->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  label->setFont(big);
  return label;
}

}  // namespace

// packages, settings and startProject may each be empty; without packages no installs or catalog
// changes are observed and the prompt is computed from the library alone.
ConnectedBoardsPromptView::ConnectedBoardsPromptView(USBMonitor& monitor, BoardStore& store,
                                                     ConnectedBoardsIdentification& identification,
                                                     PackagesModel* packages, SettingsStore* settings,
                                                     std::function<void(const std::string&)> startProject,
                                                     QWidget* parent)
    : QWidget(parent), monitor_(monitor), store_(store), identification_(identification), packages_(packages),
      settings_(settings),
      startProject_(std::move(startProject)), redraw_(std::make_unique<DeferredCall>(this, [this] { refresh(); })) {
  setObjectName("connectedBoards");
  setFixedWidth(440);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::AlternateBase);
  rows_ = new QVBoxLayout(this);
  rows_->setContentsMargins(14, 14, 14, 14);
  rows_->setSpacing(8);
  const auto later = [this] { redraw_->request(); };
  subscriptions_.push_back(monitor_.devices.observe(later));
  subscriptions_.push_back(store_.observe(later));
  subscriptions_.push_back(identification_.revision.observe(later));
  // Goes to rebuild() because refresh() would stop at its equality check: which adapter is being
  // identified is not an input of the prompt.
  subscriptions_.push_back(identification_.identifying.observe([this] { rebuild(); }));
  subscriptions_.push_back(identification_.notice.observe([this] { showNotice(); }));
  if (packages_) {
    subscriptions_.push_back(packages_->results.observe(later));
    subscriptions_.push_back(packages_->installed.observe(later));
    // Install progress isn't compared by refresh() either. Only suggestion rows show it, so
    // without suggestions there is nothing to redraw.
    subscriptions_.push_back(packages_->operations.observe([this] {
      if (!shown_.suggestions.empty()) rebuild();
    }));
    // Takes the same install origin that the Install Pack button passes, so the two must change
    // together.
    new UnverifiedInstallQuestion(*packages_, PackagesModel::InstallOrigin::connectedBoards, this);
  }
  // Draws the state that exists already, without waiting for a first change; a notice raised
  // before this view was built is shown too.
  refresh();
  showNotice();
}

ConnectedBoardsPromptView::~ConnectedBoardsPromptView() = default;

// While the store has no library the prompt stays empty, which hides the view.
void ConnectedBoardsPromptView::refresh() {
  const auto library = store_.library();
  ConnectedBoardsPrompt prompt;
  if (library) {
    prompt = packages_ ? ConnectedBoardsPrompt::of(monitor_.devices.get(), *library, identification_.choices(),
                                                   packages_->catalogEntries(), packages_->installedIDs())
                       : ConnectedBoardsPrompt::of(monitor_.devices.get(), *library, identification_.choices());
    // Runs before the equality check below, so the indexes are considered even when the prompt
    // comes out unchanged.
    refreshIndexesFor(*library);
  }
  // drawn_ lets the first pass through even if the prompt equals the initial shown_; an empty
  // first prompt still has to reach rebuild(), which hides the widget.
  if (drawn_ && prompt == shown_) return;
  shown_ = std::move(prompt);
  drawn_ = true;
  rebuild();
}

// Discards all rows and builds them again from shown_ and the current progress. Nothing may keep a
// pointer to a row across calls.
void ConnectedBoardsPromptView::rebuild() {
  while (auto* item = rows_->takeAt(0)) {
    // Deleted later, not at once, since a rebuild can be set off by a click on a button inside the
    // row being removed. The layout item doesn't own its widget, so it is deleted separately.
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  setVisible(!shown_.isEmpty());
  if (shown_.isEmpty()) return;
  for (const auto& board : shown_.knownBoards) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(symbolOf("cpu", row));
    layout->addWidget(headlineLabel(tr("%1 connected").arg(qText(board.name)), row), 1);
    auto* start = new QPushButton(tr("Start a Project…"), row);
    start->setObjectName(qText("start " + board.id));
    // The handler copies the id, because shown_ can be replaced while the button is still alive.
    connect(start, &QPushButton::clicked, this, [this, id = board.id] { startProject(id); });
    layout->addWidget(start);
    rows_->addWidget(row);
  }
  const auto library = store_.library();
  const auto identifying = identification_.identifying.get();
  for (const auto& detected : shown_.ambiguousDevices) {
    auto* row = new QWidget(this);
    row->setObjectName(qText("adapter " + std::to_string(detected.device.locationID)));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(symbolOf("questionmark.square.dashed", row), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = headlineLabel(qText(detected.device.label()), row);
    // The label comes from the device, and a QLabel would otherwise guess whether to render it as
    // rich text.
    name->setTextFormat(Qt::PlainText);
    texts->addWidget(name);
    auto* why = secondaryLabel(tr("Several boards use this adapter. Identify Chip tells which one it is."), row);
    why->setWordWrap(true);
    texts->addWidget(why);
    top->addLayout(texts, 1);
    column->addLayout(top);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    // Only the adapter being identified shows the busy bar. With locations 5 and 7 connected and 5
    // under way, row 5 has the bar and row 7 keeps its buttons, disabled, so no second
    // identification starts from here.
    if (identifying == detected.device.locationID) {
      auto* busy = new QProgressBar(row);
      busy->setObjectName("identifying");
      // An empty range makes the bar show activity without a percentage.
      busy->setRange(0, 0);
      busy->setFixedSize(48, 8);
      busy->setTextVisible(false);
      actions->addWidget(busy);
    } else {
      auto* identify = new QPushButton(tr("Identify Chip"), row);
      identify->setObjectName("identifyChip");
      identify->setToolTip(tr("Reads the chip's ID over JTAG to tell which board it is."));
      identify->setEnabled(!identifying);
      // The device is copied, but the library and the device database are fetched at the click, so
      // the identification uses what is loaded then; a missing database is passed as null.
      connect(identify, &QPushButton::clicked, this, [this, detected] {
        identification_.identify(detected, store_.library(),
                                 DeviceDatabase::shared() ? &*DeviceDatabase::shared() : nullptr);
      });
      auto* start = new QToolButton(row);
      start->setObjectName("startMenu");
      start->setText(tr("Start a Project"));
      start->setPopupMode(QToolButton::InstantPopup);
      start->setEnabled(!identifying);
      auto* menu = new QMenu(start);
      for (const auto& candidate : detected.candidates) {
        // Falls back to the board's id when there is no library or it has no such entry.
        const auto* entry = library ? library->entry(candidate) : nullptr;
        menu->addAction(qText(entry ? entry->board.name : candidate), this, [this, candidate] { startProject(candidate); });
      }
      start->setMenu(menu);
      actions->addWidget(identify);
      actions->addWidget(start);
    }
    column->addLayout(actions);
    rows_->addWidget(row);
  }
  for (const auto& suggestion : shown_.suggestions) rows_->addWidget(suggestionRow(suggestion));
}

// Requires packages_ to be set, as the install state is read through it unchecked.
QWidget* ConnectedBoardsPromptView::suggestionRow(const PackSuggestion::Suggestion& suggestion) {
  const auto& id = suggestion.entry.release.package.id;
  auto* row = new QWidget(this);
  row->setObjectName(qText("suggestion " + id));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(symbolOf("shippingbox", row), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* name = headlineLabel(tr("%1 connected").arg(qText(suggestion.device.label())), row);
  name->setTextFormat(Qt::PlainText);
  texts->addWidget(name);
  QStringList boards;
  for (const auto& board : suggestion.entry.release.version.boards.value_or(std::vector<std::string>{})) boards << qText(board);
  // Both values go into one arg() call, so a "%2" within a pack's name is not taken for the place
  // of the board list.
  auto* why = secondaryLabel(tr("The pack \u201c%1\u201d has boards for it: %2")
                                 .arg(qText(suggestion.entry.release.package.name.value_or(id)), boards.join(", ")),
                             row);
  why->setTextFormat(Qt::PlainText);
  why->setWordWrap(true);
  texts->addWidget(why);
  if (!suggestion.entry.index.trust.isVerified()) {
    auto* unverified = tintedLabel(new QLabel(tr("Unverified index"), row), BuildPresentation::Tone::orange);
    unverified->setObjectName("unverifiedIndex");
    texts->addWidget(unverified);
  }
  // No operation shows just the button, a running one shows a busy bar in its place, and a failed
  // one shows its message and the button, so the install can be tried again.
  const auto& operations = packages_->operations.get();
  const auto operation = operations.find(id);
  if (operation != operations.end())
    if (const auto* failed = std::get_if<PackagesModel::Failed>(&operation->second)) {
      auto* failure = tintedLabel(new QLabel(qText(failed->message), row), BuildPresentation::Tone::red);
      failure->setObjectName("installFailure");
      failure->setWordWrap(true);
      texts->addWidget(failure);
    }
  layout->addLayout(texts, 1);
  if (operation != operations.end() && std::holds_alternative<PackagesModel::Running>(operation->second)) {
    auto* busy = new QProgressBar(row);
    busy->setObjectName("installing");
    busy->setRange(0, 0);
    busy->setFixedSize(48, 8);
    busy->setTextVisible(false);
    layout->addWidget(busy, 0, Qt::AlignTop);
  } else {
    auto* install = new QPushButton(tr("Install Pack"), row);
    install->setObjectName("installPack");
    // The package is looked up again by its copied id at the click; if it is no longer listed,
    // nothing happens.
    connect(install, &QPushButton::clicked, this, [this, id] {
      if (const auto found = packages_->row(id))
        packages_->install(*found, PackagesModel::InstallOrigin::connectedBoards, false);
    });
    layout->addWidget(install, 0, Qt::AlignTop);
  }
  return row;
}

// Refreshes the package indexes when the devices without a definite board change. With devices 1
// and 2 and only 2 unknown, {2} differs from the initial empty list and starts a refresh; the next
// call finds {2} again and stops. Without this memory, the results of a refresh would lead back
// here and start another.
void ConnectedBoardsPromptView::refreshIndexesFor(const BoardLibrary& library) {
  if (!packages_) return;
  const auto remembered = identification_.choices().choices();
  std::vector<std::uint32_t> unknown;
  for (const auto& device : monitor_.devices.get()) {
    const auto detected = BoardDetection::detect(device, library, std::nullopt, remembered, {});
    // An adapter shared by several boards counts as unknown too, since it is detected but has no
    // single board.
    if (!detected || !detected->board) unknown.push_back(device.locationID);
  }
  if (unknown == unknownLocations_) return;
  unknownLocations_ = std::move(unknown);
  // The list is stored even when it becomes empty, so a device that leaves and returns as unknown
  // can start a refresh again.
  if (!unknownLocations_.empty() && !isTestEnvironment()) packages_->refreshAll(false);
}

// The setting is written before the callback runs, so whatever the callback opens can read it.
void ConnectedBoardsPromptView::startProject(const std::string& board) {
  // The New Project window preselects the board stored here.
  if (settings_) settings_->set(newProjectBoardKey, board);
  if (startProject_) startProject_(board);
}

// One box at a time: while one is open, a change of the notice opens no second.
void ConnectedBoardsPromptView::showNotice() {
  const auto& notice = identification_.notice.get();
  if (!notice || alert_) return;
  alert_ = new QMessageBox(QMessageBox::Information, qText(notice->title), qText(notice->message), QMessageBox::Ok,
                           window());
  alert_->setObjectName("identifyNotice");
  alert_->setWindowModality(Qt::WindowModal);
  alert_->setAttribute(Qt::WA_DeleteOnClose);
  connect(alert_, &QMessageBox::finished, this, [this, id = notice->id] {
    // Clears the notice only if it is still the one this box showed. If box 3 closes after notice
    // 4 has arrived, 4 is kept.
    if (identification_.notice.get() && identification_.notice.get()->id == id) identification_.notice.set(std::nullopt);
  });
  // open() returns at once and blocks only the parent window, so device changes are still handled
  // while the box is up.
  alert_->open();
}

}  // namespace quarnel
