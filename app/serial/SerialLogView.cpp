/*
 * Lays a serial log out as rows of one height and paints the rows in view. Changes announced
 * through logChanged wait for a 16 ms timer, then relayout rebuilds the row list, sets the scroll
 * range and asks for a repaint. The scroll bar counts rows, not pixels: its value is the index of
 * the first row shown, which shownRows and so painting start from. Following the end is switched
 * only by scrolling that relayout didn't cause.
 */
#include "serial/SerialLogView.hpp"

#include "support/QtText.hpp"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace quarnel {

namespace {

constexpr int margin = 12;
constexpr int tagGap = 6;

QColor tagColour(SerialLog::Source source, const QPalette& palette) {
  switch (source) {
    case SerialLog::Source::claude: return QColor(0xD9, 0x73, 0x06);
    case SerialLog::Source::keyboard: return QColor(0x9B, 0x4D, 0xCA);
    case SerialLog::Source::user: break;
  }
  return palette.color(QPalette::Highlight);
}

}  // namespace

SerialLogView::SerialLogView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName("serialLog");
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  // Chunks arrive by the hundred a second; one layout a frame.
  frame_.setSingleShot(true);
  frame_.setInterval(16);
  connect(&frame_, &QTimer::timeout, this, [this] { relayout(); });
}

void SerialLogView::setLog(const SerialLog* log) {
  log_ = log;
  relayout();
}

void SerialLogView::setShowsHex(bool hex) {
  if (hex_ == hex) return;
  hex_ = hex;
  relayout();
}

void SerialLogView::logChanged() {
  // A running timer isn't started again: under a steady stream each restart would push the layout
  // further away.
  if (!frame_.isActive()) frame_.start();
}

int SerialLogView::rowHeight() const { return fontMetrics().lineSpacing() + 2; }

// Whole rows only: 300 pixels of height and rows of 20 give (300 - 12) / 20 = 14. Never below 1,
// even when the viewport is lower than one row.
int SerialLogView::visibleRows() const { return std::max(1, (viewport()->height() - 12) / rowHeight()); }

void SerialLogView::relayout() {
  frame_.stop();
  rows_ = log_ ? SerialLogRows::rows(*log_, hex_) : std::vector<SerialLogRows::Row>{};
  // Changing the range or the value below can end in scrollContentsBy, which would otherwise take
  // it for the user's scrolling and change follows_.
  relayingOut_ = true;
  auto* bar = verticalScrollBar();
  // 100 rows with 14 visible give 0 to 86, so the maximum puts the last row at the bottom.
  bar->setRange(0, std::max(0, int(rows_.size()) - visibleRows()));
  bar->setPageStep(visibleRows());
  if (follows_) bar->setValue(bar->maximum());
  relayingOut_ = false;
  viewport()->update();
}

void SerialLogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  relayout();
}

void SerialLogView::scrollContentsBy(int, int) {
  // A log that fits has the range 0 to 0, which counts as being at the end.
  if (!relayingOut_) follows_ = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
  viewport()->update();
}

std::vector<SerialLogRows::Shown> SerialLogView::shownRows() const {
  std::vector<SerialLogRows::Shown> shown;
  if (!log_) return shown;
  const auto first = std::size_t(verticalScrollBar()->value());
  for (auto i = first; i < rows_.size() && i < first + std::size_t(visibleRows()); ++i)
    shown.push_back(SerialLogRows::shown(*log_, rows_[i], hex_));
  return shown;
}

QString SerialLogView::allText() const {
  QString text;
  if (!log_) return text;
  for (const auto& row : rows_) {
    const auto shown = SerialLogRows::shown(*log_, row, hex_);
    if (shown.tag) text += fromUtf8(SerialLogRows::tagText(shown.tag)) + ' ';
    text += fromUtf8(shown.text) + '\n';
  }
  return text;
}

void SerialLogView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const auto& palette = this->palette();
  const int height = rowHeight();
  const int width = viewport()->width() - 2 * margin;
  if (rows_.empty()) {
    painter.setPen(palette.color(QPalette::PlaceholderText));
    painter.drawText(QRect(margin, 6, width, height), Qt::AlignLeft | Qt::AlignVCenter, tr("Nothing received yet."));
    return;
  }
  QFont tagFont = font();
  tagFont.setPointSizeF(tagFont.pointSizeF() * 0.85);
  tagFont.setWeight(QFont::DemiBold);
  int y = 6;
  for (const auto& shown : shownRows()) {
    int x = margin;
    const QRect line(x, y, width, height);
    if (shown.tag) {
      const QString tag = fromUtf8(SerialLogRows::tagText(shown.tag));
      painter.setFont(tagFont);
      painter.setPen(tagColour(*shown.tag, palette));
      painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, tag);
      // The tag is measured in its own smaller font, so the text begins right behind it.
      x += QFontMetrics(tagFont).horizontalAdvance(tag) + tagGap;
      painter.setFont(font());
    } else if (shown.sent) {
      // Sent rows without a tag are indented by 24 more pixels, to x = 36, and the text's width
      // shrinks by the same 24.
      x += 2 * margin;
    }
    painter.setPen(palette.color(shown.sent ? QPalette::PlaceholderText : QPalette::Text));
    painter.drawText(QRect(x, y, width - (x - margin), height), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs,
                     fromUtf8(shown.text));
    y += height;
  }
}

void SerialLogView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(tr("Copy All"), this, [this] { QApplication::clipboard()->setText(allText()); });
  menu.exec(event->globalPos());
}

}  // namespace quarnel
