/*
 * One routine, arrange, both measures and places, so the height promised for a width is the one
 * the placement takes. It gathers shown items into a line until the next doesn't fit, then places
 * that line and starts another. Hidden items take neither room nor spacing.
 */
#include "support/WrappingRow.hpp"

#include <QWidget>

#include <algorithm>

namespace quarnel {

WrappingRow::WrappingRow(QWidget* parent) : QLayout(parent) {}

// The layout owns its items; takeAt hands each one over, so the loop ends at the null it returns
// for an empty list.
WrappingRow::~WrappingRow() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrappingRow::addItem(QLayoutItem* item) { items_.append(item); }
int WrappingRow::count() const { return int(items_.size()); }
// An index out of range gives null, which is how Qt's walk over a layout finds the end.
QLayoutItem* WrappingRow::itemAt(int index) const { return items_.value(index); }
QLayoutItem* WrappingRow::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}
Qt::Orientations WrappingRow::expandingDirections() const { return {}; }
bool WrappingRow::hasHeightForWidth() const { return true; }
int WrappingRow::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// As wide as the widest single item, not their sum, since the others can wrap below it.
QSize WrappingRow::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WrappingRow::sizeHint() const {
  int width = 0, height = 0, shown = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    width += item->sizeHint().width() + (shown++ ? spacing() : 0);
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QLayoutItem* WrappingRow::firstShown() const {
  for (QLayoutItem* item : items_)
    if (!item->isEmpty()) return item;
  return nullptr;
}

void WrappingRow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int WrappingRow::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const int gap = spacing();
  int top = area.top();
  QList<QLayoutItem*> line;
  // Needs at least one item in the line; both calls make sure of that.
  const auto place = [&] {
    int height = 0;
    for (const QLayoutItem* item : line) height = std::max(height, item->sizeHint().height());
    if (apply) {
      // Only the row's very first group keeps to the left.
      const qsizetype leftmost = line.front() == firstShown() ? 1 : 0;
      // One past the last pixel, as QRect's right is inclusive. In an area from 0 to 99 with a gap
      // of 6, an item 30 wide starts at 70 and the next one ends before 64.
      int right = area.right() + 1;
      for (auto i = line.size() - 1; i >= leftmost; --i) {
        const int width = std::min(line[i]->sizeHint().width(), area.width());
        right -= width;
        line[i]->setGeometry(QRect(std::max(right, area.left()), top, width, height));
        right -= gap;
      }
      if (leftmost)
        line[0]->setGeometry(QRect(area.left(), top, std::min(line[0]->sizeHint().width(), area.width()), height));
    }
    top += height + gap;
    line.clear();
  };
  int used = 0;
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const int width = item->sizeHint().width();
    // In 200 with a gap of 6, widths 90 and 100 use 196, and a further 50 wraps. An item wider
    // than the area gets a line of its own and is cut to the area's width.
    if (!line.isEmpty() && used + gap + width > area.width()) place();
    used = line.isEmpty() ? width : used + gap + width;
    line.append(item);
  }
  if (!line.isEmpty()) place();
  const QMargins m = contentsMargins();
  // Takes off the gap added after the last line; with nothing shown, the clamp leaves just the
  // margins.
  return std::max(top - gap, area.top()) - rect.top() + m.bottom();
}

}  // namespace quarnel
