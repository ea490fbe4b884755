/*
 * Turns TAP moves and shifts into MPSSE command bytes and cuts the chip's answer back into
 * captures. A Program grows two lists in step: the bytes to send and, for commands that read, one
 * entry per expected answer byte. decode() relies on that order, taking answer byte i to belong to
 * entry i, so a command that reads must add its entries exactly as the chip will answer. The
 * static functions supply the divisor and set-up commands sent outside a Program.
 */
#include "jtag/MPSSE.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quarnel {

// Each command carries up to one run of TMS bits from bit 0 upwards, with bit 7 holding TDI still
// for the whole run. The moves 1, 1, 0 with TDI low become 4B 02 03: the length is sent as count
// minus one.
void MPSSE::Program::clockTMS(const std::vector<bool>& tms, std::optional<bool> tdi) {
  const bool level = tdi.value_or(variant == Variant::fullSpeed);
  const std::size_t run = maxTMSRun(variant);
  for (std::size_t start = 0; start < tms.size(); start += run) {
    const std::size_t k = std::min(run, tms.size() - start);
    std::uint8_t byte = level ? 0x80 : 0x00;
    for (std::size_t i = 0; i < k; ++i)
      if (tms[start + i]) byte |= std::uint8_t(1u << i);
    bytes.insert(bytes.end(), {writeTMS, std::uint8_t(k - 1), byte});
  }
}

std::optional<std::int64_t> MPSSE::Program::shift(std::span<const std::uint8_t> data,
                                                  std::int64_t n, bool read, bool exit) {
  if (n <= 0) return std::nullopt;
  const auto capture = std::int32_t(captures.size());
  if (read) captures.push_back(n);
  // The last bit is held back on exit because it has to be clocked together with TMS high. Reading
  // 19 bits with exit gives m = 18: two whole bytes, 2 loose bits and the TMS bit, so the read
  // entries count 8, 8, 2 and 1.
  const std::int64_t m = exit ? n - 1 : n;
  const std::int64_t whole = m / 8;
  const std::int64_t chunkMax = maxShiftBytes(variant);
  for (std::int64_t at = 0; at < whole; at += chunkMax) {
    const std::int64_t k = std::min(chunkMax, whole - at);
    // The length goes out as count minus one, low byte first, so a full 65,536-byte chunk is FF
    // FF.
    bytes.insert(bytes.end(), {read ? readWriteBytes : writeBytes, std::uint8_t((k - 1) & 0xFF),
                               std::uint8_t((k - 1) >> 8)});
    bytes.insert(bytes.end(), data.begin() + at, data.begin() + at + k);
    if (read) reads.insert(reads.end(), std::size_t(k), Read{capture, 8});
  }
  if (const std::int64_t r = m % 8; r >= 1) {
    bytes.insert(bytes.end(),
                 {read ? readWriteBits : writeBits, std::uint8_t(r - 1), data[std::size_t(whole)]});
    if (read) reads.push_back(Read{capture, std::uint8_t(r)});
  }
  if (exit) {
    const bool last = bitAt(data, n - 1);
    // One clock with TMS high in bit 0 and the last data bit in bit 7. It moves the TAP to Exit1;
    // the two moves after it pass Update and end in Run-Test/Idle.
    bytes.insert(bytes.end(),
                 {read ? readWriteTMS : writeTMS, 0x00, std::uint8_t(last ? 0x81 : 0x01)});
    if (read) reads.push_back(Read{capture, 1});
    clockTMS({true, false});
  }
  return read ? std::optional<std::int64_t>(capture) : std::nullopt;
}

