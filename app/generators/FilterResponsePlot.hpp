#pragma once
// A filter's response as a line chart: level in dB over frequency on a
// logarithmic axis, one line per named curve. It is handed points and the
// span of its axes, and knows nothing of filters; the curve named "Design"
// is drawn thin and dashed, every other one solid.

#include <QChartView>

#include <QString>

#include <map>
#include <vector>

class QLogValueAxis;
class QValueAxis;

namespace quarnel {

class FilterResponsePlot final : public QChartView {
  Q_OBJECT
 public:
  struct Point {
    QString series;
    double frequency = 0;  ///< Hz
    double level = 0;      ///< dB
    friend bool operator==(const Point&, const Point&) = default;
  };
  struct Span {
    double lowHz = 10;
    double highHz = 20000;
    double floor = -100;  ///< dB
    double ceiling = 6;   ///< dB
    friend bool operator==(const Span&, const Span&) = default;
  };

  /// `dashed`: the name of the curve drawn dashed.
  FilterResponsePlot(QString dashed, QWidget* parent = nullptr);
  /// Draws the points, one line per series in the order they first appear.
  void plot(const std::vector<Point>& points, const Span& span);
  const Span& span() const { return span_; }
  /// The series' names in drawing order, with how many points each has.
  std::vector<std::pair<QString, std::size_t>> curves() const;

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
