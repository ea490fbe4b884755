#pragma once
// The sheet that adds one new item to the project: a Verilog or
// SystemVerilog module, a testbench for a module of the design, a
// constraints file of the project's format, an empty file or a folder.
// While the user types it says what Create would do, or the first problem;
// Create is possible only without one. Nothing is written until Create.

#include "workspace/WorkspaceContext.hpp"

#include <QDialog>

#include <memory>
#include <string>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quarnel {

class FilesModel;
class NewFileSheet final : public QDialog {
  Q_OBJECT
 public:
  NewFileSheet(std::shared_ptr<WorkspaceContext> model, FilesModel& files, NewFilePreset preset, QWidget* parent);

  const NewFilePreset& preset() const { return preset_; }
  QComboBox* kindPicker() const { return kind_; }
  QComboBox* modulePicker() const { return module_; }
  QComboBox* folderPicker() const { return folder_; }
  QLineEdit* nameField() const { return name_; }
  QPushButton* createButton() const { return create_; }
  /// The line saying what Create would do, or the first problem.
  QLabel* outcomeLine() const { return outcome_; }
  /// The line of a Create that failed.
  QLabel* failureLine() const { return failure_; }

  /// The kinds as the picker lists them, with the name field's label, its
  /// placeholder and the folder the kind starts in.
  struct KindLook {
    NewSourceFile::Kind kind;
    const char* title;
    const char* label;
    const char* placeholder;
    const char* folder;
  };
  static const std::vector<KindLook>& kinds();
  static const KindLook& lookOf(NewSourceFile::Kind kind);
  /// The request the form describes now.
  NewSourceFile::Request request() const;

 private:
  void kindChanged();
  void moduleChanged();
  void showOutcome();
  void create();
  NewSourceFile::Kind currentKind() const;
  std::string currentFolder() const;
  std::optional<std::string> currentModule() const;
  void selectFolder(const std::string& folder);

  std::shared_ptr<WorkspaceContext> model_;
  FilesModel& files_;
  NewFilePreset preset_;
  QComboBox* kind_;
  QComboBox* module_;
  QLineEdit* name_;
  QComboBox* folder_;
  QLabel* nameLabel_;
  QLabel* moduleLabel_;
  QLabel* outcome_;
  QLabel* failure_;
  QPushButton* create_;
  bool folderChosen_ = false;
  bool filling_ = false;
  bool isCreating_ = false;
  std::string shownModule_;
};

}  // namespace quarnel
