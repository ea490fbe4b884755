/*
 * Builds Qt's own file dialog from a request, runs it and hands back the chosen paths. choose()
 * and chooseOne() go through make(), which sets mode, folder and selection and lets present()
 * rearrange the finished dialog, and then through run(). The rearranging relies on the grid and
 * the object names inside Qt's widget dialog; where a part isn't found, that step is left out and
 * the dialog still works. The start folder falls back from the wanted one to the last added one to
 * the home folder.
 */
#include "support/FileChooser.hpp"

#include "support/Preferences.hpp"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>
#include <array>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// Qt's dialog lays its parts out in a grid from the top row down: every
// part moves down a row, and the message takes the top one whole.
void putMessageAbove(QFileDialog& dialog, const QString& message) {
  auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
  if (!grid || message.isEmpty()) return;
  struct Placed {
    QLayoutItem* item;
    int row, column, rows, columns;
  };
  std::vector<Placed> placed;
  std::vector<int> stretches;
  for (int row = 0; row < grid->rowCount(); ++row) stretches.push_back(grid->rowStretch(row));
  // The position has to be read before takeAt(), which removes the item from the grid and leaves
  // it to us until addItem() gives it back. Index 0 is right each time, as the remaining items
  // move up.
  while (grid->count() > 0) {
    Placed part{};
    grid->getItemPosition(0, &part.row, &part.column, &part.rows, &part.columns);
    part.item = grid->takeAt(0);
    placed.push_back(part);
  }
  auto* label = new QLabel(message, &dialog);
  label->setObjectName("chooserMessage");
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  grid->addWidget(label, 0, 0, 1, -1);
  for (const auto& part : placed) grid->addItem(part.item, part.row + 1, part.column, part.rows, part.columns);
  grid->setRowStretch(0, 0);
  // Stretches belong to rows, not items, so they move down as well: what row 1 had goes to row 2.
  // Row 0 gets none, so that spare height goes to the list and not to the message.
  for (std::size_t row = 0; row < stretches.size(); ++row) grid->setRowStretch(int(row) + 1, stretches[row]);
}

// The detail list's columns at widths their usual contents fit at the
// dialog's font, and the dialog as wide as the places beside them and the
// columns together.
void fitFourColumns(QFileDialog& dialog) {
  auto* tree = dialog.findChild<QTreeView*>("treeView");
  if (!tree || !tree->header()) return;
  const QFontMetrics metrics(tree->font());
  // The date as the list writes it (the locale's short form, which may
  // name the month), or as a long one that does, whichever is wider.
  const QString date = QLocale::system().toString(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)),
                                                  QLocale::ShortFormat);
  const QString longDate = QStringLiteral("30 Sep 2026 23:59:59");
  const std::array samples{QStringLiteral("a_descriptive_module_name.sv"), QStringLiteral("1023.9 KiB"),
                           QStringLiteral("GTKWave dump file"),
                           metrics.horizontalAdvance(date) > metrics.horizontalAdvance(longDate) ? date : longDate};
  auto* header = tree->header();
  int columns = 0;
  for (int column = 0; column < std::min(int(samples.size()), header->count()); ++column) {
    // Three average characters are added for the cell's padding: at 7 pixels a character, a sample
    // 180 wide gives a column of 201. Measuring with the tree's own font keeps this right when the
    // font size changes.
    const int width = metrics.horizontalAdvance(samples[std::size_t(column)]) + 3 * metrics.averageCharWidth();
    header->resizeSection(column, width);
    columns += width;
  }
  int places = 0;
  // The places take the larger of the sidebar's hint and the splitter's first pane, so neither a
  // narrow hint nor a small pane makes the sum too short.
  if (auto* sidebar = dialog.findChild<QWidget*>("sidebar")) places = sidebar->sizeHint().width();
  if (auto* splitter = dialog.findChild<QSplitter*>("splitter"))
    if (const auto sizes = splitter->sizes(); !sizes.isEmpty()) places = std::max(places, sizes.front());
  const int margins = 8 * metrics.averageCharWidth() + tree->verticalScrollBar()->sizeHint().width();
  // The dialog only grows here: with places 150, columns 600 and margins 70 it becomes 820 wide,
  // unless it was wider already.
  dialog.resize(std::max(dialog.width(), places + columns + margins), std::max(dialog.height(), 24 * metrics.height()));
}

}  // namespace

