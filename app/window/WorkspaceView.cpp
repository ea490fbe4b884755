#include "window/WorkspaceView.hpp"

#include "project/FolderScanner.hpp"
#include "project/ProjectFile.hpp"
#include "shell/AppearanceSettings.hpp"
#include "shell/RecentFolders.hpp"
#include "support/Files.hpp"
#include "support/Preferences.hpp"
#include "window/PanelDivider.hpp"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quarnel {

namespace {

QLabel* placeholder(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

void addNodes(QTreeWidgetItem* parent, QTreeWidget* tree, const std::vector<FileNode>& nodes) {
  for (const auto& node : nodes) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, QString::fromStdString(node.url.filename().string()));
    item->setData(0, Qt::UserRole, QString::fromStdString(node.url.string()));
    item->setIcon(0, tree->style()->standardIcon(node.isDirectory ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    if (node.children) addNodes(item, tree, *node.children);
  }
}

}  // namespace

WorkspaceView::WorkspaceView(QString folder, Preferences& preferences, QWidget* parent)
    : QWidget(parent), root_(std::move(folder)), preferences_(preferences) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setChildrenCollapsible(false);
  layout->addWidget(splitter_);

  navigator_ = new QTreeWidget(splitter_);
  navigator_->setObjectName("navigator");
  navigator_->setHeaderHidden(true);
  navigator_->setMinimumWidth(180);
  navigator_->setAcceptDrops(true);
  navigator_->viewport()->installEventFilter(this);
  connect(navigator_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    const QString path = item->data(0, Qt::UserRole).toString();
    if (QFileInfo(path).isFile()) openDocument(path);
  });

  detail_ = new QWidget(splitter_);
  detail_->installEventFilter(this);
  auto* column = new QVBoxLayout(detail_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  editor_ = new QPlainTextEdit(detail_);
  editor_->setObjectName("editor");
  editor_->setReadOnly(true);
  editor_->setPlaceholderText(tr("Choose a file in the navigator to see it here."));
  editor_->setFrameShape(QFrame::NoFrame);
  divider_ = new PanelDivider([this] { return storedPanelHeight(); },
                              [this](double height) {
                                preferences_.set(panelHeightKey, height);
                                layoutPanel();
                              },
                              detail_);
  bottomPanel_ = placeholder(tr("Build output appears here."), detail_);
  bottomPanel_->setObjectName("bottomPanel");
  bottomPanel_->setAutoFillBackground(true);
  bottomPanel_->setBackgroundRole(QPalette::Base);
  column->addWidget(editor_, 1);
  column->addWidget(divider_);
  column->addWidget(bottomPanel_);

  agentPanel_ = placeholder(tr("The agent panel isn't part of this build yet."), splitter_);
  agentPanel_->setObjectName("agentPanel");
  agentPanel_->setMinimumWidth(280);
  agentPanel_->setMaximumWidth(640);
  agentPanel_->hide();
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({240, 800, 360});

  // A window opens with the bottom panel as the user last left it in any window.
  isConsoleVisible_ = preferences_.get<bool>(panelVisibleKey, false);
  loadProject();
  applyEditorFont();
  layoutPanel();
}

WorkspaceView::~WorkspaceView() = default;

QString WorkspaceView::title() const {
  if (projectName_) return *projectName_;
  return QFileInfo(QDir::cleanPath(root_)).fileName();
}

QString WorkspaceView::subtitle() const {
  if (!openFile_) return {};
  const QString name = QFileInfo(*openFile_).fileName();
  return editor_->document()->isModified() ? tr("%1 — Edited").arg(name) : name;
}

void WorkspaceView::setConsoleVisible(bool visible) {
  if (visible == isConsoleVisible_) return;
  isConsoleVisible_ = visible;
  preferences_.set(panelVisibleKey, visible);
  layoutPanel();
}

void WorkspaceView::setAgentPanelVisible(bool visible) {
  isAgentPanelVisible_ = visible;
  agentPanel_->setVisible(visible);
}

void WorkspaceView::openDocument(const QString& file) {
  auto text = readFile(file.toStdString());
  openFile_ = file;
  openFileText_ = QString::fromStdString(text.value_or(""));
  editor_->setPlainText(openFileText_);
  editor_->document()->setModified(false);
  emit titleChanged();
}

void WorkspaceView::reloadTree() {
  navigator_->clear();
  if (auto scan = FolderScanner::scan(root_.toStdString()); scan && scan->root.children)
    addNodes(nullptr, navigator_, *scan->root.children);
  navigator_->expandToDepth(0);
  loadProject();
}

void WorkspaceView::checkDocumentFile() {
  if (!openFile_) return;
  auto text = readFile(openFile_->toStdString());
  if (text && QString::fromStdString(*text) != openFileText_) openDocument(*openFile_);
}

void WorkspaceView::start() {
  if (started_) return;
  started_ = true;
  RecentFolders::shared().add(root_);
  reloadTree();
  connect(&AppearanceSettings::shared(), &AppearanceSettings::editorFontDidChange, this,
          &WorkspaceView::applyEditorFont);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) return;
    checkDocumentFile();
    reloadTree();
  });
}

WorkspaceView::DropPlan WorkspaceView::planDrop(const QStringList& paths, const QString& root, bool hasProject) {
  for (const auto& path : paths)
    if (QFileInfo(path).suffix().toLower() == "kicad_sch")
      return hasProject ? DropPlan{DropPlan::Kind::schematic, {path}} : DropPlan{};
  QStringList outside;
  for (const auto& path : paths)
    if (!isInsideFolder(path.toStdString(), root.toStdString())) outside << path;
  if (!hasProject || outside.isEmpty()) return {};
  return {DropPlan::Kind::import, outside};
}

void WorkspaceView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutPanel();
}

bool WorkspaceView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == detail_ && event->type() == QEvent::Resize) layoutPanel();
  return QWidget::eventFilter(watched, event);
}

void WorkspaceView::loadProject() {
  std::optional<QString> name;
  for (const auto& candidate : ProjectFile::candidates(root_.toStdString()))
    if (auto file = ProjectFile::load(candidate)) {
      name = QString::fromStdString(file->project.name);
      break;
    }
  if (name == projectName_) return;
  projectName_ = name;
  emit titleChanged();
}

void WorkspaceView::layoutPanel() {
  const int columnHeight = detail_->height();
  divider_->setMaximum(PanelDivider::maximumFor(columnHeight));
  bottomPanel_->setFixedHeight(PanelDivider::shownHeight(storedPanelHeight(), columnHeight));
  divider_->setVisible(isConsoleVisible_);
  bottomPanel_->setVisible(isConsoleVisible_);
}

void WorkspaceView::applyEditorFont() {
  const QFont font = AppearanceSettings::shared().editorFont();
  if (editor_->font() != font) editor_->setFont(font);
}

double WorkspaceView::storedPanelHeight() const { return preferences_.get<double>(panelHeightKey, 200); }

}  // namespace quarnel
