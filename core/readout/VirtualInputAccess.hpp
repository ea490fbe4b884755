#pragma once
// The checks, reads and confirmed writes of a board's virtual inputs, over
// any scanning route. A write is a read, a modify and a write of the whole
// register, confirmed by reading the values back.

#include "instruments/VirtualInputLayout.hpp"
#include "readout/VirtualInputScanning.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace quarnel {

struct VirtualInputAccess {
  struct Failure {
    struct Scan {
      VirtualInputScanFailure failure;
      std::string message() const { return failure.message(); }
      friend bool operator==(const Scan&, const Scan&) = default;
    };
    struct NoCore {
      std::uint8_t magic = 0;
      std::string message() const;
      friend bool operator==(const NoCore&, const NoCore&) = default;
    };
    struct ClockNotRunning {
      std::string clock;
      std::string message() const;
      friend bool operator==(const ClockNotRunning&, const ClockNotRunning&) = default;
    };
    struct OtherBuild {
      std::string message() const;
      friend bool operator==(const OtherBuild&, const OtherBuild&) = default;
    };
    struct NotApplied {
      std::string message() const;
      friend bool operator==(const NotApplied&, const NotApplied&) = default;
    };
    std::variant<Scan, NoCore, ClockNotRunning, OtherBuild, NotApplied> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// A write that wasn't confirmed, with the values last read from the
  /// board: what is in force, not what was asked for.
  struct WriteFailure {
    Failure failure;
    std::optional<VirtualInputLayout::Readback> inForce;
    std::string message() const { return failure.message(); }
    friend bool operator==(const WriteFailure&, const WriteFailure&) = default;
  };

  using Readback = VirtualInputLayout::Readback;

  static std::expected<VirtualInputScanning::Bytes, Failure> scan(VirtualInputScanning& scanner,
                                                                 const VirtualInputScanning::Bytes& data,
                                                                 std::int64_t count);
  /// That the board carries exactly the core of the layout's build.
  static std::expected<Readback, Failure> check(VirtualInputScanning& scanner, const VirtualInputLayout& layout);
  /// The values in force; a pure read.
  static std::expected<Readback, Failure> read(VirtualInputScanning& scanner, const VirtualInputLayout& layout);
  /// Writes `values` (paths not in the layout are ignored; inputs not named
  /// keep their values) and pulses `pulsed`, then reads back up to
  /// `attempts` times with `pause` between reads until the values are in force.
  static std::expected<Readback, WriteFailure> write(VirtualInputScanning& scanner, const VirtualInputLayout& layout,
                                                     const std::map<std::string, std::uint64_t>& values,
                                                     const std::set<std::string>& pulsed, int attempts,
                                                     const std::function<void()>& pause);
  /// 5 ms on the monotonic clock.
  static void pause();
};

}  // namespace quarnel
