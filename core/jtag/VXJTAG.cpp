/*
 * Turns commands into bytes and received bytes into frames, replies and register contents. On the
 * way in, FrameReader cuts frames from arbitrary chunks, replyData strips the status byte, and the
 * decoders check the exact length before they read fields. Stream frames are decoded on their own
 * and then applied in order to a StreamVector. Multi-byte numbers are little-endian, and malformed
 * input comes back as a ProtocolError rather than an exception.
 */
#include "jtag/VXJTAG.hpp"

#include <array>

namespace quarnel {

// Each cast keeps the low 8 bits, so 0x12345678 becomes 78 56 34 12.
Bytes littleEndianBytes32(std::uint32_t value) {
  return {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
}

Bytes littleEndianBytes(std::uint16_t value) { return {std::uint8_t(value), std::uint8_t(value >> 8)}; }

namespace VXJTAG {
namespace {

using enum Command;

// Both lookups below search this table. A command added to the enum must be added here too, or
// FrameReader skips its frames as garbage and messages show "?".
constexpr std::array<std::pair<Command, std::string_view>, 16> commandNames{{
    {getInfo, "getInfo"}, {setTCK, "setTCK"}, {getVTref, "getVTref"}, {tapReset, "tapReset"},
    {tapGoto, "tapGoto"}, {scanIR, "scanIR"}, {scanDR, "scanDR"}, {scanDRCheck, "scanDRCheck"},
    {runTest, "runTest"}, {batch, "batch"}, {chainDetect, "chainDetect"}, {chainConfig, "chainConfig"},
    {bsrConfig, "bsrConfig"}, {bsrSample, "bsrSample"}, {bsrStreamStart, "bsrStreamStart"},
    {bsrStreamStop, "bsrStreamStop"},
}};

// Doesn't check the range; callers make sure that offset + 1 lies inside the span.
std::uint16_t readLE16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

void append(Bytes& bytes, const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

std::unexpected<ProtocolError> badPayload(Command command) {
  return std::unexpected(ProtocolError{ProtocolError::BadPayload{command}});
}

std::unexpected<ProtocolError> badStreamFrame() {
  return std::unexpected(ProtocolError{ProtocolError::BadStreamFrame{}});
}

}  // namespace

std::optional<Command> commandFromCode(std::uint8_t code) {
  for (const auto& [command, _] : commandNames)
    if (rawValue(command) == code) return command;
  return std::nullopt;
}

std::uint8_t rawValue(Command command) { return static_cast<std::uint8_t>(command); }

std::string_view name(Command command) {
  for (const auto& [known, text] : commandNames)
    if (known == command) return text;
  return "?";
}

std::string ProtocolError::message() const {
  struct Text {
    std::string operator()(const BadPayload& e) const {
      return "The adapter's reply to " + std::string(name(e.command)) + " is malformed.";
    }
    std::string operator()(const Refused& e) const {
      const std::string command(name(e.command));
      // These two statuses get a sentence of their own; another one, say 9, is shown as a number.
      if (e.status == noTargetVoltageStatus) return "The adapter refused " + command + ": it sees no target voltage.";
      if (e.status == stuckTDOStatus) return "The adapter refused " + command + ": TDO is stuck, so no chip answers.";
      return "The adapter refused " + command + " with status " + std::to_string(e.status) + ".";
    }
    std::string operator()(const BadStreamFrame&) const { return "The adapter sent a malformed stream frame."; }
    std::string operator()(const PayloadTooLong& e) const {
      return "The " + std::string(name(e.command)) + " payload of " + std::to_string(e.length) +
             " bytes is too long for the adapter's protocol.";
    }
  };
  return std::visit(Text{}, value);
}

// The header is command, sequence, two bytes of flags and four of payload length, so a 3-byte
// payload gives 11 bytes.
Bytes Frame::encoded() const {
  Bytes bytes{command, sequence, std::uint8_t(flags), std::uint8_t(flags >> 8)};
  append(bytes, littleEndianBytes32(std::uint32_t(payload.size())));
  append(bytes, payload);
  return bytes;
}

// Chunks needn't match frame borders: an unfinished tail stays in the buffer and is parsed again
// from its header when more bytes arrive.
std::vector<Frame> FrameReader::feed(std::span<const std::uint8_t> chunk) {
  buffer.insert(buffer.end(), chunk.begin(), chunk.end());
  std::vector<Frame> frames;
  // The front is consumed by index and compacted once per feed, so a run of
  // garbage or many small frames costs no quadratic copying.
  std::size_t at = 0;
  while (buffer.size() - at >= 8) {
    const std::span<const std::uint8_t> header(buffer.data() + at, 8);
    const std::uint32_t length = readLE32(header, 4);
    const std::uint16_t flags = readLE16(header, 2);
    // The length limit also keeps a garbage header from making the reader wait for a huge payload
    // that never comes.
    if (!commandFromCode(header[0]) || flags > 3 || length > maxReceivedPayload) {
      // Moves by one byte, not eight, because a real header may begin inside the rejected bytes.
      ++at;
      ++skipped;
      continue;
    }
    // A valid header whose payload is incomplete: with length 5, 13 bytes are needed from `at`.
    if (buffer.size() - at < std::size_t(length) + 8) break;
    const auto payload = buffer.begin() + std::ptrdiff_t(at + 8);
    frames.push_back(Frame{header[0], header[1], flags, Bytes(payload, payload + length)});
    at += std::size_t(length) + 8;
  }
  buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(at));
  return frames;
}

std::expected<Bytes, ProtocolError> replyData(Command command, std::span<const std::uint8_t> payload) {
  if (payload.empty()) return badPayload(command);
  // Status 0 means success. A payload of just that byte gives empty data, which is a valid result
  // here.
  if (payload[0] != 0) return std::unexpected(ProtocolError{ProtocolError::Refused{command, payload[0]}});
  return Bytes(payload.begin() + 1, payload.end());
}

std::expected<Info, ProtocolError> Info::decode(std::span<const std::uint8_t> data) {
  // Sixteen fixed bytes, the serial's length at offset 16, then the serial: a 4-byte serial needs
  // exactly 21 bytes. The first test must come first, since it makes reading data[16] valid.
  if (data.size() <= 16 || data.size() != 17u + data[16]) return badPayload(getInfo);
  Info info;
  info.firmwareVersion = readLE16(data, 0);
  info.hardwareRevision = data[2];
  info.capabilities = readLE32(data, 4);
  info.maxScanBits = readLE32(data, 8);
  info.maxPayload = readLE16(data, 12);
  info.responseCapacity = readLE16(data, 14);
  info.serial.assign(data.begin() + 17, data.end());
  return info;
}

std::expected<Chain, ProtocolError> decodeChain(std::span<const std::uint8_t> data) {
  // A count byte, four bytes per chip and two for the IR length: two chips need 11 bytes. A count
  // of zero is accepted with 3 bytes and gives no idcodes.
  if (data.empty() || data.size() != 4u * data[0] + 3) return badPayload(chainDetect);
  Chain chain;
  for (std::size_t i = 0; i < data[0]; ++i) chain.idcodes.push_back(readLE32(data, 1 + 4 * i));
  chain.irLength = readLE16(data, 4u * data[0] + 1);
  return chain;
}

// `length` is the register's cell count and `counted` tells whether the header carries the capture
// count. Both must match the running stream, because the frame itself doesn't state them.
std::expected<StreamFrame, ProtocolError> StreamFrame::decode(std::span<const std::uint8_t> payload,
                                                              std::int64_t length, bool counted) {
  const std::size_t header = counted ? 16 : 12;
  if (payload.size() < header || length < 0) return badStreamFrame();
  StreamFrame frame;
  // The upper 16 bits follow the lower 32. The cast comes before the shift, as an int can't be
  // shifted by 32.
  frame.microseconds = std::uint64_t(readLE16(payload, 4)) << 32 | readLE32(payload, 0);
  const std::uint16_t changes = readLE16(payload, 6);
  frame.dropped = readLE32(payload, 8);
  if (counted) frame.captures = readLE32(payload, 12);
  const auto content = payload.subspan(header);
  // 0xFFFF in the change count marks a full register, so a list holds at most 65534 changes.
  if (changes == 0xFFFF) {
    // Rounded up to whole bytes: 10 cells take 2 bytes, and cell 9 is bit 1 of the second.
    if (content.size() != std::size_t(length + 7) / 8) return badStreamFrame();
    std::vector<bool> bits(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = (content[i / 8] >> (i % 8)) & 1;
    frame.content = Full{std::move(bits)};
    return frame;
  }
  if (content.size() != 2u * changes) return badStreamFrame();
  Changes list;
  for (std::size_t i = 0; i < changes; ++i) {
    // The low 15 bits are the cell and the top bit its new value: 0x8005 sets cell 5, 0x0005
    // clears it.
    const std::uint16_t value = readLE16(content, 2 * i);
    const std::int64_t cell = value & 0x7FFF;
    // One cell outside the register rejects the whole frame, so no partial list gets through.
    if (cell >= length) return badStreamFrame();
    list.changes.push_back({cell, (value & 0x8000) != 0});
  }
  frame.content = std::move(list);
  return frame;
}

void StreamVector::apply(const StreamFrame& frame) {
  if (const auto* full = std::get_if<StreamFrame::Full>(&frame.content)) {
    bits = full->bits;
    return;
  }
  // Changes mean nothing without a base, so they are ignored until a full frame has arrived.
  if (!bits) return;
  for (const auto& change : std::get<StreamFrame::Changes>(frame.content).changes)
    if (change.cell < std::int64_t(bits->size())) (*bits)[std::size_t(change.cell)] = change.value;
}

Bytes streamStartPayload(std::uint32_t value, std::uint8_t mode, const std::vector<std::int64_t>& cells,
                         std::int64_t length) {
  Bytes payload = littleEndianBytes32(value);
  payload.push_back(mode);
  // Without cells the payload ends after 5 bytes, with no mask.
  if (cells.empty() || length < 0) return payload;
  Bytes mask(std::size_t(length + 7) / 8, 0);
  // Cells outside the register are skipped. With length 10, cells 0 and 9 give the mask bytes 01
  // 02.
  for (const auto cell : cells)
    if (cell >= 0 && cell < length) mask[std::size_t(cell / 8)] |= std::uint8_t(1 << (cell % 8));
  append(payload, mask);
  return payload;
}

Bytes runTestPayload(std::uint32_t cycles, std::uint32_t microseconds, EndState endState) {
  Bytes payload = littleEndianBytes32(cycles);
  append(payload, littleEndianBytes32(microseconds));
  payload.push_back(static_cast<std::uint8_t>(endState));
  return payload;
}

std::expected<Bytes, ProtocolError> batchPayload(const std::vector<std::pair<Command, Bytes>>& commands) {
  Bytes payload;
  for (const auto& [command, bytes] : commands) {
    // The length field has 16 bits, so 65536 would be written as 0 and the receiver would lose its
    // place. One oversized entry fails the whole batch.
    if (bytes.size() > 0xFFFF) return std::unexpected(ProtocolError{ProtocolError::PayloadTooLong{command, bytes.size()}});
    payload.push_back(rawValue(command));
    append(payload, littleEndianBytes(std::uint16_t(bytes.size())));
    append(payload, bytes);
  }
  return payload;
}

// Empty data gives an empty list. The command codes are kept raw, without a look in the command
// table.
std::expected<std::vector<BatchEntry>, ProtocolError> decodeBatch(std::span<const std::uint8_t> data) {
  std::vector<BatchEntry> entries;
  std::size_t at = 0;
  while (at < data.size()) {
    if (data.size() - at < 3) return badPayload(batch);
    const std::size_t length = readLE16(data, at + 1);
    // Compares what is left after the 3-byte entry header; the check above keeps this subtraction
    // from wrapping below zero.
    if (data.size() - at - 3 < length) return badPayload(batch);
    const auto bytes = data.subspan(at + 3, length);
    entries.push_back({data[at], Bytes(bytes.begin(), bytes.end())});
    at += length + 3;
  }
  return entries;
}

std::uint32_t readLE32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  // The top byte is cast first because it would be promoted to int, where a value of 0x80 or more
  // shifted by 24 doesn't fit.
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | std::uint32_t(bytes[offset + 3]) << 24;
}

}  // namespace VXJTAG
}  // namespace quarnel
