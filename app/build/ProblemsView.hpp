#pragma once
// The Problems tab: the last run's error message with its fix, or why there
// is nothing to list, or the problems of the last run and of typing, most
// severe first, each explained with its fixes. Rows are made a page at a
// time as the list scrolls, so a long list explains only what is shown.

#include "build/BuildLook.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QScrollArea>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace quarnel {

class ProblemsModel;
class SimulationModel;

class ProblemsView final : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int pageSize = 100;

  /// `openSettings` opens the application's settings on a tab.
  ProblemsView(std::shared_ptr<WorkspaceContext> model, ProblemsModel& problems, SimulationModel& simulation,
               std::function<void(const QString& tab)> openSettings, QWidget* parent = nullptr);
  /// Rebuilds the content from the model now.
  void rebuild();
  /// The selected row's key ("b0", "t3").
  const QString& selected() const { return selected_; }
  /// Rows made so far.
  int madeRows() const { return made_; }

 private:
  struct Section {
    QString letter;
    std::vector<BuildDiagnostic> problems;
  };
  void showMessage(const std::string& message, const std::optional<ProblemFix>& fix);
  /// The run's error message, its fix and, after a simulation without a
  /// testbench, the offer to write one.
  void addMessage(QVBoxLayout* stack, const std::string& message, const std::optional<ProblemFix>& fix);
  void showEmpty();
  /// "Last Build", "Last Simulation" or "Last Programming".
  static QString lastSectionTitle(WorkspaceContext::Activity activity);
  void makeMoreRows();
  QWidget* makeRow(const BuildDiagnostic& problem, const QString& key);
  /// Whether the agent's CLI may be there: not once it is known missing
  /// (the first call starts the look for it).
  static bool hasAgent();
  void perform(const ProblemFix& fix);
  void select(const QString& key);

  std::shared_ptr<WorkspaceContext> model_;
  ProblemsModel& problems_;
  SimulationModel& simulation_;
  std::function<void(const QString&)> openSettings_;
  std::vector<ObserverList::Subscription> subscriptions_;
  QString selected_;
  QWidget* content_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  // The list's entries to make, in order: a header (title) or a row.
  struct Pending {
    QString header;
    const BuildDiagnostic* problem = nullptr;
    QString key;
  };
  std::vector<Section> sections_;
  std::vector<Pending> pending_;
  int made_ = 0;
  std::size_t next_ = 0;
  DeferredCall deferred_{this, [this] { rebuild(); }};
};

}  // namespace quarnel
