/*
 * Lays out a dialog once, in the constructor, from an optional conflict, and afterwards only
 * reports which button ended it. The explanation label and the diff box are made even when there
 * is nothing to put in them and are then hidden, so the accessors can read them without a null
 * check. Both buttons end the dialog through done(), because reject() is overridden to do nothing;
 * clicked_ is set before that, so a handler of finished() can already ask which button it was.
 */
#include "window/DiskConflictSheet.hpp"

#include "support/AlertWidth.hpp"
#include "support/QtText.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace quarnel {

namespace {

QLabel* wrapped(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Without a fixed format QLabel guesses one, and an explanation that looks like markup would be
  // drawn as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setMinimumWidth(readableWidth);
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
  return label;
}

}  // namespace

DiskConflictSheet::DiskConflictSheet(const std::optional<DiskConflict>& conflict, QWidget* parent) : QDialog(parent) {
  setObjectName("conflictAlert");
  setWindowTitle(tr("The file was changed on disk."));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 16);
  column->setSpacing(10);
  column->setSizeConstraint(QLayout::SetMinimumSize);

  auto* top = new QHBoxLayout;
  top->setSpacing(14);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(40, 40));
  top->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(6);
  auto* title = wrapped(tr("The file was changed on disk."), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  texts->addWidget(title);
  texts->addWidget(wrapped(fromUtf8(DiskConflict::message), this));
  explanation_ = wrapped(conflict ? fromUtf8(conflict->explanation()) : QString(), this);
  explanation_->setObjectName("conflictExplanation");
  explanation_->setVisible(conflict.has_value());
  texts->addWidget(explanation_);
  top->addLayout(texts, 1);
  column->addLayout(top);

  diff_ = new QPlainTextEdit(this);
  diff_->setObjectName("conflictDiff");
  diff_->setReadOnly(true);
  diff_->setLineWrapMode(QPlainTextEdit::NoWrap);
  diff_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  diff_->setMinimumHeight(diff_->fontMetrics().lineSpacing() * 8);
  // Only overlapping edits give lines to lose. With no conflict, or with overlaps empty, the box
  // stays empty and hidden.
  const bool drops = conflict && !conflict->merge.overlaps.empty();
  if (drops) diff_->setPlainText(fromUtf8(ThreeWayMerge::theirsDiff(conflict->merge.overlaps)));
  diff_->setVisible(drops);
  column->addWidget(diff_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  useDisk_ = new QPushButton(fromUtf8(DiskConflict::useDiskVersionTitle), this);
  keep_ = new QPushButton(fromUtf8(DiskConflict::keepMyVersionTitle), this);
  keep_->setDefault(true);
  buttons->addWidget(useDisk_);
  buttons->addWidget(keep_);
  column->addLayout(buttons);
  for (auto* button : {keep_, useDisk_})
    connect(button, &QPushButton::clicked, this, [this, button] {
      clicked_ = button;
      done(button == keep_ ? Accepted : Rejected);
    });
  setMinimumWidth(readableWidth + 100);
}

QList<QAbstractButton*> DiskConflictSheet::buttons() const { return {keep_, useDisk_}; }
QAbstractButton* DiskConflictSheet::keepButton() const { return keep_; }
QAbstractButton* DiskConflictSheet::useDiskButton() const { return useDisk_; }
// isHidden() tells of an explicit hide only, so the diff can be read even before the sheet is on
// screen, when isVisible() would still be false.
QString DiskConflictSheet::droppedDiff() const { return diff_->isHidden() ? QString() : diff_->toPlainText(); }
QString DiskConflictSheet::explanation() const { return explanation_->text(); }

}  // namespace quarnel
