#pragma once
// The Virtual Inputs panel of a project window: the switch that builds
// them in, the design signals taken over with the value each holds after
// a build, the clock writes reach the design on, the problems of the
// choice, Build & Program, and, once a build has them, the controls that
// switch, set, pulse and read the inputs on the running board. Every
// change is stored in the project at once; the panel keeps only the texts
// typed and not yet applied.

#include "instruments/VirtualInputControls.hpp"
#include "instruments/VirtualInputSettings.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QVBoxLayout;

namespace quarnel {

class DeferredCall;
class ProgrammingModel;
class ProjectBoardModel;
class VirtualInputsModel;

class VirtualInputsView final : public QWidget {
  Q_OBJECT
 public:
  VirtualInputsView(WorkspaceContext& model, VirtualInputsModel& virtualInputs, ProjectBoardModel& projectBoard,
                    ProgrammingModel& programming, QWidget* parent = nullptr);
  ~VirtualInputsView() override;

  /// Shows the panel in a project window's editor area; harmless when repeated.
  static void registerMaker();
  /// Draws again from the model now.
  void rebuild();

 private:
  QWidget* section(const QString& title);
  void addSignals();
  void addClock();
  void addProblems();
  void addBoard(const VirtualInputLayout& layout);
  void addBottomBar();
  void store(bool enabled, std::vector<VirtualInputSettings::Input> inputs, std::optional<std::string> clock);
  void commitDefault(const std::string& path, const std::optional<std::int64_t>& width, const QString& text);
  void setDefault(const std::string& path, std::optional<std::uint64_t> value);
  /// The project's settings, or the empty ones.
  VirtualInputSettings settings() const;

  WorkspaceContext& model_;
  VirtualInputsModel& virtualInputs_;
  ProjectBoardModel& projectBoard_;
  ProgrammingModel& programming_;
  /// Texts typed into the default fields and not yet committed, and the
  /// refusal shown under a row.
  std::map<std::string, QString> defaults_;
  std::map<std::string, QString> defaultProblems_;
  /// Texts typed into the on-board fields and not yet applied, and why an
  /// applied one was refused.
  VirtualInputControls::Drafts boardDrafts_;
  QWidget* content_ = nullptr;
  QVBoxLayout* sections_ = nullptr;
  QWidget* bottom_ = nullptr;
  std::unique_ptr<DeferredCall> redraw_;
  std::unique_ptr<VirtualInputControls> controls_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
