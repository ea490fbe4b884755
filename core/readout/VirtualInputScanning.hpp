#pragma once
// The one operation the virtual-input accesses need of a JTAG route: load
// the core's instruction and shift bits through its data register.

#include <cstdint>
#include <expected>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct VirtualInputScanFailure {
  struct IO {
    std::string text;  ///< the failing layer's description
    std::string message() const { return "The JTAG connection failed: " + text; }
    friend bool operator==(const IO&, const IO&) = default;
  };
  struct BadReply {
    std::string text;  ///< the answer as it came
    std::string message() const { return "The JTAG answer couldn't be used: " + text; }
    friend bool operator==(const BadReply&, const BadReply&) = default;
  };
  std::variant<IO, BadReply> value;
  std::string message() const;
  friend bool operator==(const VirtualInputScanFailure&, const VirtualInputScanFailure&) = default;
};

class VirtualInputScanning {
 public:
  using Bytes = std::vector<std::uint8_t>;
  virtual ~VirtualInputScanning() = default;
  /// Shifts `count` bits of `data` (bit 0 first) through the register and
  /// gives the bits shifted out, ceil(count / 8) bytes.
  virtual std::expected<Bytes, VirtualInputScanFailure> write(const Bytes& data, std::int64_t count) = 0;
};

}  // namespace quarnel
