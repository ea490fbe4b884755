#include "window/PanelDivider.hpp"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quarnel {

int PanelDivider::maximumFor(int columnHeight) { return std::max(columnHeight - editorReserve, minimumHeight); }

int PanelDivider::shownHeight(double stored, int columnHeight) {
  return int(std::lround(std::min(stored, double(maximumFor(columnHeight)))));
}

double PanelDivider::draggedHeight(double start, double translation, int maximum) {
  return std::min(std::max(start - translation, double(minimumHeight)), double(maximum));
}

PanelDivider::PanelDivider(std::function<double()> height, std::function<void(double)> setHeight, QWidget* parent)
    : QWidget(parent), height_(std::move(height)), setHeight_(std::move(setHeight)) {
  // A few points to grab; one line drawn across the full width.
  setFixedHeight(5);
  setCursor(Qt::SizeVerCursor);
}

void PanelDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(0, height() / 2, width(), 1, palette().color(QPalette::Mid));
}

void PanelDivider::mousePressEvent(QMouseEvent* event) {
  startHeight_ = height_();
  pressY_ = event->globalPosition().y();
}

void PanelDivider::mouseMoveEvent(QMouseEvent* event) {
  if (!startHeight_) return;
  setHeight_(draggedHeight(*startHeight_, event->globalPosition().y() - pressY_, maximum_));
}

void PanelDivider::mouseReleaseEvent(QMouseEvent*) { startHeight_.reset(); }

}  // namespace quarnel
