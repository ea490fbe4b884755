/*
 * Keeps one window's list, detail page, editor sheet and alerts in step with a shared model. User
 * actions mostly change the model rather than the widgets; the observers set up in the constructor
 * then call fillList, showDetail, followEditor or showError. The sheet and the error alert need a
 * visible window, so both methods return early while it is hidden and showEvent runs them again.
 * The page, sheet and alert sit in QPointers because Qt deletes them on its own schedule, and a
 * null pointer means that none is shown.
 */
#include "boards/BoardsWindow.hpp"

#include "boards/BoardDetailView.hpp"
#include "boards/BoardEditorSheet.hpp"
#include "devices/DeviceDatabase.hpp"
#include "build/BuildLook.hpp"
#include "support/AlertWidth.hpp"
#include "support/FileChooser.hpp"
#include "support/WindowPlacement.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace quarnel {

namespace {

// Board rows store their id under this role. Section headers and the hint row have nothing there,
// which is how a click on them is told from a click on a board.
constexpr int boardIDRole = Qt::UserRole + 1;

// The QPointer turns null when the window is destroyed, so a closed window reads as no window and
// open() makes a new one.
QPointer<BoardsWindow>& openWindow() {
  static QPointer<BoardsWindow> window;
  return window;
}

}  // namespace

std::function<std::optional<std::filesystem::path>(QWidget*)> BoardsWindow::constraintsFileChooser;

std::optional<std::filesystem::path> BoardsWindow::chooseConstraintsFile(QWidget* parent) {
  if (constraintsFileChooser) return constraintsFileChooser(parent);
  return FileChooser::chooseOne(parent, {.title = tr("Import from Constraints File"),
                                         .message = tr("Choose a constraints file with the board's pins."),
                                         .filter = tr("Constraints files (*.pcf *.lpf *.cst *.ccf *.xdc)")});
}

BoardsWindow& BoardsWindow::open(BoardLibraryModel& model) {
  auto& window = openWindow();
  // The model argument matters only when a window is made here; a window that is already open
  // keeps the model it was built with.
  if (!window) {
    window = new BoardsWindow(model);
    window->setAttribute(Qt::WA_DeleteOnClose);
    WindowPlacement::centreOverActiveWindow(*window);
  }
  window->show();
  window->raise();
  window->activateWindow();
  // Raised after the window, since activating the window alone could leave the sheet without the
  // focus.
  if (auto* sheet = window->editorSheet()) {
    sheet->raise();
    sheet->activateWindow();
  }
  return *window;
}

BoardsWindow* BoardsWindow::current() { return openWindow(); }

BoardsWindow::BoardsWindow(BoardLibraryModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model) {
  setObjectName("boardsWindow");
  setWindowTitle(tr("Boards"));
  resize(980, 640);
  setMinimumSize(760, 480);
  // As the project windows' Close Window and the Settings window.
  connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, &QWidget::close);

  auto* toolbar = new QToolBar;
  auto* importAction = toolbar->addAction(tr("Import from Constraints File…"), this, &BoardsWindow::importFromFile);
  importAction->setToolTip(tr("Make a board from a .pcf, .lpf, .cst, .ccf or .xdc file"));
  importAction->setObjectName("importBoard");
  auto* newAction = toolbar->addAction(tr("New Board…"), this, [this] { model_.newBoard(); });
  newAction->setToolTip(tr("Define a board for your own PCB"));
  newAction->setObjectName("newBoard");

  // The text is set before textChanged is connected, so restoring the model's search does not
  // write it back.
  search_ = new QLineEdit(qText(*model.search));
  search_->setPlaceholderText(tr("Search Boards"));
  search_->setClearButtonEnabled(true);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { model_.search.set(text.toStdString()); });

  items_ = new QStandardItemModel(this);
  list_ = new QTreeView;
  list_->setObjectName("boardList");
  list_->setModel(items_);
  list_->setHeaderHidden(true);
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(list_, &QTreeView::clicked, this, [this](const QModelIndex& index) {
    // The id is invalid for a header or the hint row, and the selection then stays as it was.
    const auto id = index.data(boardIDRole);
    if (id.isValid()) model_.selection.set(id.toString().toStdString());
  });

  auto* sidebar = new QWidget;
  auto* sidebarLayout = new QVBoxLayout(sidebar);
  sidebarLayout->setContentsMargins(6, 6, 6, 10);
  sidebarLayout->addWidget(search_);
  sidebarLayout->addWidget(list_, 1);
  sidebar->setMinimumWidth(220);

  detail_ = new QStackedWidget;
  auto* empty = new QLabel(tr("<b>No Board Selected</b><br>Choose a board, or create one for your own PCB."));
  empty->setObjectName("noBoardSelected");
  empty->setAlignment(Qt::AlignCenter);
  // The placeholder must be added first: showDetail returns to it as index 0.
  detail_->addWidget(empty);
  auto* splitter = new QSplitter;
  splitter->addWidget(sidebar);
  splitter->addWidget(detail_);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({260, 720});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(toolbar);
  layout->addWidget(splitter, 1);

  // A new search refills only the list. A change of the store or of the selection can alter the
  // entry being shown as well, so those two also rebuild the detail page.
  subscriptions_.push_back(model.search.observe([this] { fillList(); }));
  subscriptions_.push_back(model.store().observe([this] {
    fillList();
    showDetail();
  }));
  subscriptions_.push_back(model.selection.observe([this] {
    fillList();
    showDetail();
  }));
  subscriptions_.push_back(model.editor.observe([this] { followEditor(); }));
  subscriptions_.push_back(model.errorMessage.observe([this] { showError(); }));
  // The first fill is done by hand. The editor and the error are left to showEvent, because the
  // window is not visible yet.
  fillList();
  showDetail();
}

void BoardsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The editor and an alert are shown over the window, so only once it is.
  followEditor();
  showError();
  if (sheet_) {
    sheet_->raise();
    sheet_->activateWindow();
  }
}

// Searches by object name through the whole widget tree below the window; null when there is no
// such button.
QPushButton* BoardsWindow::button(const char* name) const { return findChild<QPushButton*>(name); }

// Rebuilds every row from the model. Clearing the items also loses the view's current row, so the
// index of the selected board is noted on the way and set again at the end. Rows are only
// appended, so the noted index stays right.
void BoardsWindow::fillList() {
  items_->clear();
  QModelIndex selected;
  for (const auto section : BoardLibraryModel::allSections) {
    const auto entries = model_.entries(section);
    // An empty section is left out, except the user's own, which keeps its header and gets a hint
    // row instead of boards.
    if (entries.empty() && section != BoardLibraryModel::Section::mine) continue;
    auto* header = new QStandardItem(qText(std::string(BoardLibraryModel::title(section))));
    // Enabled but not selectable: the header is drawn normally and cannot become the selected row.
    header->setFlags(Qt::ItemIsEnabled);
    QFont font = header->font();
    font.setBold(true);
    header->setFont(font);
    header->setForeground(QColor(128, 128, 128));
    items_->appendRow(header);
    if (entries.empty()) {
      auto* none = new QStandardItem(tr("None yet \u2014 use New Board…"));
      none->setFlags(Qt::NoItemFlags);
      items_->appendRow(none);
    }
    for (const auto& entry : entries) {
      const auto& database = DeviceDatabase::shared();
      // Two lines: the name, then the vendor and the part.
      auto* row = new QStandardItem(
          qText(entry.board.name + "\n" + entry.board.vendor + " \u00B7 " +
                BoardLibraryModel::partSummary(entry.board.target, database ? &*database : nullptr)));
      row->setData(qText(entry.board.id), boardIDRole);
      row->setToolTip(qText(entry.board.id));
      row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      items_->appendRow(row);
      if (*model_.selection == entry.board.id) selected = row->index();
    }
  }
  // When the search hides the selected board, no row is marked but the model keeps its selection.
  // Setting the current index does not emit clicked, so refilling never writes to the model.
  if (selected.isValid()) list_->setCurrentIndex(selected);
  else list_->clearSelection();
}

