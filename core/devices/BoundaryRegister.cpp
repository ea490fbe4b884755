/*
 * Builds the table of readable pins from the cells of a boundary-scan description. Cells that name
 * the same port are merged into one pin, found through an index of normalized names. Package pin
 * names join that index in a second pass, so a pin can be looked up by either name.
 */
#include "devices/BoundaryRegister.hpp"

#include "devices/BSDL.hpp"
#include "support/TextCompare.hpp"

#include <algorithm>

namespace quarnel {
namespace {

using Function = BSDL::Cell::Function;

bool observes(Function f) {
  return f == Function::input || f == Function::clock || f == Function::bidir || f == Function::observeOnly;
}
bool drives(Function f) { return f == Function::output2 || f == Function::output3 || f == Function::bidir; }

std::optional<std::string> chosenPackage(const BSDL& bsdl, std::optional<std::string> package) {
  if (package) return package;
  if (bsdl.defaultPackage) return bsdl.defaultPackage;
  if (bsdl.pinMaps.size() == 1) return bsdl.pinMaps.begin()->first;
  return std::nullopt;
}

}  // namespace

std::string BoundaryRegister::normalizedName(std::string_view name) {
  std::string out;
  for (char c : asciiUpper(name))
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') out += c;
  return out;
}

BoundaryRegister BoundaryRegister::read(const BSDL& bsdl, std::optional<std::string> package, ScanOrder order) {
  BoundaryRegister result;
  result.length = bsdl.boundaryLength;
  result.package = chosenPackage(bsdl, std::move(package));
  result.order = order;
  // Stands in when no pin map fits the package: the pins are still listed, but without package
  // pins.
  static const BSDL::PinMap none;
  const BSDL::PinMap* map = &none;
  if (result.package)
    for (const auto& [name, pins] : bsdl.pinMaps)
      if (equalIgnoringASCIICase(name, *result.package)) {
        map = &pins;
        break;
      }
  for (const auto& cell : bsdl.cells) {
    if (!cell.port || cell.function == Function::control || cell.function == Function::controlr ||
        cell.function == Function::internal)
      continue;
    auto key = normalizedName(*cell.port);
    // The size before the push is the index the new pin gets, so the name must be entered before
    // the pin is appended.
    auto [entry, added] = result.byName.try_emplace(key, result.pins.size());
    if (added) result.pins.push_back({*cell.port, bsdl.packagePin(*cell.port, *map), std::nullopt, std::nullopt,
                                      std::nullopt});
    auto& pin = result.pins[entry->second];
    // The first observing cell is kept. A bidir cell both observes and drives, so it can fill both
    // places.
    if (observes(cell.function) && !pin.inputCell) pin.inputCell = cell.number;
    if (drives(cell.function) && !pin.outputCell) {
      pin.outputCell = cell.number;
      // Taken together with the output cell, so that the control cell belongs to the very cell
      // that drives the pin.
      pin.controlCell = cell.controlCell;
    }
  }
  // Runs after all ports are entered, and try_emplace keeps what is there: where a package pin is
  // spelled like a port, the port keeps the name.
  for (std::size_t index = 0; index < result.pins.size(); ++index)
    if (const auto& packagePin = result.pins[index].packagePin)
      result.byName.try_emplace(normalizedName(*packagePin), index);
  return result;
}

}  // namespace quarnel
