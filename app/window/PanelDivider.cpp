/*
 * Draws the divider and turns a vertical drag into panel heights, reading and writing the stored
 * height only through the two callbacks. A press records the start height and the pointer's
 * position, moves compute from these two, and a release ends the drag.
 */
#include "window/PanelDivider.hpp"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quarnel {

// A column of 300 allows 180; one of 150 still allows 80, and the editor then gets less than its
// reserve.
int PanelDivider::maximumFor(int columnHeight) { return std::max(columnHeight - editorReserve, minimumHeight); }

double PanelDivider::defaultHeight(int columnHeight) {
  // A column of 800 gives 280; one of 600 would give 210 and is raised to 240.
  return std::max(double(minimumDefault), std::round(columnHeight * defaultShare));
}

int PanelDivider::shownHeight(double stored, int columnHeight) {
  return int(std::lround(std::min(stored, double(maximumFor(columnHeight)))));
}

double PanelDivider::draggedHeight(double start, double translation, int maximum) {
  return std::min(std::max(start - translation, double(minimumHeight)), double(maximum));
}

PanelDivider::PanelDivider(std::function<double()> height, std::function<void(double)> setHeight, QWidget* parent)
    : QWidget(parent), height_(std::move(height)), setHeight_(std::move(setHeight)) {
  // A band easy to hit, with a line across and a grip in the middle that
  // shows where to take it; both light up under the pointer.
  setFixedHeight(bandHeight);
  setCursor(Qt::SizeVerCursor);
  setAttribute(Qt::WA_Hover);
  setToolTip(tr("Drag to resize the panel"));
  setAccessibleName(tr("Panel divider"));
}

void PanelDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A drag in progress keeps the divider lit when the pointer leaves the band.
  const bool active = underMouse() || startHeight_;
  painter.fillRect(rect(), palette().color(active ? QPalette::Midlight : QPalette::Window));
  const QColor line = palette().color(active ? QPalette::Highlight : QPalette::Mid);
  painter.fillRect(0, height() / 2, width(), 1, line);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(line);
  painter.drawRoundedRect(QRectF(width() / 2.0 - 18, height() / 2.0 - 1.5, 36, 3), 1.5, 1.5);
}

bool PanelDivider::event(QEvent* event) {
  if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave) update();
  return QWidget::event(event);
}

void PanelDivider::mousePressEvent(QMouseEvent* event) {
  startHeight_ = height_();
  pressY_ = event->globalPosition().y();
}

void PanelDivider::mouseMoveEvent(QMouseEvent* event) {
  if (!startHeight_) return;
  // Global coordinates, because the widget's own would shift as the divider moves along with the
  // panel's edge.
  setHeight_(draggedHeight(*startHeight_, event->globalPosition().y() - pressY_, maximum_));
}

void PanelDivider::mouseReleaseEvent(QMouseEvent*) {
  startHeight_.reset();
  update();
}

}  // namespace quarnel
