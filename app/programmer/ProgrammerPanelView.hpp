#pragma once
// The Programmer panel of a project window: the board and how it is
// reached, the choice between USB and the Wi-Fi routes, the Program rows
// with their command previews, the stored secrets with Forget, where the
// flash data land and the programmer settings. Drawn from ProgrammerPanel
// whenever the model changes; every button calls a model operation.

#include "workspace/ProgrammerPanel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QWidget>

#include <vector>

class QPushButton;
class QVBoxLayout;

namespace quarnel {

class BuildModel;
class DeferredCall;
class ProgrammingModel;
class ProjectBoardModel;

class ProgrammerPanelView final : public QWidget {
  Q_OBJECT
 public:
  ProgrammerPanelView(WorkspaceContext& model, ProjectBoardModel& projectBoard, ProgrammingModel& programming,
                      BuildModel& builds, QWidget* parent = nullptr);
  ~ProgrammerPanelView() override;

  /// What is drawn now.
  const ProgrammerPanel& shown() const { return shown_; }
  /// Draws again when the model's state changed since the last drawing.
  void refresh();
  /// Shows the panel in a project window's editor area; harmless when repeated.
  static void registerMaker();

 private:
  void rebuild();
  QWidget* section(const QString& title);
  void addBoardSection();
  void addConnectionSection();
  void addProgramSection();
  void addUploadSection();
  void addFlashDataSection();
  void addSettingsSection();
  QWidget* secretRow(const ProgrammerPanel::SecretRow& row);
  void startWrite(ProgrammingTarget target);

  WorkspaceContext& model_;
  ProjectBoardModel& projectBoard_;
  ProgrammingModel& programming_;
  BuildModel& builds_;
  ProgrammerPanel shown_;
  bool drawn_ = false;
  QWidget* content_ = nullptr;
  QVBoxLayout* sections_ = nullptr;
  std::unique_ptr<DeferredCall> redraw_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
