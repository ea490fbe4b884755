/*
 * Builds a chain description from the IDCODEs and the total instruction length that a driver
 * measured, and packs it for the vxJTAG adapter. Building checks for an empty chain, then for the
 * target, then for the lengths, and reports the first problem in that order. A chain it returns
 * therefore has a target and lengths that add up to the measured total. Failures come both as a
 * sentence and as a compact text with their values.
 */
#include "jtag/JTAGChain.hpp"

#include "support/Failure.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace quarnel {

std::string JTAGChain::Failure::TargetMissing::message() const {
  return fmt::format("No device of the JTAG chain has the IDCODE 0x{:08x}.", expected);
}

std::string JTAGChain::Failure::UnknownIRLengths::message() const {
  return "The instruction lengths of several devices of the JTAG chain are unknown.";
}

std::string JTAGChain::Failure::IRMismatch::message() const {
  return fmt::format(
      "The JTAG chain's instruction registers hold {} bits, but its known devices account for {}.",
      chain, known);
}

std::string JTAGChain::Failure::Empty::message() const {
  return "No device answered on the JTAG chain.";
}

std::string JTAGChain::Failure::message() const { return messageOf(value); }

std::string JTAGChain::Failure::text() const {
  return std::visit(
      Overloaded{
          [](const TargetMissing& c) {
            // IDCODEs appear in decimal here, unlike the hexadecimal one in the sentence for the
            // same failure.
            return fmt::format("targetMissing(expected: {}, found: [{}])", c.expected,
                               fmt::join(c.found, ", "));
          },
          [](const UnknownIRLengths& c) {
            return fmt::format("unknownIRLengths([{}])", fmt::join(c.idcodes, ", "));
          },
          [](const IRMismatch& c) {
            return fmt::format("irMismatch(known: {}, chain: {})", c.known, c.chain);
          },
          [](const Empty&) { return std::string("empty"); },
      },
      value);
}

std::expected<JTAGChain, JTAGChain::Failure> JTAGChain::make(
    const std::vector<std::uint32_t>& idcodes, std::int64_t chainIRLength, std::uint32_t target,
    const IRRule& rule) {
  if (idcodes.empty()) return std::unexpected(Failure{Failure::Empty{}});
  const auto match = std::ranges::find_if(
      idcodes, [&](std::uint32_t idcode) { return idcodesMatch(idcode, target); });
  if (match == idcodes.end())
    return std::unexpected(Failure{Failure::TargetMissing{target, idcodes}});

  std::vector<std::optional<std::int64_t>> lengths;
  std::vector<std::uint32_t> open;
  std::int64_t known = 0;
  for (auto idcode : idcodes) {
    lengths.push_back(rule(idcode));
    if (lengths.back()) known += *lengths.back();
    else open.push_back(idcode);
  }
  // One missing length follows from the total, but two could share the rest in several ways.
  if (open.size() >= 2) return std::unexpected(Failure{Failure::UnknownIRLengths{open}});
  // With a total of 10 bits and known lengths of 6, a single open device gets the remaining 4.
  // With no open device the rest must be exactly 0.
  const std::int64_t rest = chainIRLength - known;
  if ((open.empty() && rest != 0) || (open.size() == 1 && (rest < 1 || rest > 32)))
    return std::unexpected(Failure{Failure::IRMismatch{known, chainIRLength}});

  JTAGChain chain;
  chain.active = match - idcodes.begin();
  for (std::size_t i = 0; i < idcodes.size(); ++i)
    chain.devices.push_back({idcodes[i], lengths[i].value_or(rest)});
  return chain;
}

std::optional<Bytes> JTAGChain::vxjtagConfigPayload() const {
  const auto fitsByte = [](std::int64_t n) { return n >= 0 && n <= 255; };
  if (!fitsByte(std::int64_t(devices.size())) || !fitsByte(active)) return std::nullopt;
  Bytes payload{std::uint8_t(devices.size()), std::uint8_t(active)};
  for (const auto& device : devices) {
    if (!fitsByte(device.irLength)) return std::nullopt;
    // BYPASS is the instruction of all ones, so a length of 6 gives 0x3F. Lengths from 32 up are
    // handled apart because shifting a 32-bit value by 32 is undefined.
    const std::uint32_t bypass =
        device.irLength >= 32 ? 0xFFFFFFFFu : (std::uint32_t(1) << device.irLength) - 1;
    payload.push_back(std::uint8_t(device.irLength));
    // The word goes out low byte first, so 0x3F becomes 3F 00 00 00. Each device takes 5 bytes
    // after the 2 leading ones, which makes 12 for two devices.
    for (int i = 0; i < 4; ++i) payload.push_back(std::uint8_t(bypass >> (8 * i)));
  }
  return payload;
}

}  // namespace quarnel
