#pragma once
// The frame every generator sheet shares: a title, the kind's form, and
// the footer bar: the status (a failed write in orange, at most two lines,
// or the written block in green), Copy Instance when the kind has an
// instance, Remove (for a saved block), Cancel, and Create (Regenerate for
// a saved block) as the default button. Escape cancels. Once a kind shows
// its block written, the form is disabled and Done replaces the buttons.

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace quarnel {

class CheckResultView;
class InstancePanel;

class GeneratorSheet : public QDialog {
  Q_OBJECT
 public:
  /// Titled "Add <kind>", or "Edit <kind>" when `saved`: the sheet edits a
  /// block already in the project.
  GeneratorSheet(const QString& kind, bool saved, QWidget* parent);

  /// Where the kind puts its form.
  QVBoxLayout* form() const { return form_; }
  QWidget* formArea() const { return formArea_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* failureLabel() const { return failure_; }
  QLabel* statusLabel() const { return status_; }
  QPushButton* createButton() const { return create_; }
  QPushButton* cancelButton() const { return cancel_; }
  /// None until the kind offers its instance text.
  QPushButton* copyButton() const { return copy_; }
  QPushButton* doneButton() const { return done_; }
  /// None for a block not saved yet.
  QPushButton* removeButton() const { return remove_; }
  bool isSaved() const { return saved_; }
  bool isCreated() const { return created_; }
  /// Shows the failure's sentence, or hides the line.
  void showFailure(const std::optional<std::string>& failure);
  /// While a write runs the buttons wait.
  void setWriting(bool writing);
  /// Whether the form, as checked, can be written; Create waits for a
  /// write that runs, and is offered again after a failed one only if so.
  void setCreatable(bool creatable);
  /// Offers Copy Instance, which puts `text` (made afresh at each press)
  /// on the clipboard and is titled "Copied" from then on.
  void offerInstance(std::function<QString()> text);
  /// The block is written: the form is disabled, `status` shows in green,
  /// and only Copy Instance and Done (the default) remain.
  void showCreated(const QString& status);

  /// Where Copy Instance puts its text; tests read it without the clipboard.
  static inline std::function<void(const QString&)> putOnClipboard;
  /// Puts an instance on the clipboard as whole lines: pasted, the line
  /// after it starts on a line of its own.
  static void copyInstance(const QString& text);

 Q_SIGNALS:
  void createRequested();
  void removeRequested();

 protected:
  // Sections every kind has, added to the form in the order called.
  /// A titled section whose content the kind fills and refills; its
  /// column layout is the returned widget's.
  QWidget* addSection(const QString& title, const QString& objectName);
  /// The "Module Name" row: monospaced, fixed for a saved block. A name
  /// typed that differs from `name` (the request's) goes there, then
  /// `renamed` runs.
  QLineEdit* addNameRow(std::string& name, std::function<void()> renamed);
  /// The line under the name that says which files Quarnel writes.
  QLabel* addWritesLine();
  /// The "Instance" section: the Verilog (returned) above `footer`.
  QPlainTextEdit* addInstanceSection(QLabel* footer);
  // The end of a scrolled form: the check's result, the "Module Name" row
  // (fixed for a saved block) with the line under it, and the instance,
  // `placeholder` until there is one. Nothing follows it.
  struct FormEnd {
    CheckResultView* result;
    QLineEdit* name;
    QLabel* nameFooter;
    InstancePanel* instance;
  };
  FormEnd addFormEnd(QVBoxLayout* sections, const std::string& name, const QString& placeholder);
  /// Starts the write of a block: the buttons wait and the last failure
  /// goes. The returned end shows the write's failure, or `written`
  /// (GeneratedBlocksModel::writtenSentence) as GeneratorFields::createdOn.
  std::function<void(std::optional<std::string>)> startCreate(const std::string& written);
  /// Opens as tall as the form asks, within the screen.
  void showEvent(QShowEvent* event) override;
  /// Grows the sheet, within the screen, when the form or the footer has
  /// grown (a result that brings more rows, a failure or the written block
  /// said in two lines) rather than hiding rows below the fold.
  void refit();

 private:
  void fit();

  bool saved_;
  bool created_ = false;
  bool writing_ = false;
  bool creatable_ = true;
  QLabel* title_;
  QWidget* formArea_;
  QVBoxLayout* form_;
  QLabel* failureIcon_;
  QLabel* failure_;
  QLabel* statusIcon_;
  QLabel* status_;
  QPushButton* copy_ = nullptr;
  QPushButton* cancel_;
  QPushButton* create_;
  QPushButton* done_;
  QPushButton* remove_ = nullptr;
};

}  // namespace quarnel
