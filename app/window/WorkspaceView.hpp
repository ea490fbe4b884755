#pragma once
// The workspace of one project folder, over the window's WorkspaceModel:
// the navigator beside the editor area, the bottom panel below it with its
// divider, and the agent panel at the side; the window's title and
// subtitle, the disk-conflict alert, drops and the tasks it runs while
// shown. The view keeps no project state: the model holds it.

#include "support/FolderWatcher.hpp"
#include "build/SeedSweepSheet.hpp"
#include "editor/EditorPlace.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <QStringList>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QDialog;
class QMessageBox;
class QSplitter;

namespace quarnel {

class AgentPanelModel;
class DiskConflictSheet;
class AgentPanelView;
class BuildPanel;
class ProgrammingSheets;
class CodeEditorView;
class GeneratorSheets;
class LibrarySheets;
class SchematicSheets;
class GeneratedFileBar;
class SchematicChangeBar;
class TrustBanner;
class CodeTextView;
class EditorPane;
class Navigator;
class PanelDivider;
class Preferences;

class FileActionDialogs;
class ProjectSetupView;
class ProjectSettingsSheet;
class FindBar;
class NetworkPasswordSheet;


class WorkspaceView final : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* panelHeightKey = "bottomPanelHeight";
  static constexpr const char* panelVisibleKey = "bottomPanelVisible";

  WorkspaceView(QString folder, Preferences& preferences, QWidget* parent = nullptr);
  ~WorkspaceView() override;

  WorkspaceModel& model() const { return *model_; }
  const QString& rootFolder() const { return root_; }
  /// The project's name, else the folder's name.
  QString title() const;
  /// The open file's name, with " — Edited" while it has unsaved edits.
  QString subtitle() const;

  /// Starts the window's tasks, once: registers the model, puts the folder
  /// first among the recent folders, loads and watches the folder, and
  /// follows the editor font and the application's activation.
  void start();
  /// Saves what may be saved, keeps conflicted edits in a recovery file
  /// (remembered, to be told when the folder opens next) and ends the
  /// model's work. Runs once; the window closing and quitting both call it.
  void close();

  /// What a drop of these paths on the navigator does.
  struct DropPlan {
    enum class Kind { refuse, schematic, import } kind = Kind::refuse;
    QStringList paths;
    friend bool operator==(const DropPlan&, const DropPlan&) = default;
  };
  static DropPlan planDrop(const QStringList& paths, const QString& root, bool hasProject);
  /// Files dropped on the navigator: those from outside the project are
  /// added to it like Add Files to Project… does. Returns whether the drop
  /// is taken.
  bool handleDrop(const QStringList& paths);

  /// The line a Go to Line entry names: a decimal integer between blanks
  /// and tabs, with an optional sign; none for anything else.
  static std::optional<std::int64_t> goToLineNumber(const QString& text);
  /// The open Go to Line prompt, if any.
  QDialog* goToLineAlert() const { return goToLineAlert_; }

  /// The settings key under which a recovery made at closing waits to be told.
  static QString recoveryNoticeKey(const QString& folder);

  Navigator* navigator() const { return navigator_; }
  BuildPanel* bottomPanel() const { return bottomPanel_; }
  EditorPane* pane() const { return pane_; }
  CodeTextView* editor() const { return editor_; }
  DiskConflictSheet* conflictAlert() const { return conflictAlert_; }
  /// The agent panel, made the first time it shows.
  AgentPanelView* agentPanel() const { return agentView_; }
  const std::shared_ptr<AgentPanelModel>& agentModel() const { return agentModel_; }
  FileActionDialogs* fileActions() const { return fileActions_; }
  /// Asks for a network board's password or an adapter's token.
  NetworkPasswordSheet* passwordSheet() const { return passwordSheet_; }
  /// The confirmation of an agent's programming.
  ProgrammingSheets* programmingSheets() const { return programmingSheets_; }
  GeneratorSheets* generatorSheets() const { return generatorSheets_; }
  /// The add-core sheet and the licence question of an add.
  LibrarySheets* librarySheets() const { return librarySheets_; }
  SchematicSheets* schematicSheets() const { return schematicSheets_; }
  GeneratedFileBar* generatedFileBar() const { return generatedFileBar_; }
  SchematicChangeBar* schematicChangeBar() const { return schematicChangeBar_; }
  TrustBanner* trustBanner() const { return trustBanner_; }
  /// The seed sweep sheet while it is open.
  SeedSweepSheet* seedSweepSheet() const { return seedSweep_; }
  /// The project set-up sheet while it is open.
  ProjectSetupView* projectSetup() const;
  ProjectSettingsSheet* projectSettings() const;
  FindBar* editorFindBar() const { return editorFind_; }
  FindBar* consoleFindBar() const { return consoleFind_; }
  /// The find bar of the text view that holds `focus` (the editor or the
  /// console, or a find bar itself); none elsewhere.
  FindBar* findBarFor(const QWidget* focus) const;

