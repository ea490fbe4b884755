#pragma once
// Every stored conversation of the project, newest first, with a search
// over titles and messages; a row opens its session or offers rename and
// delete. The rename dialog and the delete confirmation are shared with
// the panel's session menu. Sessions change only while the panel is idle.

#include "agent/AgentPanelModel.hpp"

#include <QDialog>

#include <memory>
#include <vector>

class QInputDialog;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quarnel {

class AgentSessionsSheet final : public QDialog {
  Q_OBJECT
 public:
  AgentSessionsSheet(std::shared_ptr<AgentPanelModel> model, QWidget* parent = nullptr);

  struct RowViews {
    SessionStore::Session session;
    QLabel* title;
    QLabel* detail;  ///< date and message count
    QPushButton* open;
    QToolButton* more;
  };
  QLineEdit* searchField() const { return search_; }
  const std::vector<RowViews>& rows() const { return rows_; }
  QLabel* noMatchLabel() const { return noMatch_; }
  QPushButton* doneButton() const { return done_; }

  /// "Rename Session" for `session`, window-modal over `parent`, its field
  /// starting with the session's title.
  static QInputDialog* showRename(std::shared_ptr<AgentPanelModel> model, SessionStore::Session session,
                                  QWidget* parent);
  /// "Delete this session?" for `session`, window-modal over `parent`.
  static QMessageBox* showDelete(std::shared_ptr<AgentPanelModel> model, SessionStore::Session session,
                                 QWidget* parent);
  /// "1 message", "3 messages".
  static QString messageCount(std::size_t count);

 private:
  void rebuild();

  std::shared_ptr<AgentPanelModel> model_;
  QLineEdit* search_;
  QWidget* list_;
  QVBoxLayout* listColumn_;
  QLabel* noMatch_;
  QPushButton* done_;
  std::vector<RowViews> rows_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
