#pragma once
// The filter's response: level in dB over frequency on a logarithmic axis,
// the designed curve and the rounded one, drawn from their points (the
// plot knows nothing of filters) with the −3 dB cut-offs marked.

#include <QWidget>

#include <vector>

namespace quarnel {

class FilterResponsePlot final : public QWidget {
  Q_OBJECT
 public:
  struct Point {
    double hz = 0;
    double dB = 0;
    friend bool operator==(const Point&, const Point&) = default;
  };
  struct Curve {
    QString name;
    std::vector<Point> points;
    QColor colour;
  };
  /// The frequencies and levels the axes span.
  struct Span {
    double lowHz = 10;
    double highHz = 24000;
    double lowDB = -80;
    double highDB = 6;
    friend bool operator==(const Span&, const Span&) = default;
  };

  explicit FilterResponsePlot(QWidget* parent = nullptr);
  void setCurves(std::vector<Curve> curves, std::vector<double> cutoffs);
  const std::vector<Curve>& curves() const { return curves_; }
  /// The axes for the points: decades around the frequencies, the levels
  /// rounded out to 10 dB and cut at 120 dB below the top.
  static Span spanOf(const std::vector<Curve>& curves);
  /// Where a point lands in `area`: log frequency across, level up.
  static QPointF place(Point point, const Span& span, const QRectF& area);

  QSize sizeHint() const override { return {520, 240}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<Curve> curves_;
  std::vector<double> cutoffs_;
};

}  // namespace quarnel
