#pragma once
// The response chart drawn with Qt Charts, built into the library
// quarnel-charts and made through ResponsePlot::make.

#include "generators/ResponsePlot.hpp"

#include <QChartView>

class QLogValueAxis;
class QValueAxis;

namespace quarnel {

class FilterResponsePlot final : public QChartView, public ResponsePlot {
  Q_OBJECT
 public:
  FilterResponsePlot(QString dashed, QWidget* parent = nullptr);

  QWidget* widget() override { return this; }
  void plot(const std::vector<Point>& points, const Span& span) override;
  const Span& span() const override { return span_; }
  std::vector<std::pair<QString, std::size_t>> curves() const override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void follow();

  QString dashed_;
  Span span_;
  QLogValueAxis* frequencyAxis_;
  QValueAxis* levelAxis_;
};

}  // namespace quarnel
