/*
 * Encodes and decodes the analyzer readout protocol, with no I/O and no stored state. JTAG
 * commands and UART number fields are packed into bytes here, and replies are taken apart by bit
 * position into numbers and samples. A status word is decoded directly, or searched for when its
 * position in a reply is unknown. It is then checked against the layout, and readWindow relies on
 * those checks when it turns the status into a range of the sample ring. Violations come back as
 * Failure values.
 */
#include "readout/LAProtocol.hpp"

#include "instruments/InstrumentConstants.hpp"
#include "support/BitVector.hpp"
#include "support/Failure.hpp"

#include <algorithm>

namespace quarnel {

namespace C = InstrumentConstants;

std::string LAProtocol::Failure::UnsupportedVersion::message() const {
  return "The board's analyzer speaks protocol version " + std::to_string(version) + ", which this Quarnel can't read.";
}
// Both numbers come from the board's status; the layout's own values aren't kept in the failure.
std::string LAProtocol::Failure::LayoutMismatch::message() const {
  return "The analyzer on the board samples " + std::to_string(width) + " bits into " + std::to_string(addressBits) +
         " address bits, which isn't the analyzer of the last build.";
}
std::string LAProtocol::Failure::ShortReply::message() const {
  return "The analyzer answered " + std::to_string(got) + " bytes where " + std::to_string(expected) +
         " were expected.";
}
std::string LAProtocol::Failure::UnexpectedReply::message() const {
  return "The analyzer answered the byte " + std::to_string(byte) + " where it should have acknowledged.";
}
std::string LAProtocol::Failure::NoMagic::message() const {
  return "The design on the board has no logic analyzer readout.";
}
// The limit is the largest value still accepted: a ring of 1024 samples gives a trigger address
// limit of 1023.
std::string LAProtocol::Failure::OutOfRange::message() const {
  return "The analyzer on the board reports " + field + " " + std::to_string(value) +
         ", beyond the " + std::to_string(limit) + " that the analyzer of the last build allows.";
}
std::string LAProtocol::Failure::message() const { return messageOf(value); }

// Only a read carries the address, in the 24 bits above the code; higher address bits are cut off.
// Address 0x1234 gives the code, 0x34, 0x12 and 0, then zeros up to the register's size. Fewer
// than 8 register bits give an empty result.
LAProtocol::Bytes LAProtocol::command(std::uint8_t code, std::uint64_t address, std::int64_t registerBits) {
  if (registerBits < 8) return {};
  Bytes bytes(static_cast<std::size_t>(registerBits / 8), 0);
  std::uint32_t word = code;
  if (code == C::commandRead) word = static_cast<std::uint32_t>((address << 8) | C::commandRead);
  for (std::size_t i = 0; i < std::min<std::size_t>(4, bytes.size()); ++i)
    bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
  return bytes;
}

// The closing status command brings out the reply to the last read: three samples take four
// commands, and samplesFromReplies skips the first of the four replies. A count of zero or less
// leaves just the status command.
std::vector<LAProtocol::Bytes> LAProtocol::readCommands(std::int64_t start, std::int64_t count, std::int64_t depth,
                                                        std::int64_t registerBits) {
  std::vector<Bytes> commands;
  depth = std::max<std::int64_t>(depth, 1);
  for (std::int64_t i = 0; i < count; ++i)
    commands.push_back(command(C::commandRead, static_cast<std::uint64_t>((start + i) % depth), registerBits));
  commands.push_back(command(C::commandStatus, 0, registerBits));
  return commands;
}

std::vector<LAProtocol::Bytes> LAProtocol::samplesFromReplies(const std::vector<Bytes>& replies, std::int64_t width,
                                                              std::int64_t offset) {
  std::vector<Bytes> samples;
  for (std::size_t i = 1; i < replies.size(); ++i) samples.push_back(bits(replies[i], offset, width));
  return samples;
}

LAProtocol::Bytes LAProtocol::bits(const Bytes& source, std::int64_t start, std::int64_t count) {
  std::vector<bool> out(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = bitAt(source, start + static_cast<std::int64_t>(i));
  return packBits(out);
}

std::uint64_t LAProtocol::word(const Bytes& source, std::int64_t start, std::int64_t count) {
  std::uint64_t value = 0;
  // Stopping at 64 keeps the shift below the width of the result, beyond which it would be
  // undefined.
  for (std::int64_t i = 0; i < std::min<std::int64_t>(count, 64); ++i)
    if (bitAt(source, start + i)) value |= std::uint64_t{1} << i;
  return value;
}

// From bit 0 up: marker 8 bits, version 4, armed 1, done toggle 1, two zero bits, trigger address
// 16, pre count 17, address bits 5, width 10, which makes 64. Each number is masked to its field,
// so an oversized one loses its high bits and can't spill into the next. decodeStatus must keep to
// the same positions.
std::uint64_t LAProtocol::statusWord(const Status& status) {
  const auto u = [](std::int64_t v, int bits) { return static_cast<std::uint64_t>(v) & ((std::uint64_t{1} << bits) - 1); };
  return std::uint64_t{C::statusMarker} | u(status.version, 4) << 8 | std::uint64_t{status.armed} << 12 |
         std::uint64_t{status.doneToggle} << 13 | u(status.triggerAddress, 16) << 16 | u(status.preCount, 17) << 32 |
         u(status.addressBits, 5) << 49 | u(status.width, 10) << 54;
}

std::expected<LAProtocol::Status, LAProtocol::Failure> LAProtocol::decodeStatus(std::uint64_t word) {
  // The marker is tested first, because the version bits mean nothing in a word that isn't a
  // status.
  if ((word & 0xFF) != C::statusMarker) return std::unexpected(Failure{Failure::NoMagic{}});
  const auto field = [&](int at, int bits) {
    return static_cast<std::int64_t>((word >> at) & ((std::uint64_t{1} << bits) - 1));
  };
  if (field(8, 4) != C::protocolVersion) return std::unexpected(Failure{Failure::UnsupportedVersion{field(8, 4)}});
  return Status{field(8, 4), field(12, 1) != 0, field(13, 1) != 0, field(16, 16), field(32, 17), field(49, 5),
                field(54, 10)};
}

std::expected<LAProtocol::Found, LAProtocol::Failure> LAProtocol::findStatus(const Bytes& reply,
                                                                              std::int64_t bitCount) {
  if (bitCount < 64) return std::unexpected(Failure{Failure::ShortReply{8, (bitCount + 7) / 8}});
  // The lowest offset where both marker and version fit wins. A 72-bit reply allows offsets 0 to
  // 8, since 64 bits must remain after each.
  for (std::int64_t offset = 0; offset <= bitCount - 64; ++offset)
    if (auto status = decodeStatus(word(reply, offset, 64))) return Found{*status, offset};
  return std::unexpected(Failure{Failure::NoMagic{}});
}

std::expected<void, LAProtocol::Failure> LAProtocol::checkLayout(const LogicAnalyzerLayout& layout,
                                                                 const Status& status) {
  // Both must match exactly: the width decides how samples are cut, the address bits where the
  // ring wraps.
  if (layout.width() != status.width || layout.addressBits != status.addressBits)
    return std::unexpected(Failure{Failure::LayoutMismatch{status.width, status.addressBits}});
  return {};
}

std::expected<void, LAProtocol::Failure> LAProtocol::checkWindow(const LogicAnalyzerLayout& layout,
                                                                 const Status& status) {
  const auto outOfRange = [](std::string field, std::int64_t value, std::int64_t limit) {
    return std::unexpected(Failure{Failure::OutOfRange{std::move(field), value, limit}});
  };
  // This comes before the shift below, which needs a sensible bit count to give the depth.
  if (layout.addressBits < 1 || layout.addressBits > maximumAddressBits)
    return outOfRange("address width", layout.addressBits, maximumAddressBits);
  const std::int64_t depth = std::int64_t{1} << layout.addressBits;
  if (status.triggerAddress >= depth) return outOfRange("trigger address", status.triggerAddress, depth - 1);
  // The setting is clamped to what fits beside the trigger sample: with a depth of 1024, a setting
  // of 2000 allows a pre count of up to 1023.
  const auto pre = std::clamp<std::int64_t>(layout.preTrigger, 0, depth - 1);
  if (status.preCount > pre) return outOfRange("pre-trigger count", status.preCount, pre);
  return {};
}

// The window starts preCount samples before the trigger and takes depth - preTrigger samples from
// the trigger on. With depth 1024, preTrigger 256, trigger address 100 and preCount 200, the count
// is 200 + 768 = 968 and the start is -100, wrapped to 924. The second addition of depth is needed
// because % keeps the sign of a negative difference.
LAProtocol::Window LAProtocol::readWindow(const Status& status, const LogicAnalyzerLayout& layout) {
  const std::int64_t depth = std::int64_t{1} << layout.addressBits;
  const auto count = std::min(status.preCount + depth - layout.preTrigger, depth);
  const auto start = (((status.triggerAddress - status.preCount) % depth) + depth) % depth;
  return {start, count, depth};
}

// Lowest byte first, so 0x012345 becomes 0x45, 0x23, 0x01. Bits above the 24th are dropped.
LAProtocol::Bytes LAProtocol::threeBytes(std::int64_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16)};
}

std::expected<void, LAProtocol::Failure> LAProtocol::checkAcknowledge(const Bytes& reply) {
  if (reply.empty()) return std::unexpected(Failure{Failure::ShortReply{1, 0}});
  if (reply.front() != C::uartAcknowledge) return std::unexpected(Failure{Failure::UnexpectedReply{reply.front()}});
  return {};
}

// Each sample takes whole bytes, and the padding above its width is left out. At width 10 a sample
// takes 2 bytes, so sample 3 starts at bit 48. The size is checked before anything is cut, and
// surplus bytes at the end are ignored.
std::expected<std::vector<LAProtocol::Bytes>, LAProtocol::Failure> LAProtocol::splitSamples(const Bytes& reply,
                                                                                            std::int64_t width,
                                                                                            std::int64_t count) {
  const std::int64_t each = (width + 7) / 8;
  const auto size = static_cast<std::int64_t>(reply.size());
  if (size < each * count) return std::unexpected(Failure{Failure::ShortReply{each * count, size}});
  std::vector<Bytes> samples;
  for (std::int64_t i = 0; i < count; ++i) samples.push_back(bits(reply, i * each * 8, width));
  return samples;
}

}  // namespace quarnel
