#pragma once
// The live pin monitor's values: the design's pins with the boundary
// register cell that reads each, the per-pin observations folded from every
// SAMPLE capture of the register, the hints for pins that never moved, and
// a capture of pin changes over a few seconds. Pure values; nothing here
// does input or output or blocks.

#include "design/VerilogStructure.hpp"
#include "devices/BoundaryRegister.hpp"
#include "devices/PinPull.hpp"
#include "support/PinCaptureVCD.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct PinMonitor {
  /// One monitored design pin; told apart by `name`.
  struct Signal {
    std::string name;
    std::optional<VerilogStructure::Port::Direction> direction;
    std::string pin;
    std::optional<std::string> boardSignal;
    std::optional<std::string> boardLabel;
    bool activeLow = false;
    std::optional<PinPull> pull;
    /// The pin's input cell; none when boundary scan can't read it.
    std::optional<std::int64_t> inputCell;
    friend bool operator==(const Signal&, const Signal&) = default;
  };

  /// What has been seen of one signal.
  struct Reading {
    std::optional<bool> level;
    std::int64_t toggles = 0;
    std::int64_t highScans = 0;
    /// Seconds from the state's start to the latest change.
    std::optional<double> lastChange;
    friend bool operator==(const Reading&, const Reading&) = default;
  };

  /// Shown for a pin that never toggled.
  struct Hint {
    struct NeverToggled {
      bool level = false;
      friend bool operator==(const NeverToggled&, const NeverToggled&) = default;
    };
    struct PullUpReadsLow {
      friend bool operator==(const PullUpReadsLow&, const PullUpReadsLow&) = default;
    };
    struct PullDownReadsHigh {
      friend bool operator==(const PullDownReadsHigh&, const PullDownReadsHigh&) = default;
    };
    std::variant<NeverToggled, PullUpReadsLow, PullDownReadsHigh> value;
    friend bool operator==(const Hint&, const Hint&) = default;
  };

  /// The position in a capture's bits of a cell, by the register's order.
  static std::int64_t bitPosition(std::int64_t cell, std::int64_t length, BoundaryRegister::ScanOrder order) {
    return order == BoundaryRegister::ScanOrder::reversed ? length - 1 - cell : cell;
  }

  /// The observations of one monitor run.
  struct State {
    std::vector<Signal> signals;
    BoundaryRegister::ScanOrder order = BoundaryRegister::ScanOrder::standard;
    std::int64_t length = 0;
    std::vector<Reading> readings;  ///< one per signal
    std::int64_t scans = 0;
    double duration = 0;
    std::optional<double> start;

    /// A fresh state for a run over the register.
    static State fresh(std::vector<Signal> signals, const BoundaryRegister& boundaryRegister);
    /// Folds in one capture that stands for `captures` scans (the extra
    /// ones repeat the previous levels); a capture of another length
    /// changes nothing.
    void apply(const std::vector<bool>& bits, std::int64_t captures, double time);
    const Reading* reading(std::string_view name) const;
    /// The hints of the pins that never toggled, once the run is long
    /// enough; keyed by signal name.
    std::map<std::string, Hint> hints(std::int64_t minimumScans, double minimumSeconds) const;
    friend bool operator==(const State&, const State&) = default;
  };

  /// The pin changes of a chosen time, run-length coded.
  struct Capture {
    using Change = PinCaptureVCD::Change;
    std::vector<Signal> signals;  ///< only signals with an input cell
    std::vector<Change> changes;
    std::int64_t scans = 0;
    double duration = 0;
    std::optional<double> start;

    explicit Capture(const std::vector<Signal>& monitored = {});
    /// Adds one capture of the register; the first counts one scan.
    void record(const std::vector<bool>& bits, std::int64_t captures, double time, std::int64_t length,
                BoundaryRegister::ScanOrder order);
    std::vector<std::string> names() const;
    friend bool operator==(const Capture&, const Capture&) = default;
  };
};

}  // namespace quarnel
