/*
 * Folds boundary register captures into two kinds of result. State keeps running totals per
 * signal, from which hints() picks out the pins that never moved; Capture keeps a list of level
 * changes over time. Both take their clock's origin from the first accepted capture and ignore
 * captures of the wrong length.
 */
#include "jtag/PinMonitor.hpp"

namespace quarnel {

PinMonitor::State PinMonitor::State::fresh(std::vector<Signal> signals, const BoundaryRegister& boundaryRegister) {
  State state;
  // Sized before the vector is moved from, which keeps one reading per signal.
  state.readings.resize(signals.size());
  state.signals = std::move(signals);
  state.order = boundaryRegister.order;
  state.length = boundaryRegister.length;
  return state;
}

void PinMonitor::State::apply(const std::vector<bool>& bits, std::int64_t captures, double time) {
  if (std::int64_t(bits.size()) != length) return;
  // The extra scans repeat the old level, so they are credited before the new bits are read. With
  // captures = 3 and a pin going from high to low, highScans grows by 2, scans by 3 and toggles by
  // 1. The first capture has no earlier level and counts once.
  if (captures >= 2 && start) {
    for (auto& reading : readings)
      if (reading.level == true) reading.highScans += captures - 1;
    scans += captures - 1;
  }
  if (!start) start = time;
  const double elapsed = time - *start;
  const auto count = std::min(signals.size(), readings.size());
  for (std::size_t i = 0; i < count; ++i) {
    const auto& cell = signals[i].inputCell;
    if (!cell) continue;
    // In a reversed register of 10 cells, cell 0 is found at position 9.
    const auto position = bitPosition(*cell, length, order);
    if (position < 0 || position >= length) continue;
    const bool bit = bits[std::size_t(position)];
    auto& reading = readings[i];
    // The first level seen only sets the baseline and isn't a toggle.
    if (reading.level && *reading.level != bit) {
      ++reading.toggles;
      reading.lastChange = elapsed;
    }
    if (bit) ++reading.highScans;
    reading.level = bit;
  }
  ++scans;
  duration = elapsed;
}

const PinMonitor::Reading* PinMonitor::State::reading(std::string_view name) const {
  for (std::size_t i = 0; i < signals.size() && i < readings.size(); ++i)
    if (signals[i].name == name) return &readings[i];
  return nullptr;
}

std::map<std::string, PinMonitor::Hint> PinMonitor::State::hints(std::int64_t minimumScans,
                                                                 double minimumSeconds) const {
  std::map<std::string, Hint> found;
  // Written as a negated comparison so that a NaN duration also gives no hints.
  if (scans < minimumScans || !(duration >= minimumSeconds)) return found;
  for (std::size_t i = 0; i < signals.size() && i < readings.size(); ++i) {
    const auto& reading = readings[i];
    if (!reading.level || reading.toggles != 0) continue;
    const bool level = *reading.level;
    const auto pull = signals[i].pull;
    Hint hint{Hint::NeverToggled{level}};
    if (pull == PinPull::up && !level) hint = {Hint::PullUpReadsLow{}};
    else if (pull == PinPull::down && level) hint = {Hint::PullDownReadsHigh{}};
    found.insert_or_assign(signals[i].name, hint);
  }
  return found;
}

PinMonitor::Capture::Capture(const std::vector<Signal>& monitored) {
  // Dropping signals without a cell here is what lets record() dereference inputCell unchecked.
  for (const auto& signal : monitored)
    if (signal.inputCell) signals.push_back(signal);
}

void PinMonitor::Capture::record(const std::vector<bool>& bits, std::int64_t captures, double time,
                                 std::int64_t length, BoundaryRegister::ScanOrder order) {
  if (std::int64_t(bits.size()) != length) return;
  const bool first = !start;
  if (first) start = time;
  std::vector<bool> levels;
  levels.reserve(signals.size());
  for (const auto& signal : signals) {
    const auto position = bitPosition(*signal.inputCell, length, order);
    // A cell outside the register is recorded as low, not skipped, so that levels stay aligned
    // with names().
    levels.push_back(position >= 0 && position < length && bits[std::size_t(position)]);
  }
  if (changes.empty() || changes.back().levels != levels) changes.push_back({time - *start, std::move(levels)});
  scans += first ? 1 : captures;
  duration = time - *start;
}

std::vector<std::string> PinMonitor::Capture::names() const {
  std::vector<std::string> names;
  for (const auto& signal : signals) names.push_back(signal.name);
  return names;
}

}  // namespace quarnel