  /// Where the editor stands in the open file (first) and stood in every
  /// other file shown or restored since the window opened.
  std::vector<EditorPlace> editorPlaces() const;
  /// Places to return to, each once, when its file is next shown without
  /// a place of its own asked for.
  void restoreEditorPlaces(const std::vector<EditorPlace>& places);

 Q_SIGNALS:
  void titleChanged();
  /// The bottom panel or the agent panel was shown or hidden.
  void panelsChanged();
  /// What a restart gives back of the view changed: the file shown, the
  /// caret or the first line in view, the tool panel in the editor's place.
  void rememberedChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void bindModel();
  void showDocument();
  std::optional<EditorPlace> shownPlace() const;
  void returnToPlace();
  /// The open document's findings from the last run and from linting, for its gutter.
  void showFindings();
  void showConflict();
  void showSeedSweep();
  void showProjectSetup();
  void showProjectSettings();
  void showGoToLine();
  void openSettings(const QString& tab);
  /// Shows the agent panel and hands it the model's pending message.
  void handOverToAgent();
  void showAlert(const QString& title, const QString& text, const std::function<void()>& dismissed);
  void layoutPanel();
  void showAgentPanel();
  void applyEditorFont();
  void startWatchingFolder();
  double storedPanelHeight() const;
  void awaitingIdentification();

  QString root_;
  Preferences& preferences_;
  std::shared_ptr<WorkspaceModel> model_;
  std::vector<ObserverList::Subscription> subscriptions_;
  bool started_ = false;
  bool closed_ = false;

  FileActionDialogs* fileActions_ = nullptr;
  NetworkPasswordSheet* passwordSheet_ = nullptr;
  ProgrammingSheets* programmingSheets_ = nullptr;
  GeneratorSheets* generatorSheets_ = nullptr;
  LibrarySheets* librarySheets_ = nullptr;
  SchematicSheets* schematicSheets_ = nullptr;
  GeneratedFileBar* generatedFileBar_ = nullptr;
  SchematicChangeBar* schematicChangeBar_ = nullptr;
  TrustBanner* trustBanner_ = nullptr;
  /// The boards waiting for an answer when the window last looked.
  std::optional<std::vector<std::uint32_t>> awaiting_;
  QPointer<SeedSweepSheet> seedSweep_;
  QPointer<ProjectSetupView> setup_;
  QPointer<ProjectSettingsSheet> settings_;
  QSplitter* splitter_;
  FindBar* editorFind_ = nullptr;
  FindBar* consoleFind_ = nullptr;
  CodeEditorView* editorView_ = nullptr;
  QWidget* consoleView_ = nullptr;
  Navigator* navigator_;
  QWidget* detail_;
  CodeTextView* editor_;
  PanelDivider* divider_;
  EditorPane* pane_;
  BuildPanel* bottomPanel_;
  QWidget* agentPanel_;
  AgentPanelView* agentView_ = nullptr;
  std::shared_ptr<AgentPanelModel> agentModel_;
  std::shared_ptr<void> agentLink_;  // the model holds it weakly
  DiskConflictSheet* conflictAlert_ = nullptr;
  QDialog* goToLineAlert_ = nullptr;
  std::optional<std::string> shownFile_;
  std::map<std::string, EditorPlace> places_;
  std::set<std::string> placesToRestore_;
};

}  // namespace quarnel
