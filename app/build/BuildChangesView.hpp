#pragma once
// The report's "Changes" section: what moved against the earlier build.

#include "flow/BuildComparison.hpp"

#include <QWidget>

namespace quarnel {

class BuildChangesView final : public QWidget {
  Q_OBJECT
 public:
  BuildChangesView(const BuildComparison& comparison, QWidget* parent = nullptr);
};

}  // namespace quarnel
