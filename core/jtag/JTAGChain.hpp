#pragma once
// The devices between TDI and TDO with their instruction-register lengths
// and the one device a driver talks to; the others are put into BYPASS and
// padded around.

#include "jtag/JTAGBits.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct JTAGChain {
  struct Device {
    std::uint32_t idcode = 0;
    std::int64_t irLength = 0;
    friend bool operator==(const Device&, const Device&) = default;
  };

  struct Failure {
    /// No IDCODE matches the target.
    struct TargetMissing {
      std::uint32_t expected = 0;
      std::vector<std::uint32_t> found;
      std::string message() const;
      friend bool operator==(const TargetMissing&, const TargetMissing&) = default;
    };
    /// Two or more devices have no length from the rule.
    struct UnknownIRLengths {
      std::vector<std::uint32_t> idcodes;
      std::string message() const;
      friend bool operator==(const UnknownIRLengths&, const UnknownIRLengths&) = default;
    };
    /// The lengths cannot be made to add up to the measured total.
    struct IRMismatch {
      std::int64_t known = 0;
      std::int64_t chain = 0;
      std::string message() const;
      friend bool operator==(const IRMismatch&, const IRMismatch&) = default;
    };
    struct Empty {
      std::string message() const;
      friend bool operator==(const Empty&, const Empty&) = default;
    };
    std::variant<TargetMissing, UnknownIRLengths, IRMismatch, Empty> value;

    std::string message() const;
    /// `irMismatch(known: 8, chain: 14)`, `targetMissing(expected: 0, found: [1, 2])`.
    std::string text() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// A device's instruction-register length, when the caller knows it.
  using IRRule = std::function<std::optional<std::int64_t>(std::uint32_t idcode)>;

  /// Devices in the order the IDCODEs were read: the device next to TDO first.
  std::vector<Device> devices;
  /// Index of the target device.
  std::int64_t active = 0;

  /// Builds the chain from what a driver read: the target is the first
  /// device matching `target`; one device without a rule length takes
  /// the rest of the measured total (1 to 32 bits).
  static std::expected<JTAGChain, Failure> make(const std::vector<std::uint32_t>& idcodes,
                                                std::int64_t chainIRLength, std::uint32_t target,
                                                const IRRule& rule);

  /// IDCODEs match in their low 28 bits; the version field is ignored.
  static bool idcodesMatch(std::uint32_t a, std::uint32_t b) {
    return ((a ^ b) & 0x0FFFFFFFu) == 0;
  }

  /// The payload of the vxJTAG adapter's chain set-up: count, active, then
  /// per device its IR length and BYPASS word. None when a count, the active
  /// index or an IR length does not fit its byte.
  std::optional<Bytes> vxjtagConfigPayload() const;

  friend bool operator==(const JTAGChain&, const JTAGChain&) = default;
};

}  // namespace quarnel
