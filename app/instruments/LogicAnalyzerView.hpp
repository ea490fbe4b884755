#pragma once
// The Logic Analyzer panel of a project window: the switch that builds the
// analyzer in, the probed signals, the sampling clock and depth, the
// trigger and the store condition, how the samples come back, what the
// analyzer costs, the problems of the settings, and the footer that builds,
// captures, reads the last capture and shows a running capture's progress.
// The panel keeps no copy of the settings: every control reads the
// project's and every change stores a whole new value at once; it keeps
// only the two value texts being typed.

#include "instruments/VirtualInputControls.hpp"
#include "instruments/LogicAnalyzerSettings.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;
class QHBoxLayout;

namespace quarnel {

class DeferredCall;
class LogicAnalyzerModel;
class ProgrammingModel;
class ProjectBoardModel;
class VirtualInputsModel;

class LogicAnalyzerView final : public QWidget {
  Q_OBJECT
 public:
  LogicAnalyzerView(WorkspaceContext& model, LogicAnalyzerModel& logicAnalyzer, VirtualInputsModel& virtualInputs,
                    ProjectBoardModel& projectBoard, ProgrammingModel& programming, QWidget* parent = nullptr);
  ~LogicAnalyzerView() override;

  /// Shows the panel in a project window's editor area; harmless when repeated.
  static void registerMaker();
  /// Draws again from the model now.
  void rebuild();

  /// Stores a whole new settings value; a failed save reaches the
  /// activity's failure through the workspace.
  void saveSettings(LogicAnalyzerSettings settings);
  /// The value texts from the stored trigger and store condition.
  void loadValues();
  /// Stores the typed value into the trigger, or with `store` into the
  /// store condition; nothing when the number is the stored one.
  void commitValue(bool store);
  void addProbe(const std::string& path);
  void removeProbe(const std::string& path);
  void setTriggerProbe(const std::string& path);
  void setStoreProbe(const std::string& path);

  const QString& triggerValue() const { return triggerValue_; }
  const QString& storeValue() const { return storeValue_; }

  /// The project's analyzer settings, or the defaults.
  LogicAnalyzerSettings settings() const;

 private:
  struct Design;
  QWidget* section(const QString& title);
  void addHeader(QVBoxLayout* layout);
  Design readDesign() const;
  std::string probesKey(const Design& design) const;
  QWidget* addProbes(const Design& design);
  void addSampling();
  void addTrigger();
  void addStoreWhen();
  void addReadout(const Design& design);
  void addBaudRate(QVBoxLayout* column);
  void addPins(QVBoxLayout* column, bool jtag, const Design& design);
  void addAdapters(QVBoxLayout* column, bool jtag);
  void addCost();
  void addProblems();
  void addStrip();
  void addFooter();
  QHBoxLayout* conditionRow(QWidget* box, bool store);
  void setCondition(bool store, LogicAnalyzerSettings::Trigger::Condition condition);
  void setPin(bool jtag, std::size_t index, const std::string& name, std::vector<std::string> shown);
  void openLastCapture();
  void setValueText(bool store, const QString& text);

  WorkspaceContext& model_;
  LogicAnalyzerModel& logicAnalyzer_;
  VirtualInputsModel& virtualInputs_;
  ProjectBoardModel& projectBoard_;
  ProgrammingModel& programming_;
  QString triggerValue_;
  QString storeValue_;
  /// Whether the last drawing showed the store condition's value field.
  bool storeFieldShown_ = false;
  QWidget* header_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* sections_ = nullptr;
  QWidget* strip_ = nullptr;
  /// The Probes section of the last drawing and what it showed.
  QWidget* probesBox_ = nullptr;
  std::string probesKey_;
  QWidget* footer_ = nullptr;
  VirtualInputControls::Drafts stripDrafts_;
  std::unique_ptr<DeferredCall> redraw_;
  std::unique_ptr<VirtualInputControls> controls_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
