/*
 * Turns linear peaks into decibels, and those into bar lengths, colours and the tooltip. setLevels
 * stores the peaks and refreshes tooltip and picture; paintEvent draws two tracks and treats a
 * missing channel as silence.
 */
#include "hdmi/AudioLevelMeter.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quarnel {

AudioLevelMeter::AudioLevelMeter(QWidget* parent) : QWidget(parent) {
  setObjectName("hdmiLevelMeter");
  setFixedSize(110, 10);
  setAccessibleName(tr("Sound level"));
  setToolTip(helpText({}));
}

void AudioLevelMeter::setLevels(std::vector<AudioLevel> levels) {
  levels_ = std::move(levels);
  setToolTip(helpText(levels_));
  update();
}

// log10 of zero is minus infinity, so silence is caught first, and very small peaks end at −120 as
// well. A peak of 0.5 gives −6.02.
double AudioLevelMeter::dbfs(double peak) { return peak > 0 ? std::max(20 * std::log10(peak), -120.0) : -120; }

// Maps −60…0 dBFS to 0…1: a peak of 0.1 is −20 dBFS and fills 40/60, about 0.67.
double AudioLevelMeter::fraction(double peak) { return std::clamp((dbfs(peak) + 60) / 60, 0.0, 1.0); }

QColor AudioLevelMeter::colour(double peak) {
  if (peak >= 0.999) return QColor(220, 50, 47);
  if (peak > 0 && dbfs(peak) > -6) return QColor(230, 190, 0);
  return QColor(60, 170, 70);
}

QString AudioLevelMeter::helpText(const std::vector<AudioLevel>& levels) {
  if (levels.size() < 2) return tr("No sound arrives");
  const auto shown = [](double peak) { return QString::number(std::lround(dbfs(peak))); };
  return tr("Peak: left %1 dBFS, right %2 dBFS").arg(shown(levels[0].peak), shown(levels[1].peak));
}

void AudioLevelMeter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (int channel = 0; channel < 2; ++channel) {
    // Two bars of 4 with a gap of 2 use up the fixed height of 10.
    const QRectF row(0, channel * 6, width(), 4);
    painter.setBrush(palette().color(QPalette::Mid));
    painter.drawRoundedRect(row, 2, 2);
    const double peak = std::size_t(channel) < levels_.size() ? levels_[std::size_t(channel)].peak : 0;
    const double filled = fraction(peak);
    if (filled <= 0) continue;
    painter.setBrush(colour(peak));
    painter.drawRoundedRect(QRectF(row.left(), row.top(), row.width() * filled, row.height()), 2, 2);
  }
}

}  // namespace quarnel
