#pragma once
// The line above the bottom panel that the user drags to resize it, and
// the sizes that the panel may take.

#include <QWidget>

#include <functional>
#include <optional>

namespace quarnel {

class PanelDivider final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int minimumHeight = 80;
  /// The band that takes the pointer.
  static constexpr int bandHeight = 9;
  /// Until the user sets a height, the panel takes this share of the
  /// column, at least `minimumDefault`: enough for a build's log.
  static constexpr double defaultShare = 0.35;
  static constexpr int minimumDefault = 240;
  /// Space the editor keeps above the panel.
  static constexpr int editorReserve = 120;

  /// The largest panel height in a detail column of `columnHeight` points.
  static int maximumFor(int columnHeight);
  /// The height before the user chose one, in a column of `columnHeight`.
  static double defaultHeight(int columnHeight);
  /// The height shown for the stored preference: clamped, never written back.
  static int shownHeight(double stored, int columnHeight);
  /// The height a drag sets: the start height less the drag, within limits.
  static double draggedHeight(double start, double translation, int maximum);

  /// `height` reads the stored preference; `setHeight` writes it.
  PanelDivider(std::function<double()> height, std::function<void(double)> setHeight, QWidget* parent);
  void setMaximum(int maximum) { maximum_ = maximum; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<double()> height_;
  std::function<void(double)> setHeight_;
  int maximum_ = minimumHeight;
  std::optional<double> startHeight_;
  double pressY_ = 0;
};

}  // namespace quarnel
