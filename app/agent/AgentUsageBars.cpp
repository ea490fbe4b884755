/*
 * Shows usage limits as a row of small bars, each with a title, a filled track and a percentage. A
 * change of the store's limits and a one-minute timer both lead to refresh, which has
 * AgentPanelRules work out the bars for the clock's present time and rebuilds the child widgets
 * only when the result differs from the last one. The accessors read those widgets, so their
 * indexes follow the order of bars_.
 */
#include "agent/AgentUsageBars.hpp"

#include "agent/AgentColours.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace quarnel {

// Named rather than anonymous: the types here are members of a class with
// outside linkage.
namespace agent_usage_bars_parts {

constexpr int trackHeight = 5;

QColor tintOf(AgentPanelRules::UsageBar::Tint tint, const QWidget& widget) {
  switch (tint) {
    case AgentPanelRules::UsageBar::Tint::red: return AgentColours::red(widget);
    case AgentPanelRules::UsageBar::Tint::orange: return AgentColours::orange(widget);
    case AgentPanelRules::UsageBar::Tint::accent: break;
  }
  return widget.palette().color(QPalette::Highlight);
}

// The fill is a width in pixels, worked out beforehand; the widget's size is fixed, so painting
// needs no scaling.
class Track final : public QWidget {
 public:
  Track(int fill, QColor colour, QWidget* parent) : QWidget(parent), fill_(fill), colour_(colour) {
    setFixedSize(AgentPanelRules::usageTrackWidth, trackHeight);
  }
  int fill() const { return fill_; }
  QColor colour() const { return colour_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor quaternary = palette().color(QPalette::Text);
    quaternary.setAlphaF(0.12f);
    // Half of 5 is 2.5, which rounds the ends fully; integer division would give 2.
    const qreal radius = trackHeight / 2.0;
    painter.setBrush(quaternary);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    if (fill_ <= 0) return;
    painter.setBrush(colour_);
    painter.drawRoundedRect(QRectF(0, 0, fill_, trackHeight), radius, radius);
  }

 private:
  int fill_;
  QColor colour_;
};

}  // namespace agent_usage_bars_parts
using namespace agent_usage_bars_parts;

class AgentUsageBars::Bar final : public QWidget {
 public:
  Bar(const AgentPanelRules::UsageBar& bar, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(new QLabel(tr(bar.title.c_str()), this));
    track = new Track(AgentPanelRules::usageFillWidth(bar.share), tintOf(bar.tint, *parent), this);
    row->addWidget(track);
    percent = new QLabel(QString::fromStdString(bar.percent), this);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(font().pointSizeF());
    percent->setFont(digits);
    const QColor colour = bar.limited ? AgentColours::red(*parent) : AgentColours::secondary(*parent);
    percent->setStyleSheet(QStringLiteral("color: %1").arg(colour.name(QColor::HexArgb)));
    row->addWidget(percent);
    const auto help = QString::fromStdString(bar.help);
    setToolTip(help);
    setAccessibleName(help);
  }
  Track* track;
  QLabel* percent;
};

AgentUsageBars::AgentUsageBars(AgentUsageStore* store, Clock clock, QWidget* parent)
    : QWidget(parent), store_(store), clock_(std::move(clock)), row_(new QHBoxLayout(this)) {
  setObjectName("agentUsageBars");
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(14);
  row_->addStretch(1);
  // The bars depend on the clock as well as on the limits, so they can change while the store
  // stays the same.
  minute_.setInterval(60'000);
  connect(&minute_, &QTimer::timeout, this, &AgentUsageBars::refresh);
  minute_.start();
  if (store_) subscription_ = store_->limits.observe([this] { refresh(); });
  refresh();
}

void AgentUsageBars::refresh() {
  auto bars = store_ ? AgentPanelRules::usageBars(store_->limits.get(), clock_()) : std::vector<AgentPanelRules::UsageBar>{};
  // Set before the early return: at first bars_ and views_ are both empty, so an empty result
  // returns below and would otherwise leave the widget unhidden.
  setHidden(bars.empty());
  if (bars == bars_ && views_.size() == bars_.size()) return;
  bars_ = std::move(bars);
  // Deleted at once, not later: a deleted widget leaves the layout, so the insert positions below
  // start again at 0.
  for (auto* view : views_) delete view;
  views_.clear();
  for (const auto& bar : bars_) {
    auto* view = new Bar(bar, this);
    // The first bar goes in at 0 and the second at 1, so the constructor's stretch stays behind
    // them.
    row_->insertWidget(int(views_.size()), view);
    views_.push_back(view);
  }
}

// A negative index becomes a huge size_t, so at() throws for it as it does past the end.
QWidget* AgentUsageBars::barView(int index) const { return views_.at(std::size_t(index)); }
int AgentUsageBars::fillWidth(int index) const { return views_.at(std::size_t(index))->track->fill(); }
QColor AgentUsageBars::fillColour(int index) const { return views_.at(std::size_t(index))->track->colour(); }
QLabel* AgentUsageBars::percentLabel(int index) const { return views_.at(std::size_t(index))->percent; }

}  // namespace quarnel
