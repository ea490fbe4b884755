#include "generators/FilterResponsePlot.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quarnel {

FilterResponsePlot::FilterResponsePlot(QWidget* parent) : QWidget(parent) {
  setObjectName("filterResponsePlot");
  setMinimumHeight(200);
}

void FilterResponsePlot::setCurves(std::vector<Curve> curves, std::vector<double> cutoffs) {
  curves_ = std::move(curves);
  cutoffs_ = std::move(cutoffs);
  update();
}

FilterResponsePlot::Span FilterResponsePlot::spanOf(const std::vector<Curve>& curves) {
  Span span;
  bool any = false;
  double lowHz = 0, highHz = 0, lowDB = 0, highDB = 0;
  for (const auto& curve : curves)
    for (const auto& point : curve.points) {
      if (!(point.hz > 0) || !std::isfinite(point.dB)) continue;
      if (!any) lowHz = highHz = point.hz, lowDB = highDB = point.dB, any = true;
      lowHz = std::min(lowHz, point.hz);
      highHz = std::max(highHz, point.hz);
      lowDB = std::min(lowDB, point.dB);
      highDB = std::max(highDB, point.dB);
    }
  if (!any) return span;
  span.lowHz = std::pow(10, std::floor(std::log10(lowHz)));
  span.highHz = std::max(highHz, span.lowHz * 10);
  span.highDB = std::ceil((highDB + 1) / 10) * 10;
  span.lowDB = std::max(std::floor(lowDB / 10) * 10, span.highDB - 120);
  return span;
}

QPointF FilterResponsePlot::place(Point point, const Span& span, const QRectF& area) {
  const double across = (std::log10(point.hz) - std::log10(span.lowHz)) / (std::log10(span.highHz) - std::log10(span.lowHz));
  const double level = std::clamp(point.dB, span.lowDB, span.highDB);
  const double up = (level - span.lowDB) / (span.highDB - span.lowDB);
  return {area.left() + across * area.width(), area.bottom() - up * area.height()};
}

void FilterResponsePlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto span = spanOf(curves_);
  const QRectF area = QRectF(rect()).adjusted(56, 10, -12, -24);
  painter.fillRect(area, palette().base());
  const QColor grid = palette().color(QPalette::Mid);
  const QColor text = palette().color(QPalette::PlaceholderText);
  painter.setFont(font());

  // Decades across with their 2 to 9 lines fainter; 10 dB steps up.
  for (double decade = span.lowHz; decade <= span.highHz * 1.0001; decade *= 10)
    for (int step = 1; step < 10; ++step) {
      const double hz = decade * step;
      if (hz > span.highHz * 1.0001) break;
      const auto x = place({hz, span.lowDB}, span, area).x();
      QColor line = grid;
      line.setAlpha(step == 1 ? 200 : 70);
      painter.setPen(line);
      painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
      if (step == 1) {
        painter.setPen(text);
        const QString label = hz >= 1000 ? QString("%1k").arg(hz / 1000) : QString::number(hz);
        painter.drawText(QRectF(x - 30, area.bottom() + 4, 60, 16), Qt::AlignHCenter | Qt::AlignTop, label);
      }
    }
  for (double dB = span.lowDB; dB <= span.highDB; dB += 10) {
    const auto y = place({span.lowHz, dB}, span, area).y();
    QColor line = grid;
    line.setAlpha(dB == 0 ? 200 : 90);
    painter.setPen(line);
    painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    painter.setPen(text);
    painter.drawText(QRectF(0, y - 8, 52, 16), Qt::AlignRight | Qt::AlignVCenter, QString("%1 dB").arg(dB));
  }

  painter.setClipRect(area);
  for (const auto& cutoff : cutoffs_) {
    const auto x = place({cutoff, 0}, span, area).x();
    painter.setPen(QPen(text, 1, Qt::DashLine));
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
  }
  for (const auto& curve : curves_) {
    QPainterPath path;
    bool first = true;
    for (const auto& point : curve.points) {
      if (!(point.hz > 0)) continue;
      const auto at = place(point, span, area);
      if (first) path.moveTo(at), first = false;
      else path.lineTo(at);
    }
    painter.setPen(QPen(curve.colour, 2));
    painter.drawPath(path);
  }
  painter.setClipping(false);
  // The legend, top right.
  qreal y = area.top() + 6;
  for (const auto& curve : curves_) {
    painter.setPen(QPen(curve.colour, 2));
    painter.drawLine(QPointF(area.right() - 120, y + 6), QPointF(area.right() - 104, y + 6));
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QRectF(area.right() - 100, y, 96, 14), Qt::AlignLeft | Qt::AlignVCenter, curve.name);
    y += 16;
  }
}

}  // namespace quarnel
