#pragma once
// How a design signal is listed in the menus that probe or drive it:
// its path, and when its width is known two spaces and the width in
// brackets ("u_core.count  [8]"). Never translated.

#include "design/ModuleIndex.hpp"

#include <QString>

namespace quarnel {

inline QString signalMenuLabel(const ModuleIndex::DesignSignal& signal) {
  const auto path = QString::fromStdString(signal.path);
  return signal.width ? path + "  [" + QString::number(*signal.width) + "]" : path;
}

}  // namespace quarnel
