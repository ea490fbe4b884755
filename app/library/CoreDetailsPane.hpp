#pragma once
// The right-hand side of the add-core sheet: what the library knows of the
// selected core, for judging it before adding it: name and description,
// licence and what it asks, measurements per family with the project's
// family marked, whether it can go into the project's part, parameters and
// ports, the cores it needs, its instantiation and its read-me.

#include "library/LibraryCore.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QScrollArea>

#include <memory>

class QLabel;
class QStackedWidget;

namespace quarnel {

class ProjectCoresModel;
class CoreDetailsPane final : public QWidget {
  Q_OBJECT
 public:
  explicit CoreDetailsPane(std::shared_ptr<WorkspaceContext> workspace, ProjectCoresModel& projectCores,
                           QWidget* parent = nullptr);

  /// Shows the core, or "Select a core." without one; the text follows
  /// the project and its design as they are now.
  void showCore(const LibraryCore* core, const std::optional<std::string>& language);

  /// The shown texts by part: "name", "description", "ids", "conditions",
  /// "notTested", "placement", "needs", "instantiation", "readme"; none
  /// when the part isn't shown.
  QLabel* part(const QString& name) const;
  /// The shown row texts of the measurements and of the interface, cells
  /// joined by " | ".
  const QStringList& measuredRows() const { return measured_; }
  const QStringList& interfaceRows() const { return interface_; }
  bool showsPlaceholder() const;

 private:
  QWidget* makeBody(const LibraryCore& core, const std::optional<std::string>& language);

  std::shared_ptr<WorkspaceContext> workspace_;
  ProjectCoresModel& projectCores_;
  QStackedWidget* stack_;
  QLabel* placeholder_;
  QScrollArea* scroll_;
  QStringList measured_;
  QStringList interface_;
};

}  // namespace quarnel
