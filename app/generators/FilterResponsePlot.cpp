#include "generators/FilterResponsePlot.hpp"

#include "support/OpaqueColour.hpp"

#include <QChart>
#include <QEvent>
#include <QGraphicsScene>
#include <QLegend>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QValueAxis>

namespace quarnel {

// The chart goes to the view's constructor: setChart would release the one
// a view otherwise makes for itself, which nothing would then own.
FilterResponsePlot::FilterResponsePlot(QString dashed, QWidget* parent)
    : QChartView(new QChart, parent), dashed_(std::move(dashed)) {
  setObjectName("filterResponsePlot");
  setRenderHint(QPainter::Antialiasing);
  setFixedHeight(220);
  QChart* chart = this->chart();
  chart->setMargins(QMargins(4, 4, 4, 4));
  chart->setBackgroundRoundness(0);
  chart->legend()->setAlignment(Qt::AlignTop);
  frequencyAxis_ = new QLogValueAxis(chart);
  frequencyAxis_->setTitleText(tr("Hz"));
  frequencyAxis_->setBase(10);
  frequencyAxis_->setLabelFormat("%g");
  frequencyAxis_->setMinorTickCount(8);
  levelAxis_ = new QValueAxis(chart);
  levelAxis_->setTitleText(tr("dB"));
  levelAxis_->setLabelFormat("%g");
  chart->addAxis(frequencyAxis_, Qt::AlignBottom);
  chart->addAxis(levelAxis_, Qt::AlignLeft);
  // A replot moves nearly every item of the chart: the scene repaints the
  // whole view at once and keeps no index of item positions to update.
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  scene()->setItemIndexMethod(QGraphicsScene::NoIndex);
  follow();
  plot({}, span_);
}

void FilterResponsePlot::plot(const std::vector<Point>& points, const Span& span) {
  span_ = span;
  // Series are kept and refilled: a replot replaces their points only.
  std::vector<QString> order;
  std::map<QString, QList<QPointF>> lines;
  for (const auto& point : points) {
    if (!lines.contains(point.series)) order.push_back(point.series);
    lines[point.series].append({point.frequency, point.level});
  }
  auto kept = chart()->series();
  for (std::size_t i = 0; i < order.size(); ++i) {
    QLineSeries* series = i < std::size_t(kept.size()) ? static_cast<QLineSeries*>(kept[qsizetype(i)]) : nullptr;
    if (!series) {
      series = new QLineSeries(chart());
      chart()->addSeries(series);
      series->attachAxis(frequencyAxis_);
      series->attachAxis(levelAxis_);
    }
    if (series->name() != order[i]) {
      series->setName(order[i]);
      QPen pen(series->pen().color());
      pen.setCapStyle(Qt::FlatCap);
      pen.setJoinStyle(Qt::MiterJoin);
      pen.setMiterLimit(10);
      if (order[i] == dashed_) {
        pen.setWidthF(1);
        pen.setDashPattern({4, 3});
      } else pen.setWidthF(1.5);
      series->setPen(pen);
    }
    series->replace(lines[order[i]]);
  }
  for (qsizetype i = qsizetype(order.size()); i < kept.size(); ++i) chart()->removeSeries(kept[i]), delete kept[i];
  frequencyAxis_->setRange(span.lowHz, span.highHz);
  levelAxis_->setRange(span.floor, span.ceiling);
  levelAxis_->setTickInterval(span.ceiling - span.floor > 60 ? 20 : 6);
  levelAxis_->setTickType(QValueAxis::TicksDynamic);
  levelAxis_->setTickAnchor(0);
}

std::vector<std::pair<QString, std::size_t>> FilterResponsePlot::curves() const {
  std::vector<std::pair<QString, std::size_t>> shown;
  for (auto* series : chart()->series())
    shown.emplace_back(series->name(), std::size_t(static_cast<QLineSeries*>(series)->count()));
  return shown;
}

void FilterResponsePlot::changeEvent(QEvent* event) {
  QChartView::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) follow();
}

// The chart takes the window's colours, light or dark.
void FilterResponsePlot::follow() {
  const QPalette& colours = palette();
  const QColor base = colours.color(QPalette::Base);
  const auto shown = [&](QPalette::ColorRole role) { return opaqueOver(colours.color(role), base); };
  chart()->setBackgroundBrush(base);
  chart()->setPlotAreaBackgroundVisible(false);
  chart()->legend()->setLabelColor(shown(QPalette::Text));
  for (auto* axis : {static_cast<QAbstractAxis*>(frequencyAxis_), static_cast<QAbstractAxis*>(levelAxis_)}) {
    axis->setLabelsColor(shown(QPalette::Text));
    axis->setTitleBrush(shown(QPalette::PlaceholderText));
    // Hairlines: a line item of a wider pen works out its outline whenever
    // it is placed, which a replot does for every grid line.
    QColor grid = colours.color(QPalette::Mid);
    axis->setGridLinePen(QPen(opaqueOver(grid, base), 0));
    grid.setAlpha(90);
    axis->setMinorGridLinePen(QPen(opaqueOver(grid, base), 0));
    axis->setLinePen(QPen(opaqueOver(colours.color(QPalette::Mid), base), 0));
  }
}

}  // namespace quarnel

extern "C" Q_DECL_EXPORT quarnel::ResponsePlot* quarnelMakeResponsePlot(const QString& dashed, QWidget* parent) {
  return new quarnel::FilterResponsePlot(dashed, parent);
}
