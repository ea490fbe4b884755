#pragma once
// The sheet that makes a new Verilog module file in the project: the
// module's name, the folder it goes to, Create and Cancel. A name that
// can't be used, or a file that exists, is said in the sheet, which stays
// open; nothing is written until Create succeeds.

#include "workspace/WorkspaceModel.hpp"

#include <QDialog>

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quarnel {

class NewFileSheet final : public QDialog {
  Q_OBJECT
 public:
  NewFileSheet(std::shared_ptr<WorkspaceModel> model, NewFilePreset preset, QWidget* parent);

  const NewFilePreset& preset() const { return preset_; }
  QLineEdit* nameField() const { return name_; }
  QPushButton* createButton() const { return create_; }
  QLabel* problem() const { return problem_; }

 private:
  void create();

  std::shared_ptr<WorkspaceModel> model_;
  NewFilePreset preset_;
  std::string folder_;
  QLineEdit* name_;
  QLabel* problem_;
  QPushButton* create_;
};

}  // namespace quarnel
