#pragma once
// The pins the live monitor watches: every pin report row with a port and
// a pin, with the board's active-low flag and pull for that pin and the
// boundary register's input cell that reads it.

#include "boards/BoardDefinition.hpp"
#include "devices/BoundaryRegister.hpp"
#include "flow/PinReport.hpp"
#include "jtag/PinMonitor.hpp"

#include <vector>

namespace quarnel {

/// Board pins compare upper-cased; of two board signals on one pin the
/// first counts.
std::vector<PinMonitor::Signal> pinMonitorSignals(const std::vector<PinReport::Row>& rows, const BoardDefinition* board,
                                                  const BoundaryRegister& boundaryRegister);

}  // namespace quarnel