void MPSSE::Program::idleClocks(std::int64_t n) {
  if (variant == Variant::highSpeed) {
    while (n > 7) {
      // For 20 clocks k is 2, which covers 16, and the remaining 4 go out as one bit-counted
      // command.
      const std::int64_t k = std::min<std::int64_t>(n / 8, 65536);
      bytes.insert(bytes.end(),
                   {clockBytes, std::uint8_t((k - 1) & 0xFF), std::uint8_t((k - 1) >> 8)});
      n -= 8 * k;
    }
    if (n > 0) bytes.insert(bytes.end(), {clockBits, std::uint8_t(n - 1)});
    return;
  }
  // Full-speed chips have no clock-only commands: shift ones with TMS low.
  while (n > 7) {
    const std::int64_t k = std::min<std::int64_t>(n / 8, 61);
    bytes.insert(bytes.end(),
                 {writeBytes, std::uint8_t((k - 1) & 0xFF), std::uint8_t((k - 1) >> 8)});
    bytes.insert(bytes.end(), std::size_t(k), 0xFF);
    n -= 8 * k;
  }
  // At most 7 clocks are left here; clockTMS splits 7 into runs of 5 and 2.
  if (n > 0) clockTMS(std::vector<bool>(std::size_t(n), false));
}

std::vector<Bytes> MPSSE::Program::decode(std::span<const std::uint8_t> answer) const {
  std::vector<Bytes> out(captures.size());
  std::vector<std::int64_t> filled(captures.size(), 0);
  for (std::size_t c = 0; c < captures.size(); ++c) out[c].reserve(std::size_t((captures[c] + 7) / 8));
  for (std::size_t i = 0; i < reads.size();) {
    const auto& read = reads[i];
    const auto c = std::size_t(read.capture);
    // The run copy needs the capture to stand at a byte boundary. shift() keeps to that by placing
    // its whole bytes before any loose bits.
    if (read.count == 8 && filled[c] % 8 == 0) {
      // Whole answer bytes of one capture follow each other: copy the run.
      std::size_t end = i + 1;
      while (end < reads.size() && reads[end] == read) ++end;
      out[c].insert(out[c].end(), answer.begin() + std::ptrdiff_t(i), answer.begin() + std::ptrdiff_t(end));
      filled[c] += std::int64_t(end - i) * 8;
      i = end;
      continue;
    }
    // Loose bits sit at the top of the answer byte, so 2 bits are taken from bit 6 on.
    appendBits(out[c], filled[c], answer.subspan(i, 1), 8 - read.count, read.count);
    filled[c] += read.count;
    ++i;
  }
  return out;
}

std::pair<std::uint16_t, std::uint32_t> MPSSE::clockDivisor(std::uint32_t hertz, Variant variant) {
  const std::uint64_t base = variant == Variant::highSpeed ? 30'000'000 : 6'000'000;
  // Zero hertz is treated as 1 to keep the division defined. Rounding the divisor up keeps TCK at
  // or below the request: 4 MHz on a high-speed chip gives d = 8, value 7 and 3.75 MHz.
  const std::uint64_t f = std::max<std::uint64_t>(hertz, 1);
  const std::uint64_t d = std::max<std::uint64_t>((base + f - 1) / f, 1);
  const auto value = std::uint16_t(std::min<std::uint64_t>(d - 1, 65535));
  return {value, std::uint32_t(base / (std::uint64_t(value) + 1))};
}

Bytes MPSSE::divisorCommand(std::uint16_t value) {
  return {setDivisor, std::uint8_t(value & 0xFF), std::uint8_t(value >> 8)};
}

Bytes MPSSE::setupCommand(std::uint8_t value, std::uint8_t direction, Variant variant) {
  // Turning divide-by-5 off gives the 30 MHz base that clockDivisor() counts on.
  if (variant == Variant::highSpeed)
    return {divideBy5Off, adaptiveOff, threePhaseOff, loopbackOff, setLowByte, value, direction};
  return {loopbackOff, setLowByte, value, direction, setHighByte, value, direction};
}

std::vector<std::string> MPSSE::hexDump(std::span<const std::uint8_t> data) {
  std::vector<std::string> out;
  out.reserve(data.size());
  for (auto byte : data) out.push_back(fmt::format("{:02x}", byte));
  return out;
}

}  // namespace quarnel