// Replaces the page rather than updating it, and leaves the placeholder showing when nothing is
// selected.
void BoardsWindow::showDetail() {
  const auto entry = model_.selectedEntry();
  if (page_) {
    detail_->removeWidget(page_);
    // Deleted later, not at once, because the call may come from a button on this very page whose
    // signal is still being handled.
    page_->deleteLater();
    page_ = nullptr;
  }
  detail_->setCurrentIndex(0);
  if (!entry) return;
  const auto& database = DeviceDatabase::shared();
  // The callback holds its own copy of the entry, as the local one ends with this method. An
  // action therefore applies to the board the page shows.
  page_ = new BoardDetailView(*entry, database ? &*database : nullptr, [this, entry = *entry](BoardDetailView::Action action) {
    switch (action) {
      case BoardDetailView::Action::edit:
        if (entry.source.isUser()) model_.edit(entry);
        break;
      case BoardDetailView::Action::duplicate: model_.duplicate(entry); break;
      case BoardDetailView::Action::remove: askDelete(entry); break;
    }
  });
  detail_->addWidget(page_);
  detail_->setCurrentWidget(page_);
}

// Makes the sheet match the model's draft. No draft closes the sheet, a draft without a sheet
// opens one, and a draft with another id does both in one call: the old sheet goes, sheet_ becomes
// null and the code below builds the new one.
void BoardsWindow::followEditor() {
  if (!isVisible()) return;
  const auto& editor = *model_.editor;
  if (sheet_ && (!editor || sheet_->editorID() != editor->id)) {
    // Disconnected before closing, so that close() does not run the finished handler below and
    // touch the model from within its own change.
    sheet_->disconnect(this);
    sheet_->close();
    sheet_->deleteLater();
    sheet_ = nullptr;
  }
  if (!editor || sheet_) return;
  sheet_ = new BoardEditorSheet(model_, this);
  sheet_->setAttribute(Qt::WA_DeleteOnClose);
  const auto id = editor->id;
  // Every way of closing without saving drops the draft of this sheet.
  connect(sheet_, &QDialog::finished, this, [this, id] {
    // The id check spares a newer draft that has taken this one's place; if the draft is already
    // gone, nothing is left to clear.
    if (*model_.editor && model_.editor->value().id == id) model_.editor.set(std::nullopt);
  });
  sheet_->open();
}

void BoardsWindow::showError() {
  // One alert at a time: while another is open, the message is not shown and stays in the model.
  if (!isVisible() || !*model_.errorMessage || alert_) return;
  alert_ = new QMessageBox(QMessageBox::Warning, tr("Boards"), qText(**model_.errorMessage), QMessageBox::Ok, this);
  alert_->setAttribute(Qt::WA_DeleteOnClose);
  alert_->setWindowModality(Qt::WindowModal);
  // Clearing the message keeps showEvent from showing it again. The observer then calls showError
  // once more, which returns because there is no message.
  connect(alert_, &QMessageBox::finished, this, [this] { model_.errorMessage.set(std::nullopt); });
  alert_->open();
}

// The alert opens without blocking, so this method returns before the answer. The handler
// therefore copies the entry instead of keeping the reference.
void BoardsWindow::askDelete(const BoardStore::Entry& entry) {
  if (alert_) return;
  alert_ = new QMessageBox(QMessageBox::Warning, tr("Delete \u201c%1\u201d?").arg(qText(entry.board.name)),
                           tr("Delete \u201c%1\u201d?").arg(qText(entry.board.name)), QMessageBox::NoButton, this);
  alert_->setInformativeText(tr("The board file is removed. Projects created from it keep their constraints."));
  auto* confirm = alert_->addButton(tr("Delete"), QMessageBox::DestructiveRole);
  setReadableWidth(*alert_);
  alert_->addButton(QMessageBox::Cancel);
  alert_->setAttribute(Qt::WA_DeleteOnClose);
  alert_->setWindowModality(Qt::WindowModal);
  // Only the Delete button deletes; Escape and closing answer no.
  connect(alert_, &QMessageBox::buttonClicked, this, [this, confirm, entry](QAbstractButton* clicked) {
    if (clicked != confirm) return;
    // Forgotten before the removal, because showError does nothing while alert_ is set and an
    // error from remove() would otherwise go unseen.
    alert_ = nullptr;
    model_.remove(entry);
  });
  alert_->open();
}

void BoardsWindow::importFromFile() {
  // A cancelled choice gives no path, and the model is then not called.
  if (auto file = chooseConstraintsFile(this)) model_.importConstraints(*file);
}

}  // namespace quarnel
