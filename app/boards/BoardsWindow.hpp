#pragma once
// The application's one Boards window: the board library in its three
// sections with a search field, the selected board's details, and the
// editor of a new, imported, copied or edited user board. Everything it
// shows lives in the shared board library model, so the search and the
// selection survive closing the window.

#include "boards/BoardEditorSheet.hpp"
#include "workspace/BoardLibraryModel.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;

namespace quarnel {

class BoardsWindow final : public QWidget {
  Q_OBJECT
 public:
  /// Shows the window over the model, made on first use, and raises it.
  static BoardsWindow& open(BoardLibraryModel& model);
  /// The open window, if any.
  static BoardsWindow* current();

  /// Asks for one constraints file; none when the user cancels. Tests
  /// put their own answer in `constraintsFileChooser`.
  static std::optional<std::filesystem::path> chooseConstraintsFile(QWidget* parent);
  static std::function<std::optional<std::filesystem::path>(QWidget*)> constraintsFileChooser;

  explicit BoardsWindow(BoardLibraryModel& model, QWidget* parent = nullptr);

  QTreeView* list() const { return list_; }
  QLineEdit* searchField() const { return search_; }
  BoardEditorSheet* editorSheet() const { return sheet_; }
  /// The delete confirmation or error alert shown now, if any.
  QMessageBox* alert() const { return alert_; }
  /// The detail column's action buttons: "edit", "showInFileManager",
  /// "duplicate", "delete" (those the selected board's origin allows).
  QPushButton* button(const char* name) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fillList();
  void showDetail();
  void followEditor();
  void showError();
  void askDelete(const BoardStore::Entry& entry);
  void importFromFile();

  BoardLibraryModel& model_;
  QLineEdit* search_;
  QTreeView* list_;
  QStandardItemModel* items_;
  QStackedWidget* detail_;
  QPointer<QWidget> page_;
  QPointer<BoardEditorSheet> sheet_;
  QPointer<QMessageBox> alert_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
