#include "project/ProjectSetupView.hpp"

#include "build/BuildLook.hpp"
#include "project/PartFields.hpp"
#include "project/SheetButtons.hpp"
#include "project/ProjectFile.hpp"
#include "project/ProjectLayout.hpp"
#include "shell/Application.hpp"
#include "support/Files.hpp"
#include "support/TextLines.hpp"
#include "support/UserFolders.hpp"

#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace quarnel {

ProjectSetupView::ProjectSetupView(std::shared_ptr<WorkspaceContext> workspace, const DeviceDatabase& database,
                                   QWidget* parent)
    : QDialog(parent), workspace_(std::move(workspace)), database_(database) {
  setObjectName("projectSetup");
  setWindowTitle(tr("Set Up as Project"));
  setFixedSize(520, 420);
  target_ = database_.resolveTarget(
      {database_.families.empty() ? std::string() : database_.families.front().id, "", std::nullopt, std::nullopt});

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 16, 16, 8);
  auto* part = new QGroupBox(tr("Part"));
  auto* partForm = new QFormLayout(part);
  partFields_ = new PartFields(partForm, database_,
                               {[this] { return target_; }, [this](DeviceTarget target) { target_ = std::move(target); }},
                               std::nullopt, isTestEnvironment() ? nullptr : &Application::remoteHost(),
      isTestEnvironment() ? nullptr : &Application::toolchains());
  const QString folder = QString::fromStdString(fs::path(canonicalPath(workspace_->rootURL)).filename().string());
  footer_ = new QLabel(tr("Quarnel adds %1.quarnel to the folder and lists the design files it finds. Nothing else "
                          "is changed.")
                           .arg(folder));
  footer_->setObjectName("setupFooter");
  footer_->setWordWrap(true);
  footer_->setForegroundRole(QPalette::PlaceholderText);
  auto* design = new QGroupBox(tr("Design"));
  auto* designForm = new QFormLayout(design);
  top_ = new QLineEdit("top");
  top_->setObjectName("topModule");
  designForm->addRow(tr("Top Module"), top_);
  body->addWidget(part);
  body->addWidget(footer_);
  body->addWidget(design);
  body->addStretch();
  column->addLayout(body, 1);
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  column->addWidget(line);
  buttons_ = new SheetButtons(tr("Set Up"), [this] { setUp(); }, [this] { reject(); }, this);
  column->addWidget(buttons_);
  connect(top_, &QLineEdit::textChanged, this, &ProjectSetupView::refresh);
  refresh();
}

std::string ProjectSetupView::trimmedTop() const { return trimmedOfBlanks(top_->text().toStdString()); }

void ProjectSetupView::refresh() {
  buttons_->setProblem(error_ ? std::optional(qText(*error_)) : std::nullopt);
  buttons_->setCanConfirm(!trimmedTop().empty());
}

void ProjectSetupView::setUp() {
  const auto& folder = workspace_->rootURL;
  auto project = ProjectLayout::inferredProject(folder, target_, trimmedTop(), database_.families);
  if (!project) {
    error_ = project.error().message();
    return refresh();
  }
  const auto location = folder / (project->name + "." + std::string(ProjectFile::currentExtension));
  // The project file is never replaced: a second Set Up can't overwrite the first.
  const auto saved = ProjectFile::save(*project, location);
  if (!saved) {
    error_ = saved.error().message();
    return refresh();
  }
  workspace_->reloadTree([self = QPointer(this)] {
    if (self) self->accept();
  });
}

}  // namespace quarnel
