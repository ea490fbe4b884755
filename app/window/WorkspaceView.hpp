#pragma once
// The workspace of one project folder: the navigator beside the editor
// area, the bottom panel below it with its divider, and the agent panel at
// the side; with the window's title and subtitle, its drops and the tasks
// it runs while shown.

#include <QStringList>
#include <QWidget>

#include <optional>

class QPlainTextEdit;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QLabel;

namespace quarnel {

class PanelDivider;
class Preferences;

class WorkspaceView final : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* panelHeightKey = "bottomPanelHeight";
  static constexpr const char* panelVisibleKey = "bottomPanelVisible";

  WorkspaceView(QString folder, Preferences& preferences, QWidget* parent = nullptr);
  ~WorkspaceView() override;

  const QString& rootFolder() const { return root_; }
  /// The project's name, else the folder's name.
  QString title() const;
  /// The open file's name, with " — Edited" while it has unsaved edits.
  QString subtitle() const;
  bool hasProject() const { return projectName_.has_value(); }
  std::optional<QString> openFile() const { return openFile_; }

  bool isConsoleVisible() const { return isConsoleVisible_; }
  void setConsoleVisible(bool visible);
  bool isAgentPanelVisible() const { return isAgentPanelVisible_; }
  void setAgentPanelVisible(bool visible);

  /// Opens a file of the project in the editor area.
  void openDocument(const QString& file);
  /// Scans the folder again and shows the new tree.
  void reloadTree();
  /// Reloads the open file when another program changed it.
  void checkDocumentFile();
  /// Starts the window's tasks: recent folders, the tree, the font and the
  /// activation refresh. Runs once, when the view first shows.
  void start();

  /// What a drop of these paths on the navigator does.
  struct DropPlan {
    enum class Kind { refuse, schematic, import } kind = Kind::refuse;
    QStringList paths;
    friend bool operator==(const DropPlan&, const DropPlan&) = default;
  };
  static DropPlan planDrop(const QStringList& paths, const QString& root, bool hasProject);

  QTreeWidget* navigator() const { return navigator_; }
  QWidget* bottomPanel() const { return bottomPanel_; }
  QPlainTextEdit* editor() const { return editor_; }

 signals:
  void titleChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void loadProject();
  void layoutPanel();
  void applyEditorFont();
  double storedPanelHeight() const;

  QString root_;
  Preferences& preferences_;
  std::optional<QString> projectName_;
  std::optional<QString> openFile_;
  QString openFileText_;
  bool isConsoleVisible_ = false;
  bool isAgentPanelVisible_ = false;
  bool started_ = false;

  QSplitter* splitter_;
  QTreeWidget* navigator_;
  QWidget* detail_;
  QPlainTextEdit* editor_;
  PanelDivider* divider_;
  QWidget* bottomPanel_;
  QWidget* agentPanel_;
};

}  // namespace quarnel
