#pragma once
// A filter's response drawn as a chart: level in dB over frequency on a
// logarithmic axis, one line per named curve. It is handed points and the
// span of its axes, and knows nothing of filters. The chart is Qt Charts',
// in the library quarnel-charts, loaded when the first one is made.

#include <QString>

#include <expected>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace quarnel {

class ResponsePlot {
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

  /// A chart in `parent`, which owns its widget; `dashed` names the curve
  /// drawn thin and dashed, every other one is drawn solid. Or why the
  /// charts library can't be had.
  static std::expected<ResponsePlot*, std::string> make(const QString& dashed, QWidget* parent);

  virtual ~ResponsePlot() = default;
  virtual QWidget* widget() = 0;
  /// Draws the points, one line per series in the order they first appear.
  virtual void plot(const std::vector<Point>& points, const Span& span) = 0;
  virtual const Span& span() const = 0;
  /// The series' names in drawing order, with how many points each has.
  virtual std::vector<std::pair<QString, std::size_t>> curves() const = 0;
};

}  // namespace quarnel
