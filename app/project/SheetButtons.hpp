#pragma once
// The button row at the foot of a project sheet: the sheet's problem on the
// leading side, Cancel and the sheet's confirm button on the trailing side.
// It checks nothing itself: the sheet says what the row shows and whether
// it may confirm, and supplies the two actions.

#include <QWidget>

#include <functional>
#include <optional>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quarnel {

class SheetButtons final : public QWidget {
  Q_OBJECT
 public:
  SheetButtons(const QString& confirmTitle, std::function<void()> confirm, std::function<void()> cancel,
               QWidget* parent = nullptr);

  /// The sentence beside the buttons, shown verbatim on at most two lines
  /// (the second elided); none shows nothing.
  void setProblem(const std::optional<QString>& problem);
  void setCanConfirm(bool canConfirm);
  void setConfirmTitle(const QString& title);

  QLabel* problemLabel() const { return problem_; }
  QPushButton* confirmButton() const { return confirm_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  /// The problem as it is shown now: the whole text, or two lines of it.
  QString shownProblem() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showProblem();

  std::optional<QString> text_;
  std::function<void()> cancel_;
  QLabel* problem_;
  QPushButton* cancelButton_;
  QPushButton* confirm_;
};

/// Lays a sheet out as the project sheets are: the returned column, with
/// the sheet's margins, above a divider and the button row.
QVBoxLayout* laySheetOut(QDialog* sheet, SheetButtons* buttons);

}  // namespace quarnel
