#pragma once
// The vxJTAG adapter's native protocol: frames of an 8-byte header and a
// payload, the command set, and the layouts of payloads and replies. Pure
// functions over bytes; the only state is the frame reader's buffer.

#include "jtag/JTAGBits.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

/// A value as 4 little-endian bytes.
Bytes littleEndianBytes32(std::uint32_t value);
/// A value as 2 little-endian bytes.
Bytes littleEndianBytes(std::uint16_t value);

namespace VXJTAG {

enum class Command : std::uint8_t {
  getInfo = 0x01,
  setTCK = 0x02,
  getVTref = 0x03,
  tapReset = 0x10,
  tapGoto = 0x11,
  scanIR = 0x12,
  scanDR = 0x13,
  scanDRCheck = 0x14,
  runTest = 0x15,
  batch = 0x16,
  chainDetect = 0x20,
  chainConfig = 0x21,
  bsrConfig = 0x30,
  bsrSample = 0x31,
  bsrStreamStart = 0x32,
  bsrStreamStop = 0x33,
};

/// The case of a code; none for a code outside the table.
std::optional<Command> commandFromCode(std::uint8_t code);
std::uint8_t rawValue(Command command);
/// The case name as messages show it ("scanIR").
std::string_view name(Command command);

/// The TAP states a scan or run-test can end in, by IEEE 1149.1 number.
enum class EndState : std::uint8_t { reset = 0x00, idle = 0x01, shiftDR = 0x04, pauseDR = 0x06, shiftIR = 0x0B, pauseIR = 0x0D };

/// Reply statuses that users turn into sentences of their own.
inline constexpr std::uint8_t noTargetVoltageStatus = 4;
inline constexpr std::uint8_t stuckTDOStatus = 6;
/// Frame flags of the scans of a pipelined write, sent without waiting.
inline constexpr std::uint16_t pipelinedFlags = 2;
/// The longest payload a received frame may announce.
inline constexpr std::uint32_t maxReceivedPayload = 1553;

struct ProtocolError {
  /// A reply that is empty or whose data has the wrong length or layout.
  struct BadPayload {
    Command command;
    friend bool operator==(const BadPayload&, const BadPayload&) = default;
  };
  struct Refused {
    Command command;
    std::uint8_t status = 0;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  struct BadStreamFrame {
    friend bool operator==(const BadStreamFrame&, const BadStreamFrame&) = default;
  };
  /// A payload too long for its length field; nothing was sent.
  struct PayloadTooLong {
    Command command;
    std::size_t length = 0;
    friend bool operator==(const PayloadTooLong&, const PayloadTooLong&) = default;
  };
  std::variant<BadPayload, Refused, BadStreamFrame, PayloadTooLong> value;

  std::string message() const;
  friend bool operator==(const ProtocolError&, const ProtocolError&) = default;
};

struct Frame {
  /// The code as sent or received.
  std::uint8_t command = 0;
  std::uint8_t sequence = 0;
  std::uint16_t flags = 0;
  Bytes payload;

  Bytes encoded() const;
  friend bool operator==(const Frame&, const Frame&) = default;
};

/// Cuts frames out of the chunks the link delivers, resynchronising one
/// byte at a time past headers that cannot be valid.
struct FrameReader {
  Bytes buffer;
  /// Bytes thrown away while looking for a valid header.
  std::int64_t skipped = 0;

  /// The frames this chunk completed, oldest first.
  std::vector<Frame> feed(std::span<const std::uint8_t> chunk);

  friend bool operator==(const FrameReader&, const FrameReader&) = default;
};

/// The status byte of a reply checked: the data after it, or `refused`,
/// or `badPayload` for an empty reply.
std::expected<Bytes, ProtocolError> replyData(Command command, std::span<const std::uint8_t> payload);

struct Info {
  std::uint16_t firmwareVersion = 0;
  std::uint8_t hardwareRevision = 0;
  std::uint32_t capabilities = 0;
  std::int64_t maxScanBits = 0;
  std::int64_t maxPayload = 0;
  std::int64_t responseCapacity = 0;
  Bytes serial;

  /// Bit 5: streams of a cell mask with capture counts.
  bool streamsCellMask() const { return (capabilities >> 5) & 1; }

  static std::expected<Info, ProtocolError> decode(std::span<const std::uint8_t> data);
  friend bool operator==(const Info&, const Info&) = default;
};

struct Chain {
  std::vector<std::uint32_t> idcodes;
  std::uint16_t irLength = 0;
  friend bool operator==(const Chain&, const Chain&) = default;
};
std::expected<Chain, ProtocolError> decodeChain(std::span<const std::uint8_t> data);

struct StreamFrame {
  struct Change {
    std::int64_t cell = 0;
    bool value = false;
    friend bool operator==(const Change&, const Change&) = default;
  };
  /// The whole register, cell 0 first.
  struct Full {
    std::vector<bool> bits;
    friend bool operator==(const Full&, const Full&) = default;
  };
  struct Changes {
    std::vector<Change> changes;
    friend bool operator==(const Changes&, const Changes&) = default;
  };
  using Content = std::variant<Full, Changes>;

  /// 48-bit time stamp.
  std::uint64_t microseconds = 0;
  std::uint32_t dropped = 0;
  /// Present in the cell-mask mode only.
  std::optional<std::uint32_t> captures;
  Content content;

  static std::expected<StreamFrame, ProtocolError> decode(std::span<const std::uint8_t> payload,
                                                          std::int64_t length, bool counted);
  friend bool operator==(const StreamFrame&, const StreamFrame&) = default;
};

/// The boundary register rebuilt from stream frames.
struct StreamVector {
  /// Absent until the first full frame.
  std::optional<std::vector<bool>> bits;
  std::int64_t length = 0;

  void apply(const StreamFrame& frame);
  friend bool operator==(const StreamVector&, const StreamVector&) = default;
};

/// The stream start payload: value, mode, and (with cells) the cell mask.
Bytes streamStartPayload(std::uint32_t value, std::uint8_t mode, const std::vector<std::int64_t>& cells,
                         std::int64_t length);
Bytes runTestPayload(std::uint32_t cycles, std::uint32_t microseconds, EndState endState);

/// One sub-command of a batch, or one sub-reply (status byte first).
struct BatchEntry {
  std::uint8_t command = 0;
  Bytes bytes;
  friend bool operator==(const BatchEntry&, const BatchEntry&) = default;
};
/// The batch payload; `payloadTooLong` for a sub-payload beyond 65535 bytes.
std::expected<Bytes, ProtocolError> batchPayload(const std::vector<std::pair<Command, Bytes>>& commands);
/// The sub-replies of batch reply data; `badPayload(batch)` when cut short.
std::expected<std::vector<BatchEntry>, ProtocolError> decodeBatch(std::span<const std::uint8_t> data);

/// The 32-bit little-endian value at `offset`; the caller checks the length.
std::uint32_t readLE32(std::span<const std::uint8_t> bytes, std::size_t offset);

}  // namespace VXJTAG
}  // namespace quarnel
