#pragma once
// Two bars of the sound's peak, left above right, over −60…0 dBFS: green,
// yellow above −6 dBFS, red at full scale.

#include "avcapture/AudioAnalysis.hpp"

#include <QColor>
#include <QWidget>

#include <vector>

namespace quarnel {

class AudioLevelMeter final : public QWidget {
  Q_OBJECT
 public:
  explicit AudioLevelMeter(QWidget* parent = nullptr);
  void setLevels(std::vector<AudioLevel> levels);
  const std::vector<AudioLevel>& levels() const { return levels_; }

  static double dbfs(double peak);
  /// The part of the bar a peak fills, 0…1.
  static double fraction(double peak);
  static QColor colour(double peak);
  static QString helpText(const std::vector<AudioLevel>& levels);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<AudioLevel> levels_;
};

}  // namespace quarnel
