#pragma once
// One pin's live state in a row of the pin planner: the level boundary
// scan read, whether it means active, an active-low mark, the toggles and
// a warning with a hint for a pin that looks stuck. Painted by the
// planner's delegate from the published pin state.

#include "jtag/PinMonitor.hpp"

#include <QColor>
#include <QString>

#include <optional>

class QPainter;
class QRect;
class QPalette;

namespace quarnel {

struct PinLiveCell {
  std::optional<PinMonitor::Signal> signal;
  std::optional<PinMonitor::Reading> reading;
  std::optional<PinMonitor::Hint> hint;

  /// What the cell shows, in order; empty texts are left out.
  struct Content {
    QString symbol;  ///< "circle.fill", "circle", or empty
    QColor symbolColour;
    QString text;  ///< "1", "0" or "—"
    bool tertiary = false;
    QString activeLow;
    QString toggles;  ///< "↕12"
    bool warning = false;
    QString toolTip;
    QString warningToolTip;
    friend bool operator==(const Content&, const Content&) = default;
  };
  Content content(const QPalette& palette) const;
  void paint(QPainter& painter, const QRect& rect, const QPalette& palette) const;
  static QString hintText(const PinMonitor::Hint& hint);
  friend bool operator==(const PinLiveCell&, const PinLiveCell&) = default;
};

}  // namespace quarnel
