/*
 * Joins three sources by pin name into one list of signals: the report's rows lead, the board adds
 * polarity and pull, and the boundary register adds the cell to read.
 */
#include "workspace/PinMonitorSignals.hpp"

#include "support/TextCompare.hpp"

#include <map>

namespace quarnel {

std::vector<PinMonitor::Signal> pinMonitorSignals(const std::vector<PinReport::Row>& rows, const BoardDefinition* board,
                                                  const BoundaryRegister& boundaryRegister) {
  // Keys are upper-cased here and the row's pin at the lookup, so a row's "a1" finds the board's
  // "A1".
  std::map<std::string, const BoardSignal*> byPin;
  if (board)
    for (const auto& signal : board->signals) byPin.try_emplace(asciiUpper(signal.pin), &signal);
  std::vector<PinMonitor::Signal> signals;
  for (const auto& row : rows) {
    if (!row.pin || !row.port) continue;
    PinMonitor::Signal signal;
    signal.name = row.name;
    signal.direction = row.direction;
    signal.pin = *row.pin;
    signal.boardSignal = row.boardSignal;
    signal.boardLabel = row.boardLabel;
    if (const auto found = byPin.find(asciiUpper(*row.pin)); found != byPin.end()) {
      signal.activeLow = found->second->activeLow.value_or(false);
      signal.pull = found->second->pull;
    }
    // The register maps normalized names to indexes into its pins. An unknown name or an index
    // past the end leaves the cell at its default, and the signal is still listed.
    if (const auto cell = boundaryRegister.byName.find(BoundaryRegister::normalizedName(*row.pin));
        cell != boundaryRegister.byName.end() && cell->second < boundaryRegister.pins.size())
      signal.inputCell = boundaryRegister.pins[cell->second].inputCell;
    signals.push_back(std::move(signal));
  }
  return signals;
}

}  // namespace quarnel
