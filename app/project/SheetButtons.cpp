/*
 * Builds the button row and routes clicks and Escape to the two actions it was given. The full
 * problem text stays in text_ and is cut to two lines afresh whenever it is set or the row is
 * resized. Cancelling has two ways in, the button and a key filter on the whole window, and both
 * call the same function. Both actions must be callable, since neither is checked before the call.
 */
#include "project/SheetButtons.hpp"

#include "support/TwoLines.hpp"

#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace quarnel {

SheetButtons::SheetButtons(const QString& confirmTitle, std::function<void()> confirm, std::function<void()> cancel,
                           QWidget* parent)
    : QWidget(parent) {
  setObjectName("sheetButtons");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 16, 16, 16);
  problem_ = new QLabel(this);
  problem_->setObjectName("sheetProblem");
  problem_->setWordWrap(false);
  problem_->setForegroundRole(QPalette::PlaceholderText);
  // Ignored keeps a long problem from widening the sheet: the label takes the width the buttons
  // leave.
  problem_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  problem_->hide();
  cancelButton_ = new QPushButton(tr("Cancel"), this);
  cancelButton_->setObjectName("sheetCancel");
  cancelButton_->setAutoDefault(false);
  confirm_ = new QPushButton(confirmTitle, this);
  confirm_->setObjectName("sheetConfirm");
  confirm_->setDefault(true);
  row->addWidget(problem_, 1, Qt::AlignVCenter);
  row->addStretch(0);
  row->addWidget(cancelButton_, 0, Qt::AlignVCenter);
  row->addWidget(confirm_, 0, Qt::AlignVCenter);
  cancel_ = std::move(cancel);
  connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel_(); });
  connect(confirm_, &QPushButton::clicked, this, [confirm] { confirm(); });
}

// The filter is installed on show, when window() finds the sheet the row sits in. Qt holds a
// filter object once per target, so showing again doesn't make Escape cancel twice.
void SheetButtons::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Escape cancels through the sheet's own action, before the dialog's
  // default handling would close it behind the sheet's back.
  window()->installEventFilter(this);
}

bool SheetButtons::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      cancel_();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void SheetButtons::setProblem(const std::optional<QString>& problem) {
  text_ = problem;
  showProblem();
}

void SheetButtons::setCanConfirm(bool canConfirm) { confirm_->setEnabled(canConfirm); }

void SheetButtons::setConfirmTitle(const QString& title) { confirm_->setText(title); }

// Asks isHidden() rather than isVisible(), so the text is also reported before the sheet itself is
// on screen.
QString SheetButtons::shownProblem() const { return problem_->isHidden() ? QString() : problem_->text(); }

void SheetButtons::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  showProblem();
}

void SheetButtons::showProblem() {
  problem_->setVisible(text_.has_value());
  if (!text_) return;
  problem_->setToolTip(*text_);
  problem_->setText(twoLines(*text_, problem_->fontMetrics(), problem_->width()));
}

// The body column takes the spare height, which keeps the divider and the buttons at the foot when
// the sheet grows.
QVBoxLayout* laySheetOut(QDialog* sheet, SheetButtons* buttons) {
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(16, 16, 16, 8);
  column->addLayout(body, 1);
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  column->addWidget(line);
  column->addWidget(buttons);
  return body;
}

}  // namespace quarnel
