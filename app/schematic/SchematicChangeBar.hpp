#pragma once
// The bar that tells of a linked KiCad schematic changed on disk and what
// its re-import did: the module written again, with its netlist changes in
// a popup and the agent asked to follow up, or the reason it wasn't. It
// takes no space while there is nothing to tell.

#include "workspace/WorkspaceContext.hpp"

#include <QFrame>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

namespace quarnel {

class SchematicsModel;

/// The netlist changes of one re-import, one row each.
class SchematicChangeList final : public QFrame {
  Q_OBJECT
 public:
  struct Row {
    QString symbol;
    QString text;
    friend bool operator==(const Row&, const Row&) = default;
  };
  static constexpr int width = 380;
  static constexpr int tallest = 320;

  SchematicChangeList(const NetlistDiff& diff, QWidget* parent);
  static Row describe(const NetlistDiff::Change& change);
  QStringList texts() const;

 private:
  QStringList texts_;
};

class SchematicChangeBar final : public QWidget {
  Q_OBJECT
 public:
  SchematicChangeBar(std::shared_ptr<WorkspaceContext> model, SchematicsModel& schematics, QWidget* parent);

  QLabel* messageLabel() const { return message_; }
  QPushButton* showChangesButton() const { return showChanges_; }
  QPushButton* askButton() const { return ask_; }
  QToolButton* dismissButton() const { return dismiss_; }
  /// The open change list; none while closed.
  SchematicChangeList* changeList() const { return list_; }
  bool showsChanges() const { return list_ != nullptr; }

 private:
  void refresh();
  void openChanges();

  std::shared_ptr<WorkspaceContext> model_;
  SchematicsModel& schematics_;
  QLabel* symbol_;
  QLabel* message_;
  QPushButton* showChanges_;
  QPushButton* ask_;
  QToolButton* dismiss_;
  SchematicChangeList* list_ = nullptr;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
