/*
 * Follows the workspace's open document and shows itself only while that document belongs to a
 * generated block. refresh looks the block up and stores the full notice, and showNotice cuts that
 * notice to the label's width. The cut depends on the width, so it is made again on each resize
 * and show, from the stored text and not from what the label holds.
 */
#include "editor/GeneratedFileBar.hpp"
#include "workspace/GeneratedBlocksModel.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>

namespace quarnel {

namespace {

constexpr int noticeLines = 2;

}  // namespace

GeneratedFileBar::GeneratedFileBar(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& generatedBlocks,
                                   QWidget* parent)
    : QWidget(parent), model_(std::move(model)), generatedBlocks_(generatedBlocks) {
  setObjectName("generatedFileBar");
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::AlternateBase);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(10, 5, 10, 5);
  row->setSpacing(8);
  auto* gear = new QLabel(QStringLiteral("\u2699"), this);
  gear->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(gear);
  notice_ = new QLabel(this);
  notice_->setObjectName("generatedFileNotice");
  notice_->setWordWrap(true);
  notice_->setMinimumWidth(0);
  // The label's own width hint is ignored, so a long notice takes the room left in the row and
  // can't force the bar wider.
  notice_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(notice_, 1);
  edit_ = new QPushButton(this);
  edit_->setObjectName("generatedFileEdit");
  row->addWidget(edit_);
  column->addLayout(row);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setForegroundRole(QPalette::Mid);
  column->addWidget(divider);
  connect(edit_, &QPushButton::clicked, this, [this] {
    // Checked at the click, since the block or the workspace's state may have changed since the
    // button was made.
    if (block_ && !model_->isClosed()) generatedBlocks_.editGeneratedBlock(*block_);
  });
  subscriptions_.push_back(model_->document.observe([this] { refresh(); }));
  subscriptions_.push_back(model_->project.observe([this] { refresh(); }));
  refresh();
}

// Lays the text out line by line until one line too many appears. If lines start at 0, 30 and 58
// and two are allowed, the third stops the loop with lastStart still 30: the first 30 characters
// stay, and everything from 30 on is elided into one line.
QString GeneratedFileBar::cutToLines(const QString& text, const QFont& font, int width, int lines) {
  if (width <= 0) return text;
  QTextLayout layout(text, font);
  QTextOption wrapping;
  wrapping.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(wrapping);
  layout.beginLayout();
  int lastStart = 0, count = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width decides where this line ends, and the next createLine goes on from there, so it
    // has to be set before the loop moves on.
    line.setLineWidth(width);
    if (++count > lines) {
      layout.endLayout();
      const QString last = text.mid(lastStart);
      const QFontMetrics metrics(font);
      return text.left(lastStart) + metrics.elidedText(last.trimmed(), Qt::ElideRight, width);
    }
    lastStart = line.textStart();
  }
  layout.endLayout();
  return text;
}

void GeneratedFileBar::showNotice() {
  // Until the bar is on screen the label has no width of its own to cut to.
  const int width = isVisible() ? notice_->contentsRect().width() : 0;
  const QString shown = cutToLines(noticeText_, notice_->font(), width, noticeLines);
  // A new text can change the bar's height and lead back here through resizeEvent; the second pass
  // finds the same text and stops.
  if (notice_->text() != shown) notice_->setText(shown);
  notice_->setToolTip(shown == noticeText_ ? QString() : noticeText_);
}

void GeneratedFileBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  showNotice();
}

void GeneratedFileBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  showNotice();
}

// Without a document there is no block either, and the bar hides, leaving the old notice stored
// but unseen.
void GeneratedFileBar::refresh() {
  const auto& document = model_->document.get();
  block_ = document ? generatedBlocks_.generatedBlockKind(document->url) : std::nullopt;
  setVisible(block_.has_value());
  if (!block_) return;
  noticeText_ = QString::fromStdString(GeneratedBlocksModel::generatedFileNotice(block_->name, block_->kind));
  // Becoming visible has already run showNotice with the previous notice, so it runs again for the
  // new one.
  showNotice();
  edit_->setText(QString::fromStdString(GeneratedBlocksModel::editGeneratedBlockTitle(block_->kind)));
}

}  // namespace quarnel