void FileChooser::present(QFileDialog& dialog, const QString& title, const QString& message) {
  // The native dialog has neither the grid nor the child widgets used below, so this comes first.
  // Call it once per dialog: a second call with a message would push everything down another row.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setWindowTitle(title);
  dialog.setViewMode(QFileDialog::Detail);
  putMessageAbove(dialog, message);
  fitFourColumns(dialog);
}

std::unique_ptr<QFileDialog> FileChooser::make(QWidget* parent, const Request& request) {
  auto dialog = std::make_unique<QFileDialog>(parent);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  switch (request.kind) {
    case Kind::file: dialog->setFileMode(QFileDialog::ExistingFile); break;
    case Kind::files: dialog->setFileMode(QFileDialog::ExistingFiles); break;
    case Kind::newFile:
      // AnyFile accepts a name that doesn't exist yet, which the two modes above refuse.
      dialog->setFileMode(QFileDialog::AnyFile);
      dialog->setAcceptMode(QFileDialog::AcceptSave);
      break;
    case Kind::folder:
      dialog->setFileMode(QFileDialog::Directory);
      dialog->setOption(QFileDialog::ShowDirsOnly);
      break;
  }
  if (!request.filter.isEmpty()) dialog->setNameFilter(request.filter);
  dialog->setDirectory(QString::fromStdString(startFolder(request.folder).string()));
  // A bare name is looked up in the dialog's current folder, so this must follow setDirectory().
  if (!request.selected.isEmpty()) dialog->selectFile(request.selected);
  if (!request.accept.isEmpty()) dialog->setLabelText(QFileDialog::Accept, request.accept);
  present(*dialog, request.title, request.message);
  return dialog;
}

bool FileChooser::run(QFileDialog& dialog) {
  // A set hook replaces exec() altogether. choose() still reads the selection from the dialog
  // afterwards, so the hook has to select its files there and return true to have them used.
  if (shown) return shown(dialog);
  return dialog.exec() == QDialog::Accepted;
}

std::vector<fs::path> FileChooser::choose(QWidget* parent, const Request& request) {
  const auto dialog = make(parent, request);
  std::vector<fs::path> chosen;
  if (!run(*dialog)) return chosen;
  for (const auto& file : dialog->selectedFiles()) chosen.emplace_back(file.toStdString());
  return chosen;
}

std::optional<fs::path> FileChooser::chooseOne(QWidget* parent, const Request& request) {
  auto chosen = choose(parent, request);
  if (chosen.empty()) return std::nullopt;
  return std::move(chosen.front());
}

fs::path FileChooser::startFolder(const fs::path& wanted) {
  std::error_code error;
  // An empty or relative path fails the first test and falls through, so the working directory
  // never decides the start. The error_code overload makes an unreadable path count as no folder
  // instead of throwing.
  if (wanted.is_absolute() && fs::is_directory(wanted, error)) return wanted;
  if (auto added = lastAddedFolder()) return *added;
  return QDir::homePath().toStdString();
}

std::optional<fs::path> FileChooser::lastAddedFolder() {
  const auto folder = Preferences::shared().get<std::string>(addedFolderKey);
  std::error_code error;
  // Checked at each reading, because the folder may have been deleted or unmounted since it was
  // stored.
  if (!folder || !fs::path(*folder).is_absolute() || !fs::is_directory(*folder, error)) return std::nullopt;
  return fs::path(*folder);
}

void FileChooser::rememberAddedFolder(const fs::path& folder) {
  // A relative folder is ignored, and the one remembered before it stays.
  if (folder.is_absolute()) Preferences::shared().set(addedFolderKey, folder.string());
}

}  // namespace quarnel
