#include "navigator/NewFileSheet.hpp"

#include "build/BuildLook.hpp"
#include "workspace/NewSourceFile.hpp"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

namespace quarnel {

NewFileSheet::NewFileSheet(std::shared_ptr<WorkspaceModel> model, NewFilePreset preset, QWidget* parent)
    : QDialog(parent), model_(std::move(model)), preset_(std::move(preset)) {
  setObjectName("newFileSheet");
  setWindowTitle(tr("New File"));
  setWindowModality(Qt::WindowModal);
  // With no folder chosen, new modules go with the others in src/.
  std::error_code code;
  folder_ = preset_.folder.value_or(std::filesystem::is_directory(model_->rootURL / "src", code) ? "src" : "");
  name_ = new QLineEdit;
  name_->setObjectName("newFileName");
  name_->setPlaceholderText(tr("module_name"));
  if (preset_.module) name_->setText(qText(*preset_.module));
  problem_ = new QLabel;
  problem_->setObjectName("newFileProblem");
  problem_->setWordWrap(true);
  problem_->setStyleSheet("color: #d73a2f");
  problem_->hide();
  auto* form = new QFormLayout;
  form->addRow(tr("Module"), name_);
  form->addRow(tr("Folder"), new QLabel(folder_.empty() ? tr("The project folder") : qText(folder_ + "/")));
  auto* buttons = new QDialogButtonBox;
  create_ = buttons->addButton(tr("Create"), QDialogButtonBox::AcceptRole);
  create_->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &NewFileSheet::create);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("A Verilog file with an empty module of this name, added to the project.")));
  layout->addLayout(form);
  layout->addWidget(problem_);
  layout->addWidget(buttons);
}

void NewFileSheet::create() {
  create_->setEnabled(false);
  NewSourceFile::create(*model_, name_->text().toStdString(), folder_,
                        [self = QPointer(this)](std::optional<std::string> failure) {
                          if (!self) return;
                          self->create_->setEnabled(true);
                          if (!failure) return self->accept();
                          self->problem_->setText(qText(*failure));
                          self->problem_->show();
                        });
}

}  // namespace quarnel
